#include "setup/SystemMounts.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

// The guard that keeps the running system's disks out of reach, on made-up kernel tables (one
// per case) and once on this machine's own.
class TestSystemMounts : public QObject
{
    Q_OBJECT

    // A block device in the fake /sys: its directory, its /sys/class/block and /sys/dev/block
    // links, and for a partition the "partition" file inside its disk's directory.
    struct FakeKernel {
        // Owns the whole tree: it is deleted when the FakeKernel goes out of scope, so rows share
        // no files.
        QTemporaryDir root;
        QString proc() const { return root.filePath("proc"); }
        QString sys() const { return root.filePath("sys"); }

        FakeKernel()
        {
            QDir(root.path()).mkpath("proc/self");
            QDir(root.path()).mkpath("sys/class/block");
            QDir(root.path()).mkpath("sys/dev/block");
        }

        // Parents and slaves must be added before the devices that name them, because their
        // directories are found through the class/block links made here. canonicalFilePath() gives
        // an empty string for a link that isn't there yet.
        void device(const QString& name, const QString& number, const QString& parent = {},
                    const QStringList& slaves = {})
        {
            // A partition's directory lies inside its disk's, as in the real /sys: sda1 ends up at
            // devices/sda/sda1, so the parent directory names the disk.
            const QString dir =
                parent.isEmpty()
                    ? sys() + "/devices/" + name
                    : QFileInfo(sys() + "/class/block/" + parent).canonicalFilePath() + "/" + name;
            QDir().mkpath(dir + "/slaves");
            if (!parent.isEmpty())
                touch(dir + "/partition");
            // Each slave is a link to the real directory of the device below, so dm-0/slaves/sdb2
            // leads to devices/sdb/sdb2 and from there to sdb.
            for (const QString& slave : slaves)
                QFile::link(QFileInfo(sys() + "/class/block/" + slave).canonicalFilePath(),
                            dir + "/slaves/" + slave);
            // The same directory is reachable by name and by number, since the mount table gives
            // "8:2" where the swap table gives "/dev/sdb2".
            QFile::link(dir, sys() + "/class/block/" + name);
            QFile::link(dir, sys() + "/dev/block/" + number);
        }

        // The name is relative to proc, and its folder must exist already; "self/mountinfo" relies
        // on the constructor having made proc/self.
        void file(const QString& name, const QString& content)
        {
            QFile f(proc() + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content.toUtf8());
        }

        static void touch(const QString& path)
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    };

    static QString mount(const QString& number, const QString& point, const QString& type,
                         const QString& source)
    {
        static int id = 20;
        // One line in the layout of /proc/self/mountinfo: the number and mount point come before
        // the lone dash, the type and source after it. The four texts go in with a single arg()
        // call, so a percent sign in one of them is not taken for a placeholder.
        return QStringLiteral("%1 1 %2 / %3 rw,relatime shared:1 - %4 %5 rw\n")
            .arg(++id)
            .arg(number, point, type, source);
    }

private Q_SLOTS:
    void uses_data()
    {
        QTest::addColumn<QString>("mountinfo");
        QTest::addColumn<QString>("swaps");
        QTest::addColumn<QStringList>("sdaUses");
        QTest::addColumn<QStringList>("sdbUses");

        // The kernel puts this title line first in /proc/swaps. Rows that pass it alone expect no
        // swap to be reported.
        const QString header = "Filename\tType\tSize\tUsed\tPriority\n";
        QTest::newRow("root on a partition")
            << mount("8:2", "/", "ext4", "/dev/sda2") +
                   mount("8:17", "/media/u/Stick", "vfat", "/dev/sdb1")
            << header << QStringList{"/"} << QStringList();
        // Folders below a system folder count too, and each mount point is reported as it stands,
        // in the order compared here.
        QTest::newRow("system folders below the root count")
            << mount("8:1", "/boot/efi", "vfat", "/dev/sda1") +
                   mount("8:2", "/var/lib/x", "ext4", "/dev/sda2")
            << header << QStringList{"/boot/efi", "/var/lib/x"} << QStringList();
        // A plain prefix test would fail here: "/usrdata" starts with "/usr" without being inside
        // it, and "/media/u/usr" only ends in it.
        QTest::newRow("look-alike folders do not")
            << mount("8:2", "/usrdata", "ext4", "/dev/sda2") +
                   mount("8:1", "/media/u/usr", "ext4", "/dev/sda1")
            << header << QStringList() << QStringList();
        // Number 253:0 is dm-0, whose slave is sdb2, so the root is charged to sdb though no sdb
        // partition appears in the table.
        QTest::newRow("encrypted root on a USB disk")
            << mount("253:0", "/", "ext4", "/dev/mapper/root") << header << QStringList()
            << QStringList{"/"};
        QTest::newRow("RAID over both disks") << mount("9:0", "/home", "ext4", "/dev/md0") << header
                                              << QStringList{"/home"} << QStringList{"/home"};
        // There is no device 0:33 in the fake /sys, so only the source column can lead to sdb.
        QTest::newRow("btrfs names its device by source")
            << mount("0:33", "/", "btrfs", "/dev/sdb1") << header << QStringList()
            << QStringList{"/"};
        // The kernel writes a blank in a path as the octal escape \040; the reported path has it
        // decoded.
        QTest::newRow("blank in a mount point")
            << mount("8:2", "/home/my\\040files", "ext4", "/dev/sda2") << header
            << QStringList{"/home/my files"} << QStringList();
        QTest::newRow("swap partition")
            << QString() << header + "/dev/sdb2\tpartition\t1024\t0\t-2\n"
            << QStringList() << QStringList{"swap"};
        // The mount point is no system folder, so sdb counts only through the swap file lying on
        // it, and the use reads "swap" rather than the path.
        QTest::newRow("swap file on an external volume")
            << mount("8:17", "/media/u/Stick", "ext4", "/dev/sdb1")
            << header + "/media/u/Stick/swap\tfile\t1024\t0\t-2\n"
            << QStringList() << QStringList{"swap"};
        // These numbers have no entry in /sys and the sources are not device paths, so even "/"
        // and "/home" hold no disk.
        QTest::newRow("network and memory file systems are no disks")
            << mount("0:50", "/", "overlay", "overlay") +
                   mount("0:51", "/home", "nfs4", "srv:/home")
            << header << QStringList() << QStringList();
    }

    void uses()
    {
        QFETCH(QString, mountinfo);
        QFETCH(QString, swaps);
        QFETCH(QStringList, sdaUses);
        QFETCH(QStringList, sdbUses);

        FakeKernel kernel;
        kernel.device("sda", "8:0");
        kernel.device("sda1", "8:1", "sda");
        kernel.device("sda2", "8:2", "sda");
        kernel.device("sdb", "8:16");
        kernel.device("sdb1", "8:17", "sdb");
        kernel.device("sdb2", "8:18", "sdb");
        // Stacked devices have no parent, only slaves: dm-0 rests on sdb alone, md0 on a partition
        // of each disk.
        kernel.device("dm-0", "253:0", {}, {"sdb2"});
        kernel.device("md0", "9:0", {}, {"sda2", "sdb1"});
        kernel.file("self/mountinfo", mountinfo);
        kernel.file("swaps", swaps);

        const SystemMounts mounts(kernel.proc(), kernel.sys());
        QCOMPARE(mounts.uses("sda"), sdaUses);
        QCOMPARE(mounts.uses("sdb"), sdbUses);
        // A disk the kernel tables don't know has no uses; it is an empty list, not an error.
        QCOMPARE(mounts.uses("sdc"), QStringList());
    }

    void thisMachinesRootDiskIsFound()
    {
        const QStorageInfo root = QStorageInfo::root();
        if (!root.device().startsWith("/dev/"))
            QSKIP("the root file system is not on a block device here");
        // Resolving links first turns a name such as /dev/mapper/root into the kernel's own, which
        // is what /sys/class/block lists.
        QString disk = QFileInfo(QFileInfo(root.device()).canonicalFilePath()).fileName();
        const QString sysPath = QFileInfo("/sys/class/block/" + disk).canonicalFilePath();
        // For a partition, step up one directory to its disk: .../sda/sda2 gives sda.
        if (QFileInfo::exists(sysPath + "/partition"))
            disk = QFileInfo(QFileInfo(sysPath).path()).fileName();
        // On a stacked device the name found so far is not that of a physical disk, so there is
        // nothing simple to compare with.
        if (!QDir(sysPath + "/slaves").isEmpty())
            QSKIP("the root file system is on a stacked device here");
        // Other system folders or swap may share this disk, so the test looks for "/" among the
        // uses instead of comparing the whole list.
        QVERIFY2(SystemMounts().uses(disk).contains("/"), qPrintable(disk));
    }
};

// Runs without a GUI. The moc output is included below because the Q_OBJECT class is declared in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestSystemMounts)
#include "tst_systemmounts.moc"

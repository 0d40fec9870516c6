#include "VmBed.h"
#include "VmLive.h"
#include "disks/VolumeUuid.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

// Windows' and Macs' file systems on a real kernel, on USB sticks: the guest's kernel (vfat,
// exfat), ntfs-3g (Debian's kernel has no ntfs3) and the kernel's read-only HFS+. Each is
// mounted at plug-in, named by its label, has an id that survives re-plugging (a name-based one
// from the serial where the file system has no UUID), shows in `berthline --list` and the
// Volumes folder, and unmounts.
class TestVmFilesystems : public QObject
{
    Q_OBJECT

    VmBed bed;
    VmLive* live = nullptr;
    QElapsedTimer clock;

    // The kernel's type of the mount of DEVICE, empty when it is not mounted.
    static QString mountTypeOf(const QString& device)
    {
        QFile mounts("/proc/self/mounts");
        if (!mounts.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray& line : mounts.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() > 2 && fields[0] == "/dev/" + device.toUtf8())
                return QString::fromUtf8(fields[2]);
        }
        return {};
    }

    static QString blkid(const QString& device, const QString& tag)
    {
        return VmBed::run("blkid", {"-o", "value", "-s", tag, "/dev/" + device});
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString reason = VmBed::skipReason(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        // The kernel's exFAT driver, not exfat-fuse (whose helper the guest does not have).
        QVERIFY(!QFileInfo::exists("/sbin/mount.exfat"));
        live = new VmLive;
        live->setDefaultPolicy(MountPolicy::mountNormally);
        QVERIFY(live->startPastInitialScan());
    }

    void init() { clock.start(); }
    void cleanup()
    {
        bed.unplugAll();
        QTRY_VERIFY_WITH_TIMEOUT(live->engine.disks.drives().isEmpty(), 20000);
        qInfo("case took %lld ms", clock.elapsed());
    }
    void cleanupTestCase() { delete live; }

    void volume_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("mountType");
        QTest::addColumn<bool>("serialId"); // no UUID of its own: a name-based one
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("FAT") << "vfat"
                             << "CARD"
                             << "vfat" << true << false;
        QTest::newRow("exFAT (kernel)") << "exfat"
                                        << "Rushes"
                                        << "exfat" << true << false;
        QTest::newRow("NTFS (ntfs-3g)") << "ntfs"
                                        << "Windows"
                                        << "fuseblk" << true << false;
        QTest::newRow("HFS+ (read-only)") << "hfsplus"
                                          << "MacDisk"
                                          << "hfsplus" << false << true;
    }

    void volume()
    {
        QFETCH(QString, fs);
        QFETCH(QString, label);
        QFETCH(QString, mountType);
        QFETCH(bool, serialId);
        QFETCH(bool, readOnly);

        const QString image = fs + "stick";
        QVERIFY(bed.makeImage(image, {{fs, label, 40}}));
        const QString disk = bed.plug(image);
        QVERIFY(!disk.isEmpty());
        const QString device = disk + "1";
        QTRY_VERIFY_WITH_TIMEOUT(live->mounted(label), 30000);
        const Drive drive = *live->named(label);
        QCOMPARE(drive.bsdName, device);
        QCOMPARE(drive.physicalDisk, disk);
        QCOMPARE(mountTypeOf(device), mountType);

        // The id: the file system's own UUID, or one made from its type and serial.
        const QString type = blkid(device, "TYPE");
        const QString serial = blkid(device, "UUID");
        QVERIFY(!serial.isEmpty());
        QCOMPARE(VolumeUuid::isCanonical(serial), !serialId);
        const std::optional<QUuid> expected = VolumeUuid::fromFilesystem(type, serial);
        QVERIFY(expected);
        QCOMPARE(drive.id, expected->toString(QUuid::WithoutBraces).toUpper());
        if (serialId)
            QCOMPARE(expected->version(), QUuid::Sha1);

        const QString mountPoint = drive.mountURL->toLocalFile();
        QTRY_COMPARE_WITH_TIMEOUT(live->linkTarget(label), mountPoint, 10000);
        const QStringList fields = live->listed().value(label);
        QCOMPARE(fields.size(), 6);
        QCOMPARE(fields[1], device);
        QCOMPARE(fields[2], "disk=" + disk);
        QCOMPARE(fields[5], drive.id);
        QVERIFY2(fields[4] == mountPoint || QFileInfo(fields[4]).symLinkTarget() == mountPoint,
                 qPrintable(fields[4]));

        // Writable where the kernel or ntfs-3g can write, read-only for HFS+.
        QFile probe(mountPoint + "/berthline-probe");
        QCOMPARE(probe.open(QIODevice::WriteOnly), !readOnly);
        probe.close();

        std::optional<QList<Drive>> unmounted;
        live->engine.actions.unmountBatch({drive}, [&](const QList<Drive>& d) { unmounted = d; });
        QTRY_VERIFY_WITH_TIMEOUT(unmounted.has_value(), 20000);
        QCOMPARE(unmounted->size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!live->mounted(label), 10000);
        QVERIFY(mountTypeOf(device).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(live->linkTarget(label).isEmpty(), 10000);
        QVERIFY(live->alerts.shown.isEmpty());

        // Plugged in again: the same drive, by the same id.
        QVERIFY(bed.unplug(image));
        QTRY_VERIFY_WITH_TIMEOUT(!live->named(label), 20000);
        QVERIFY(!bed.plug(image).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(live->mounted(label), 30000);
        QCOMPARE(live->named(label)->id, drive.id);
    }
};

QTEST_GUILESS_MAIN(TestVmFilesystems)
#include "tst_vm_filesystems.moc"

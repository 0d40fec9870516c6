#include "TestBed.h"
#include "config/ConfigStore.h"
#include "disks/DiskManager.h"
#include "disks/UDisks2Service.h"
#include "platform/ByteCount.h"
#include "platform/SystemScheduler.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// `berthline --list` and disk tracking against a real UDisks2 with loop drives.
class TestUDisksList : public QObject
{
    Q_OBJECT

    struct Listing {
        int exitCode = -1;
        QString out;
        QString err;
        QHash<QString, QStringList> byName; // name -> six fields
    };

    Listing list(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(BERTHLINE_BINARY), {"--verbose", "--list", "extra"});
        process.closeWriteChannel();
        Listing result;
        if (!process.waitForFinished(30'000))
            return result;
        result.exitCode = process.exitCode();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        for (const QString& line : result.out.split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(u'\t');
            result.byName.insert(fields.first(), fields);
        }
        return result;
    }

    static qint64 deviceSize(const QString& device)
    {
        QFile file(QStringLiteral("/sys/class/block/%1/size").arg(device));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        return file.readAll().trimmed().toLongLong() * 512;
    }

    TestBed* bed = nullptr;
    QString twoVolumes, exfat, unlabelled, efi;

private Q_SLOTS:
    void initTestCase()
    {
        BERTHLINE_START_TESTBED(bed);
        twoVolumes = bed->addDisk({"ext4:Media:24", "ext4:Proxy:16"});
        exfat = bed->addDisk({"exfat:Cam:16"});
        unlabelled = bed->addDisk({"ext4::16"});
        efi = bed->addDisk({"ext4:EFI:16", "ext4:efi:16"});
        QVERIFY(!twoVolumes.isEmpty() && !exfat.isEmpty() && !unlabelled.isEmpty() &&
                !efi.isEmpty());
        QCOMPARE(bed->run("mount", {twoVolumes + "p1"}), QStringLiteral("/media/root/Media"));
    }

    void cleanupTestCase() { delete bed; }

    void listsTheLoopDrives()
    {
        QTemporaryDir config;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config.path());
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        const Listing listing = list(env);
        QCOMPARE(listing.exitCode, 0);
        QVERIFY2(listing.err.isEmpty(), qPrintable(listing.err));

        const QRegularExpression uuid(
            "^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
        for (const QStringList& fields : listing.byName) {
            QCOMPARE(fields.size(), 6);
            QVERIFY2(uuid.match(fields[5]).hasMatch(), qPrintable(fields.join(u'|')));
        }
        const QStringList media = listing.byName.value("Media");
        QCOMPARE(media.value(1), twoVolumes + "p1");
        QCOMPARE(media.value(2), "disk=" + twoVolumes);
        QCOMPARE(media.value(3), ByteCount::text(deviceSize(twoVolumes + "p1")));
        QCOMPARE(media.value(4), QStringLiteral("/media/root/Media"));

        const QStringList proxy = listing.byName.value("Proxy");
        QCOMPARE(proxy.value(2), media.value(2)); // two volumes of one disk
        QCOMPARE(proxy.value(4), QStringLiteral("(not mounted)"));

        const QStringList cam = listing.byName.value("Cam");
        QCOMPARE(cam.value(1), exfat + "p1");
        QVERIFY(!cam.value(5).isEmpty()); // exFAT has only a serial, still a first-class id

        const QStringList nameless = listing.byName.value(unlabelled + "p1");
        QCOMPARE(nameless.value(1), unlabelled + "p1");

        QVERIFY(!listing.byName.contains("EFI"));
        QCOMPARE(listing.byName.value("efi").value(1), efi + "p2");

        // Order: Cam, efi, loopNp1, Media, Proxy (letter case ignored).
        QStringList names;
        for (const QString& line : listing.out.split(u'\n', Qt::SkipEmptyParts))
            names << line.section(u'\t', 0, 0);
        QCOMPARE(names, QStringList({"Cam", "efi", unlabelled + "p1", "Media", "Proxy"}));

        // List mode leaves the configuration alone.
        QCOMPARE(QDir(config.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());

        // The ids stay the same from one run to the next (the exFAT one is derived).
        QCOMPARE(list().byName.value("Cam").value(5), cam.value(5));
    }

    // Labels are outside input: a tab or a line feed in one (UDisks2 keeps them, in the mount
    // folder's name too) must not add fields or lines for the scripts that read the list.
    void controlCharactersInLabels()
    {
        const QString hostile = bed->addDisk({"ext4:Tab\tCut:16", "ext4:Two\nLines:16"});
        QVERIFY(!hostile.isEmpty());
        // The other cases count the drives: this one leaves none behind, whatever happens here.
        const auto removeDisk = qScopeGuard([&] { bed->run("remove-disk", {hostile}); });
        QVERIFY(!bed->run("mount", {hostile + "p1"}).isNull());

        const Listing listing = list();
        QCOMPARE(listing.exitCode, 0);
        const QStringList lines = listing.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 7); // the five volumes of the other cases and these two
        for (const QString& line : lines)
            QVERIFY2(line.split(u'\t').size() == 6, qPrintable(line));

        const QStringList tab = listing.byName.value("Tab\\tCut");
        QCOMPARE(tab.value(1), hostile + "p1");
        QCOMPARE(tab.value(4), QStringLiteral("/media/root/Tab\\tCut"));
        const QStringList lineFeed = listing.byName.value("Two\\nLines");
        QCOMPARE(lineFeed.value(1), hostile + "p2");
        QCOMPARE(lineFeed.value(4), QStringLiteral("(not mounted)"));
    }

    void withoutDiskService()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/berthline-test");
        const Listing listing = list(env);
        QCOMPARE(listing.exitCode, 0);
        QCOMPARE(listing.out, QStringLiteral("No external drives found.\n"));
        QVERIFY2(listing.err.contains("UDisks2 is not available"), qPrintable(listing.err));
    }

    void trackingFollowsAttachAndDaemonRestart()
    {
        QTemporaryDir config;
        SystemScheduler scheduler;
        ConfigStore store(config.path(), scheduler);
        UDisks2Service service;
        DiskManager manager(service, scheduler, {&store});
        QVERIFY(manager.start());
        QTRY_COMPARE_WITH_TIMEOUT(manager.drives().size(), 5, 5000);
        QCOMPARE(store.config().knownDrives.size(), 5);

        // A drive attached after start reaches the disk table and the list; once the initial
        // scan is over, Berthline mounts it (the default plug-in policy).
        QTRY_VERIFY_WITH_TIMEOUT(manager.initialScanDone(), 5000);
        const QString late = bed->addDisk({"ext4:Late:16"});
        QVERIFY(!late.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(manager.hasDisk(late + "p1"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(manager.drives().size(), 6, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(manager.drives().cbegin(), manager.drives().cend(),
                        [](const Drive& d) { return d.name == "Late" && d.isMounted(); }),
            10000);

        // The daemon restarts: every drive goes, then all come back without a new start.
        QVERIFY(!bed->run("stop-udisks").isNull());
        QTRY_VERIFY_WITH_TIMEOUT(manager.drives().isEmpty(), 10000);
        QVERIFY(!manager.hasDisk(late + "p1"));
        QVERIFY(!bed->run("start-udisks").isNull());
        QTRY_COMPARE_WITH_TIMEOUT(manager.drives().size(), 6, 10000);
        QVERIFY(manager.drive(manager.drives().first().id).has_value());

        // Changes still arrive after the restart (the signal match followed the new owner).
        QVERIFY(!bed->run("unmount", {late + "p1"}).isNull());
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(manager.drives().cbegin(), manager.drives().cend(),
                        [](const Drive& d) { return d.name == "Late" && !d.isMounted(); }),
            5000);
        QVERIFY(!bed->run("remove-disk", {late}).isNull());
        QTRY_COMPARE_WITH_TIMEOUT(manager.drives().size(), 5, 10000);
    }
};

QTEST_GUILESS_MAIN(TestUDisksList)
#include "tst_udisks_list.moc"

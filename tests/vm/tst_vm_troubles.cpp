#include "LiveDrives.h"
#include "VmBed.h"
#include "disks/UDisks2Repairs.h"

#include <QElapsedTimer>
#include <QTest>

namespace
{
bool notified(const FakeNotifier& notifier, const QString& title)
{
    for (const auto& [t, body] : notifier.posted)
        if (t == title)
            return true;
    return false;
}

QString said(const FakeNotifier& notifier)
{
    QStringList lines;
    for (const auto& [title, body] : notifier.posted)
        lines.append(title + " / " + body);
    return lines.join(u'\n');
}
} // namespace

// Drives from Windows and Mac colleagues, and drives in trouble, on a real kernel: real file
// systems made from image files on the host, plugged in through QEMU, seen by the guest's udev
// and udisksd (with ntfs-3g, the kernel's hfsplus, vfat, exfat and ext4 drivers, and the fsck
// tools), handled by the engine as the application builds it.
class TestVmTroubles : public QObject
{
    Q_OBJECT

    VmBed bed;
    LiveDrives* live = nullptr;
    UDisks2Repairs* repairs = nullptr;
    QElapsedTimer clock;

    struct Repaired {
        bool done = false;
        std::optional<DiskError> error;
        RepairService::Result result = RepairService::Result::notRepaired;
    };

    // Waits for the answer; a check still running past the bound reads as not done.
    Repaired checkAndRepair(const QString& bsdName)
    {
        auto outcome = std::make_shared<Repaired>();
        repairs->checkAndRepair(
            bsdName, [outcome](std::optional<DiskError> error, RepairService::Result result) {
                *outcome = {true, error, result};
            });
        if (!QTest::qWaitFor([&] { return outcome->done; }, 60000))
            qWarning("no answer to the check of %s", qPrintable(bsdName));
        return *outcome;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString reason = VmBed::skipReason(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        live = new LiveDrives;
        repairs = new UDisks2Repairs(live->service);
        QVERIFY(live->startPastInitialScan());
        // Asked of the daemon at its enumeration, one call a file system type, answered each in
        // its own time: the fsck tools of the shared root are there.
        QTRY_VERIFY_WITH_TIMEOUT(repairs->canRepair("vfat"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(repairs->canRepair("ext4"), 20000);
        QVERIFY(!repairs->canRepair("hfsplus"));
    }

    void init()
    {
        clock.start();
        live->notifier.posted.clear();
        live->alerts.shown.clear();
        live->setDefaultPolicy(MountPolicy::mountNormally);
    }
    void cleanup() { qInfo("case took %lld ms", clock.elapsed()); }

    void cleanupTestCase()
    {
        delete repairs;
        delete live;
    }

    // ntfs-3g refuses to open a hibernated Windows volume for writing and falls back to
    // read-only by itself: the drive mounts at plug-in, the rows say read-only, and the first
    // mount says why in NTFS's words.
    void hibernatedNtfsOpensReadOnlyAndSaysWhy()
    {
        QVERIFY(bed.makeImage("winhib", {{"ntfs", "WinRushes", 64, {}, "hibernated"}}));
        QVERIFY(!bed.plug("winhib").isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(live->mounted("WinRushes"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(live->named("WinRushes")->readOnly, 10000);
        QCOMPARE(live->named("WinRushes")->filesystem, QStringLiteral("ntfs"));
        QTRY_VERIFY2_WITH_TIMEOUT(
            notified(live->notifier, "\u201cWinRushes\u201d opened read-only"),
            qPrintable(said(live->notifier)), 10000);
        QVERIFY(said(live->notifier).contains("Windows did not shut it down cleanly"));
        // Unmounted, then pulled out: no removal notice.
        bool unmounted = false;
        live->actions.unmountBatch({*live->named("WinRushes")},
                                   [&](const QList<Drive>&) { unmounted = true; });
        QTRY_VERIFY_WITH_TIMEOUT(unmounted && !live->mounted("WinRushes"), 30000);
        QVERIFY(bed.unplug("winhib"));
        QTRY_VERIFY_WITH_TIMEOUT(!live->named("WinRushes"), 20000);
        QVERIFY2(!said(live->notifier).contains("without being ejected"),
                 qPrintable(said(live->notifier)));
    }

    // An HFS+ volume made by xorriso carries no identifier; on an Apple partition map its
    // partition has no UUID either. It gets an id of its own: listed, mounted by the policy and
    // the same id when plugged in again.
    void hfsPlusWithoutIdentifier_data()
    {
        QTest::addColumn<int>("table");
        QTest::addColumn<QString>("name");
        QTest::newRow("apple partition map") << int(VmBed::Table::none) << "MacAPM";
        QTest::newRow("gpt partition") << int(VmBed::Table::gpt) << "MacGPT";
    }
    void hfsPlusWithoutIdentifier()
    {
        QFETCH(int, table);
        QFETCH(QString, name);
        const QString image = name.toLower();
        QVERIFY(bed.makeImage(image, {{"hfsplus", name, 32}}, VmBed::Table(table)));
        QVERIFY(!bed.plug(image).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(live->mounted(name), 30000);
        const Drive first = *live->named(name);
        qInfo() << name << "is" << first.bsdName << first.filesystem << "id" << first.id
                << (first.readOnly ? "read-only" : "read-write");
        QVERIFY(!first.id.isEmpty());
        // Remembered like any other drive.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(live->store.config().knownDrives.cbegin(),
                        live->store.config().knownDrives.cend(),
                        [&](const KnownDrive& known) { return known.id == first.id; }),
            10000);
        bool ejected = false;
        live->actions.ejectBatch({first});
        QTRY_VERIFY_WITH_TIMEOUT(!live->mounted(name), 30000);
        ejected = true;
        QVERIFY(bed.unplug(image));
        QTRY_VERIFY_WITH_TIMEOUT(!live->named(name), 20000);
        QVERIFY(!bed.plug(image).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(live->named(name), 30000);
        QCOMPARE(live->named(name)->id, first.id);
        // Mounted again by the policy. A whole-disk volume on an Apple partition map comes back
        // through the kernel's partition parser, and the policy's first mount can meet its device
        // node while it is made again ("special device /dev/sda does not exist"): it is tried
        // again.
        QTRY_VERIFY_WITH_TIMEOUT(live->mounted(name), 30000);
        QVERIFY(ejected && bed.unplug(image));
        QTRY_VERIFY_WITH_TIMEOUT(!live->named(name), 20000);
    }

    // File systems not closed properly, checked and repaired through the real udisksd and the
    // fsck tools: never while mounted; afterwards a second check finds nothing. FAT's dirty bit
    // is a fault fsck.fat repairs; ntfsfix and e2fsck, as UDisks2 runs them, pass the dirty NTFS
    // and ext4 volumes as they are.
    void dirtyFileSystemsCheckedAndRepaired_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::addColumn<bool>("repairable");
        QTest::newRow("vfat") << "vfat" << true;
        // UDisks2 2.9's library knows no exFAT tool: nothing is offered for it.
        QTest::newRow("exfat") << "exfat" << false;
        QTest::newRow("ntfs") << "ntfs" << true;
        QTest::newRow("ext4") << "ext4" << true;
    }
    void dirtyFileSystemsCheckedAndRepaired()
    {
        QFETCH(QString, fs);
        QFETCH(bool, repairable);
        const QString name = "Dirty" + fs;
        const QString image = "dirty" + fs;
        live->setDefaultPolicy(MountPolicy::dontAutoMount);
        QVERIFY(bed.makeImage(image, {{fs, name, fs == "ntfs" ? 64 : 32, {}, "dirty"}}));
        QVERIFY(!bed.plug(image).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(live->named(name), 30000);
        const Drive drive = *live->named(name);
        QVERIFY(!drive.isMounted());
        QCOMPARE(repairs->canRepair(fs), repairable);
        if (!repairable) {
            QVERIFY(bed.unplug(image));
            QTRY_VERIFY_WITH_TIMEOUT(!live->named(name), 20000);
            return;
        }

        const Repaired first = checkAndRepair(drive.bsdName);
        QVERIFY(first.done);
        QVERIFY2(!first.error, qPrintable(first.error ? first.error->message() : QString()));
        qInfo() << fs << "first check and repair:" << int(first.result);
        QVERIFY(first.result != RepairService::Result::notRepaired);
        if (fs == "vfat")
            QCOMPARE(first.result, RepairService::Result::repaired);
        const Repaired second = checkAndRepair(drive.bsdName);
        QVERIFY(!second.error);
        QCOMPARE(second.result, RepairService::Result::consistent);

        // Mounted, it is refused before the daemon is asked.
        bool mounted = false;
        live->actions.mountBatch({drive},
                                 [&](const QList<Drive>& done) { mounted = !done.isEmpty(); });
        QTRY_VERIFY_WITH_TIMEOUT(mounted, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(live->mounted(name), 10000);
        const Repaired whileMounted = checkAndRepair(drive.bsdName);
        QVERIFY(whileMounted.done && whileMounted.error);
        QVERIFY(whileMounted.error->message().contains("mounted"));
        QVERIFY(bed.unplug(image));
        QTRY_VERIFY_WITH_TIMEOUT(!live->named(name), 20000);
    }

    // APFS: no Linux driver. The plug-in policy's mount fails and the editor is told what it is,
    // once for the plug-in; a click on Mount says it again (the editor asked), and plugged in
    // again it is told again.
    void apfsIsSaidOncePerPlugIn()
    {
        QVERIFY(bed.makeImage("mac", {{"apfs", "", 32}}));
        const QString disk = bed.plug("mac");
        QVERIFY(!disk.isEmpty());
        const QString name = disk + "1";
        const QString title = "Linux can't open \u201c" + name + "\u201d";
        QTRY_VERIFY_WITH_TIMEOUT(live->named(name), 30000);
        QCOMPARE(live->named(name)->filesystem, QStringLiteral("apfs"));
        QTRY_COMPARE_WITH_TIMEOUT(live->alerts.shown.size(), 1, 30000);
        QCOMPARE(live->alerts.shown.first().title, title);
        QVERIFY(live->alerts.shown.first().info.contains("formatted as APFS"));
        QVERIFY(live->alerts.shown.first().buttons.isEmpty());
        QTest::qWait(1000);
        QCOMPARE(live->alerts.shown.size(), 1);
        QVERIFY(!live->mounted(name));

        bool done = false;
        live->actions.mountBatch({*live->named(name)}, [&](const QList<Drive>&) { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QCOMPARE(live->alerts.shown.size(), 2);
        QCOMPARE(live->alerts.shown.last().title, title);

        QVERIFY(bed.unplug("mac"));
        QTRY_VERIFY_WITH_TIMEOUT(!live->named(name), 20000);
        QVERIFY(!bed.plug("mac").isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(live->alerts.shown.size(), 3, 30000);
        QVERIFY(bed.unplug("mac"));
        QTRY_VERIFY_WITH_TIMEOUT(!live->named(name), 20000);
    }

    // Pulled out while mounted: one notification. Ejected first: none.
    void surpriseRemovalIsSaid()
    {
        QVERIFY(bed.makeImage("rushes", {{"exfat", "Rushes", 32}}));
        QVERIFY(!bed.plug("rushes").isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(live->mounted("Rushes"), 30000);
        QVERIFY(bed.unplug("rushes"));
        QTRY_VERIFY_WITH_TIMEOUT(!live->named("Rushes"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            notified(live->notifier, "\u201cRushes\u201d was removed without being ejected"),
            10000);
        QCOMPARE(live->notifier.posted.size(), 1);

        live->notifier.posted.clear();
        QVERIFY(!bed.plug("rushes").isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(live->mounted("Rushes"), 30000);
        live->actions.ejectBatch({*live->named("Rushes")});
        QTRY_VERIFY_WITH_TIMEOUT(!live->mounted("Rushes"), 30000);
        QVERIFY(bed.unplug("rushes"));
        QTRY_VERIFY_WITH_TIMEOUT(!live->named("Rushes"), 20000);
        QTest::qWait(500);
        QVERIFY2(live->notifier.posted.isEmpty(), qPrintable(said(live->notifier)));
    }
};

QTEST_GUILESS_MAIN(TestVmTroubles)
#include "tst_vm_troubles.moc"

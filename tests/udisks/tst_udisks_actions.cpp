/*
 * Runs real mounts, unmounts and an eject through DriveActions on loop disks, then checks the
 * drive rows, alerts and notifications that result. One test bed and one LiveDrives are set up in
 * initTestCase and shared by the tests, so alerts and notifications pile up until a test clears
 * them. The two batch helpers turn callback-style calls into blocking ones by running the event
 * loop until the completion arrives. The tests run in declaration order: the first two leave Busy
 * unmounted, and the last ejects the disk that holds both twins.
 */
#include "FakeAlerts.h"
#include "FakeNotifier.h"
#include "LiveDrives.h"
#include "TestBed.h"
#include "actions/DriveActions.h"
#include "config/ConfigStore.h"
#include "disks/DiskManager.h"
#include "disks/UDisks2Service.h"
#include "media/MediaSettings.h"
#include "platform/SystemScheduler.h"
#include "platform/SystemWorkspace.h"

#include <QProcess>
#include <QTest>

// Mount, unmount, the forced-unmount offer and the eject of a whole disk through the drive
// actions, against a real UDisks2 with loop drives.
class TestUDisksActions : public QObject
{
    Q_OBJECT

    TestBed* bed = nullptr;
    LiveDrives* live = nullptr;

    // An empty list means either that nothing was mounted or that no completion came within 20
    // seconds, so callers check the size they expect.
    QList<Drive> mountBatch(const QList<Drive>& drives)
    {
        std::optional<QList<Drive>> done;
        // Alerts from earlier steps may still be in the list; remembering its length lets the loop
        // below print only what this batch added.
        const qsizetype alertsBefore = live->alerts.shown.size();
        live->actions.mountBatch(drives, [&](const QList<Drive>& d) { done = d; });
        if (!QTest::qWaitFor([&] { return done.has_value(); }, 20000))
            return {};
        for (const auto& shown : live->alerts.shown.mid(alertsBefore))
            qWarning("alert: %s: %s", qPrintable(shown.title), qPrintable(shown.info));
        return *done;
    }

    // Unlike mountBatch, this keeps two results apart: nullopt when no completion came within 30
    // seconds, an empty list when the batch ended with nothing unmounted, as after Cancel.
    std::optional<QList<Drive>> unmountBatch(const QList<Drive>& drives)
    {
        std::optional<QList<Drive>> done;
        live->actions.unmountBatch(drives, [&](const QList<Drive>& d) { done = d; });
        (void)QTest::qWaitFor([&] { return done.has_value(); }, 30000);
        return done;
    }

private Q_SLOTS:
    void initTestCase()
    {
        BERTHLINE_START_TESTBED(bed);
        QVERIFY(!bed->addDisk({"ext4:Busy:16"}).isEmpty());
        // Both volumes go on one disk, which the eject test relies on; Busy has a disk to itself.
        QVERIFY(!bed->addDisk({"ext4:Twin1:16", "ext4:Twin2:16"}).isEmpty());

        live = new LiveDrives;
        // The tests mount and unmount by themselves: nothing is mounted by policy at start.
        live->setDefaultPolicy(MountPolicy::dontAutoMount);
        QVERIFY(live->engine.start());
        QTRY_VERIFY_WITH_TIMEOUT(
            live->named("Busy") && live->named("Twin1") && live->named("Twin2"), 5000);
    }

    void cleanupTestCase()
    {
        // The drives go first, because their service talks to the UDisks2 that the bed provides.
        delete live;
        delete bed;
    }

    void mountAndUnmount()
    {
        const QList<Drive> mounted = mountBatch({*live->named("Busy")});
        QCOMPARE(mounted.size(), 1);
        // The batch's completion and the drive's row are separate signals, so the row is polled
        // instead of read once.
        QTRY_VERIFY_WITH_TIMEOUT(live->named("Busy")->isMounted(), 5000);
        QCOMPARE(live->named("Busy")->mountURL->toLocalFile(), QStringLiteral("/media/root/Busy"));
        QVERIFY(live->alerts.shown.isEmpty());

        // Asked again while mounted (a list not yet refreshed): done, not a failure.
        std::optional<bool> again;
        live->manager.mount(*live->named("Busy"),
                            [&](const Outcome& outcome) { again = outcome.isDone(); });
        QTRY_VERIFY_WITH_TIMEOUT(again.has_value(), 5000);
        QVERIFY(*again);

        const auto unmounted = unmountBatch({*live->named("Busy")});
        QVERIFY(unmounted.has_value());
        QCOMPARE(unmounted->size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!live->named("Busy")->isMounted(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(live->actions.inFlight().isEmpty(), 2000);
    }

    void busyVolumeNamesItsHolderThenForceFrees()
    {
        QCOMPARE(mountBatch({*live->named("Busy")}).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(live->named("Busy")->isMounted(), 5000);
        // A program whose working folder is on the volume keeps it busy.
        QProcess holder;
        holder.setWorkingDirectory(live->named("Busy")->mountURL->toLocalFile());
        holder.start(QStringLiteral("/bin/sleep"), {QStringLiteral("120")});
        QVERIFY(holder.waitForStarted());

        live->alerts.shown.clear();
        live->alerts.answers = {1}; // Cancel
        auto unmounted = unmountBatch({*live->named("Busy")});
        QVERIFY(unmounted.has_value());
        QVERIFY(unmounted->isEmpty());
        QCOMPARE(live->alerts.shown.size(), 1);
        QCOMPARE(live->alerts.shown.first().title, QStringLiteral("Couldn't unmount Busy"));
        QVERIFY2(live->alerts.shown.first().info.startsWith(
                     QStringLiteral("\u2022 Busy \u2014 in use by sleep")),
                 qPrintable(live->alerts.shown.first().info));
        // The scripted answers are indexes into this button order: 1 picked Cancel above, 0 picks
        // Force Unmount below.
        QCOMPARE(live->alerts.shown.first().buttonTitles(),
                 QStringList({QStringLiteral("Force Unmount"), QStringLiteral("Cancel")}));
        QVERIFY(live->named("Busy")->isMounted());

        live->alerts.shown.clear();
        live->alerts.answers = {0}; // Force Unmount
        unmounted = unmountBatch({*live->named("Busy")});
        QVERIFY(unmounted.has_value());
        QCOMPARE(unmounted->size(), 1);
        QCOMPARE(live->alerts.shown.size(), 1); // the offer, and no "Force unmount failed"
        QTRY_VERIFY_WITH_TIMEOUT(!live->named("Busy")->isMounted(), 5000);
        // The holder has to outlive both attempts: had it ended sooner, a plain unmount could
        // succeed and no offer would appear.
        holder.kill();
        holder.waitForFinished();
    }

    void ejectWholeDiskWithTwoVolumes()
    {
        QCOMPARE(mountBatch({*live->named("Twin1"), *live->named("Twin2")}).size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(
            live->named("Twin1")->isMounted() && live->named("Twin2")->isMounted(), 5000);
        // Copied now, since neither twin is listed any more once the eject is through.
        const QString disk = *live->named("Twin1")->physicalDisk;
        QCOMPARE(live->named("Twin2")->physicalDisk, std::optional<QString>(disk));

        live->alerts.shown.clear();
        live->alerts.answers = {0}; // Eject
        live->notifier.posted.clear();
        live->actions.eject(*live->named("Twin1"));
        // Checked without running the event loop, so the confirmation must be asked before eject()
        // returns; the notification comes later and is waited for.
        QCOMPARE(live->alerts.shown.size(), 1);
        QCOMPARE(live->alerts.shown.first().title, QStringLiteral("Eject Twin1?"));
        QTRY_VERIFY_WITH_TIMEOUT(!live->notifier.posted.isEmpty(), 20000);
        QCOMPARE(live->notifier.posted.first().first, QStringLiteral("Safe to unplug"));
        // Named in the order the unmounts finished, which the two parallel requests decide.
        QStringList names = live->notifier.posted.first().second.split(QStringLiteral(", "));
        names.sort();
        QCOMPARE(names, QStringList({"Twin1", "Twin2"}));
        QTRY_VERIFY_WITH_TIMEOUT(!live->named("Twin1") && !live->named("Twin2"), 10000);
        // Only Twin1 was passed to eject(), yet its sibling and the disk itself must be gone too.
        QVERIFY(!live->manager.hasDisk(disk));
        QTRY_VERIFY_WITH_TIMEOUT(live->actions.inFlight().isEmpty(), 2000);
    }
};

QTEST_GUILESS_MAIN(TestUDisksActions)
#include "tst_udisks_actions.moc"

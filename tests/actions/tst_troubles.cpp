/*
 * Exercises what the user is told when a mount is refused, a drive is pulled out, space runs low
 * or a drive reports that it is failing. A typical test adds a volume to a fresh bed, asks for a
 * mount, answers the pending request with an error, then settles the bed and reads which alerts,
 * notifications and follow-up requests were recorded. Button choices are queued in the alerts
 * before the refusal is delivered, because the question is asked and answered without the test
 * stepping in. Each test builds its own bed, so the recorded lists start empty and exact counts
 * can be compared.
 */
#include "ActionsBed.h"
#include "actions/MountRefusals.h"
#include "disks/RepairService.h"
#include "menu/StatusMenuModel.h"

#include <QSignalSpy>
#include <QTest>

namespace
{
const QString uuidA = QStringLiteral("0b9c5a3e-1111-4a2b-9c3d-aaaaaaaaaaaa");

// The error name is the same for every kind, so the tests differ only in the kind, the system's
// text and the file system type. Code that told refusals apart by the error name would fail here.
DiskError refusal(DiskError::Kind kind, const QString& text, const QString& type)
{
    return {kind, QStringLiteral("org.freedesktop.UDisks2.Error.Failed"), text, type};
}

// Keeps the order of posting and any repeats, so comparing the whole list also catches a
// notification that was posted twice.
QStringList titles(const FakeNotifier& notifier)
{
    QStringList list;
    for (const auto& [title, body] : notifier.posted)
        list.append(title);
    return list;
}
} // namespace

class TestTroubles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusedMountOffersReadOnly_data()
    {
        // An index into the alert's buttons, left to right: 0 presses the read-only button, 1
        // presses Cancel.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("readOnlyMount");
        QTest::newRow("open read-only") << 0 << true;
        QTest::newRow("cancel") << 1 << false;
    }
    void refusedMountOffersReadOnly()
    {
        QFETCH(int, answer);
        QFETCH(bool, readOnlyMount);
        ActionsBed bed;
        const Drive rushes = bed.add("sdb1", "Rushes", uuidA, "sdb", false);
        bed.actions.mountBatch({rushes});
        // Set before the refusal arrives; the alert takes its answer from here as soon as it is
        // shown.
        bed.alerts.answers = {answer};
        bed.answer("sdb1", refusal(DiskError::Kind::hibernated,
                                   QStringLiteral("Windows is hibernated, refused to mount."),
                                   QStringLiteral("ntfs")));
        bed.settle();
        // One question, in words, with the raw text below; no "didn't mount" alert beside it.
        QCOMPARE(bed.alerts.shown.size(), 1);
        const FakeAlerts::Shown& shown = bed.alerts.shown.first();
        QCOMPARE(shown.title,
                 QStringLiteral("\u201cRushes\u201d was not shut down cleanly by Windows"));
        QVERIFY(shown.info.contains(
            QStringLiteral("The system said: Windows is hibernated, refused to mount.")));
        QCOMPARE(shown.buttonTitles(), (QStringList{MountRefusals::openReadOnly, "Cancel"}));
        // Nothing destructive is offered, so Return opens read-only.
        QCOMPARE(shown.defaultTitle(), MountRefusals::openReadOnly);
        // The first mount request is used up by the refusal above, so one found now can only be
        // the follow-up. After Cancel there must be none.
        const auto request = bed.request("sdb1");
        QCOMPARE(request.has_value(), readOnlyMount);
        if (!readOnlyMount)
            return;
        QVERIFY(request->readOnly);
        bed.answer("sdb1");
        bed.settle();
        // Looked up again by id, because `rushes` is a copy taken while the volume was not
        // mounted.
        const Drive mounted = *bed.disks.drive(rushes.id);
        QVERIFY(mounted.isMounted() && mounted.readOnly);
        // Said once, with the reason the user chose it for.
        QCOMPARE(titles(bed.notifier).count(QStringLiteral("\u201cRushes\u201d opened read-only")),
                 1);
        // The count above has already proved that such a title exists, and a failed QCOMPARE
        // leaves the test, so the iterator can be dereferenced below.
        const auto told = std::find_if(
            bed.notifier.posted.cbegin(), bed.notifier.posted.cend(),
            [](const auto& posted) { return posted.first.endsWith(QLatin1String("read-only")); });
        QVERIFY2(told->second.contains(QLatin1String("as you chose: Windows did not shut it down")),
                 qPrintable(told->second));
    }

    void uncleanFileSystemIsCheckedAndRepaired_data()
    {
        QTest::addColumn<bool>("repairable");
        QTest::addColumn<int>("result"); // RepairService::Result, or -1 for an error
        // The title expected afterwards, whether it came as a notification or as an alert. The "no
        // tool" row ends before this column and the result are compared.
        QTest::addColumn<QString>("told");
        QTest::addColumn<bool>("mountedAfter");
        QTest::newRow("no tool") << false << 0 << QString() << false;
        QTest::newRow("consistent") << true << int(RepairService::Result::consistent)
                                    << "\u201cRushes\u201d was checked" << true;
        QTest::newRow("repaired") << true << int(RepairService::Result::repaired)
                                  << "\u201cRushes\u201d was repaired" << true;
        QTest::newRow("not repaired") << true << int(RepairService::Result::notRepaired)
                                      << "Couldn't repair \u201cRushes\u201d" << false;
        QTest::newRow("check failed") << true << -1 << "Couldn't check \u201cRushes\u201d" << false;
    }
    void uncleanFileSystemIsCheckedAndRepaired()
    {
        QFETCH(bool, repairable);
        QFETCH(int, result);
        QFETCH(QString, told);
        QFETCH(bool, mountedAfter);
        ActionsBed bed;
        // Repair is offered per file system type, so the type registered here has to match the one
        // in the refusal below.
        if (repairable)
            bed.repairs.repairable.insert(QStringLiteral("exfat"));
        const Drive rushes = bed.add("sdb1", "Rushes", uuidA, "sdb", false);
        bed.actions.mountBatch({rushes});
        // Button 0 is "check and repair" when a tool exists and the read-only mount when there is
        // none, so the same answer leads down two different paths.
        bed.alerts.answers = {0};
        bed.answer("sdb1", refusal(DiskError::Kind::unclean, QStringLiteral("volume is dirty"),
                                   QStringLiteral("exfat")));
        bed.settle();
        const QStringList buttons = bed.alerts.shown.first().buttonTitles();
        if (!repairable) {
            // Only where the tool exists; the first button is then the read-only mount.
            QCOMPARE(buttons, (QStringList{MountRefusals::openReadOnly, "Cancel"}));
            QVERIFY(bed.repairs.pending.isEmpty());
            return;
        }
        QCOMPARE(buttons, (QStringList{MountRefusals::checkAndRepair, MountRefusals::openReadOnly,
                                       "Cancel"}));
        QCOMPARE(bed.repairs.pending.size(), 1);
        QCOMPARE(bed.repairs.pending.first().bsdName, QStringLiteral("sdb1"));
        // While the check runs the drive counts as busy under its id. The entry has to be gone
        // once the repair has answered, whatever the result, or the drive would stay blocked.
        QCOMPARE(bed.actions.inFlight().value(rushes.id), MountRefusals::checking);
        // Taken out of the list before its callback runs, so the copy stays valid whatever the
        // callback does to the list.
        const FakeRepairs::Request request = bed.repairs.pending.takeFirst();
        // An error outranks the result passed along with it: the -1 row hands over notRepaired
        // too, yet the title expected is "Couldn't check", not "Couldn't repair".
        if (result < 0)
            request.done(DiskError{DiskError::Kind::other, QStringLiteral("x"),
                                   QStringLiteral("fsck.exfat exited 8")},
                         RepairService::Result::notRepaired);
        else
            request.done(std::nullopt, RepairService::Result(result));
        bed.settle();
        QVERIFY(!bed.actions.inFlight().contains(rushes.id));
        // Good news and bad news may reach the user by different routes, so the titles of both are
        // pooled before looking for the expected one.
        QStringList said = titles(bed.notifier);
        for (const FakeAlerts::Shown& shown : std::as_const(bed.alerts.shown))
            said.append(shown.title);
        QVERIFY2(said.contains(told), qPrintable(said.join(u'|')));
        // Repaired or found clean: mounted as asked at first, for writing.
        const auto mount = bed.request("sdb1");
        QCOMPARE(mount.has_value(), mountedAfter);
        if (mount)
            QVERIFY(!mount->readOnly);
    }

    // The state known when the question was asked may be stale by the time it is answered. The
    // user picks "check and repair" here, but the volume has been mounted in between, so no repair
    // may start and a second alert says why.
    void mountedVolumeIsNeverRepaired()
    {
        ActionsBed bed;
        bed.repairs.repairable.insert(QStringLiteral("exfat"));
        const Drive rushes = bed.add("sdb1", "Rushes", uuidA, "sdb", false);
        bed.actions.mountBatch({rushes});
        // Mounted by another program while the question is open.
        bed.alerts.whileShown = [&](const FakeAlerts::Shown&) {
            // Only the first question changes the disk; the alert that follows it leaves the
            // volume as it is.
            if (bed.alerts.shown.size() > 1)
                return;
            FakeDiskService::Disk disk = FakeDiskService::volume("sdb1", "Rushes", uuidA, "sdb");
            disk.description->volumePath = QUrl::fromLocalFile(QStringLiteral("/media/x"));
            bed.service.change("sdb1", disk);
            // Brings the new mount point into the drive list before the answer is acted on.
            bed.disks.refresh();
        };
        bed.alerts.answers = {0};
        bed.answer("sdb1", refusal(DiskError::Kind::unclean, QStringLiteral("volume is dirty"),
                                   QStringLiteral("exfat")));
        bed.settle();
        QVERIFY(bed.repairs.pending.isEmpty());
        QCOMPARE(bed.alerts.shown.last().title, QStringLiteral("\u201cRushes\u201d is mounted"));
    }

    // Between beginCapture() and endCapture() the words for the user go to the waiting script. No
    // answer is queued, since no alert may appear that would need one.
    void waitingScriptGetsTheWordsAndNoQuestion()
    {
        ActionsBed bed;
        const Drive rushes = bed.add("sdb1", "Rushes", uuidA, "sdb", false);
        // Capture starts before the mount is asked for, so the refusal that comes back belongs to
        // the script.
        bed.capturing.beginCapture();
        bed.engine.actions.mountBatch({rushes});
        bed.answer("sdb1", refusal(DiskError::Kind::unclean,
                                   QStringLiteral("volume is dirty and \"force\" flag is not set!"),
                                   QStringLiteral("ntfs")));
        bed.settle();
        const QStringList captured = bed.capturing.endCapture();
        QVERIFY(bed.alerts.shown.isEmpty());
        QVERIFY2(captured.join(u'\n').contains(QStringLiteral("needs checking")),
                 qPrintable(captured.join(u'\n')));
        // Cancel was taken: nothing was mounted read-only behind the script's back.
        QVERIFY(!bed.request("sdb1"));
    }

    // Calls the handler for failed automatic mounts directly, without a pending request. Two
    // failures during one plug-in give one alert; after unplugging and adding the same volume
    // again, a third failure gives the second alert. What was said is therefore forgotten on
    // removal, not remembered for the volume's identity.
    void unsupportedIsSaidOncePerPlugIn()
    {
        ActionsBed bed;
        const Drive mac = bed.add("sdb2", "Macintosh HD", uuidA, "sdb", false);
        const DiskError apfs =
            refusal(DiskError::Kind::unsupported, QStringLiteral("unknown filesystem type 'apfs'"),
                    QStringLiteral("apfs"));
        bed.engine.refusals.policyMountFailed(mac, apfs);
        bed.engine.refusals.policyMountFailed(mac, apfs);
        QCOMPARE(bed.alerts.shown.size(), 1);
        QCOMPARE(bed.alerts.shown.first().title,
                 QStringLiteral("Linux can't open \u201cMacintosh HD\u201d"));
        // No choice could help with this file system, so the alert carries no buttons of its own.
        QVERIFY(bed.alerts.shown.first().buttons.isEmpty());
        bed.unplug("sdb");
        bed.add("sdb2", "Macintosh HD", uuidA, "sdb", false);
        bed.engine.refusals.policyMountFailed(mac, apfs);
        QCOMPARE(bed.alerts.shown.size(), 2);
    }

    // A kind with no remedy to offer falls through to the batch's own alert, which lists each
    // drive as name, colon and the system's text.
    void otherFailuresKeepTheBatchAlert()
    {
        ActionsBed bed;
        const Drive rushes = bed.add("sdb1", "Rushes", uuidA, "sdb", false);
        bed.actions.mountBatch({rushes});
        bed.answer("sdb1", refusal(DiskError::Kind::other, QStringLiteral("No medium found"), {}));
        bed.settle();
        QCOMPARE(bed.alerts.shown.size(), 1);
        QCOMPARE(bed.alerts.shown.first().title, QStringLiteral("Some drives didn't mount"));
        QCOMPARE(bed.alerts.shown.first().info, QStringLiteral("Rushes: No medium found"));
    }

    void pulledOutWithoutEjecting()
    {
        ActionsBed bed;
        bed.add("sdb1", "Rushes", uuidA, "sdb", true);
        // Removes the whole disk, and the mounted volume sdb1 goes with it.
        bed.unplug("sdb");
        QCOMPARE(
            titles(bed.notifier),
            QStringList{QStringLiteral("\u201cRushes\u201d was removed without being ejected")});
    }

    void noRemovalNoticeWhenEjectedOrUnmountedOrServiceGone()
    {
        {
            ActionsBed bed;
            bed.add("sdb1", "Rushes", uuidA, "sdb", true);
            // The test does not wait for the eject's outcome before the disk goes; having asked
            // for it is enough to keep the notice away.
            bed.disks.eject({QStringLiteral("sdb")}, [](const Outcome&) {});
            bed.unplug("sdb");
            QVERIFY(bed.notifier.posted.isEmpty());
        }
        {
            ActionsBed bed;
            bed.add("sdb1", "Rushes", uuidA, "sdb", false);
            bed.unplug("sdb");
            QVERIFY(bed.notifier.posted.isEmpty());
        }
        {
            ActionsBed bed;
            bed.add("sdb1", "Rushes", uuidA, "sdb", true);
            // With the service gone, a vanishing disk says nothing about the cable, so nobody is
            // blamed for pulling it.
            bed.service.running = false;
            bed.unplug("sdb");
            QVERIFY(bed.notifier.posted.isEmpty());
        }
    }

    // One notification per crossing of the threshold, none while the warning is off; the tray
    // row's detail is then in the warning colour.
    void lowSpaceOncePerCrossing()
    {
        ActionsBed bed;
        const Drive rushes = bed.add("sdb1", "Rushes", uuidA, "sdb", true);
        const qint64 gb = 1'000'000'000;
        // Plays one fresh reading of the free space out of a fixed total of 100 GB. The clock
        // first moves one millisecond past the maximum age, otherwise the cached value would be
        // returned and the new one never read.
        const auto reading = [&](qint64 free) {
            bed.setSpace(*rushes.mountURL, {free, 100 * gb});
            bed.scheduler.advance(VolumeSpace::maxAge + std::chrono::milliseconds(1));
            // The spy has to exist before the reading is asked for, or a quick answer would be
            // missed.
            QSignalSpy read(&bed.engine.space, &VolumeSpace::changed);
            bed.engine.space.space(*rushes.mountURL);
            QVERIFY(read.wait(5000));
            bed.settle();
        };
        const QString almostFull = QStringLiteral("\u201cRushes\u201d is almost full");
        reading(4 * gb);
        QCOMPARE(titles(bed.notifier), QStringList{almostFull});
        QVERIFY(bed.notifier.posted.first().second.contains(QStringLiteral("4.0 GB of 100.0 GB")));
        QVERIFY(StatusMenuModel::driveRow(bed.engine.snapshot(), *bed.disks.drive(rushes.id), 0)
                    .warning);
        reading(3 * gb); // still below: said once
        QCOMPARE(bed.notifier.posted.size(), 1);
        reading(20 * gb); // above again, then below: a new crossing
        QVERIFY(!StatusMenuModel::driveRow(bed.engine.snapshot(), *bed.disks.drive(rushes.id), 0)
                     .warning);
        // 4 and 3 GB count as one crossing, 20 GB ends it, and 2 GB starts the second, hence two
        // notifications in all.
        reading(2 * gb);
        QCOMPARE(bed.notifier.posted.size(), 2);

        AppConfig config = bed.store.config();
        config.warnLowSpace = false;
        bed.store.setConfig(config);
        // The same up-and-down as before, which would post a third notification if the warning
        // were still on.
        reading(20 * gb);
        reading(1 * gb);
        QCOMPARE(bed.notifier.posted.size(), 2);
        QVERIFY(!StatusMenuModel::driveRow(bed.engine.snapshot(), *bed.disks.drive(rushes.id), 0)
                     .warning);
    }

    void failingDriveAnnouncedAtPlugIn()
    {
        ActionsBed bed;
        FakeDiskService::Disk disk = FakeDiskService::volume("sdc1", "Old", uuidA, "sdc");
        disk.description->smartFailing = true;
        disk.description->smartBadSectors = 3;
        // The whole disk is added first, then its volume, which carries the health values.
        bed.service.add("sdc", FakeDiskService::volume("sdc", {}, {}));
        bed.service.add("sdc1", disk);
        bed.settle();
        // The drive is found under the upper-case form of its UUID, although the disk reports it
        // in lower case.
        QCOMPARE(bed.disks.drive(uuidA.toUpper())->health, Drive::Health::failing);
        // Reports the same description again: a change that brings nothing new must not announce
        // the failure twice.
        bed.service.change("sdc1", disk);
        bed.settle();
        QCOMPARE(titles(bed.notifier), QStringList{QStringLiteral("\u201cOld\u201d is failing")});
    }
};

// Provides an event loop without a GUI; waiting for the space reading's signal depends on that
// loop.
QTEST_GUILESS_MAIN(TestTroubles)
#include "tst_troubles.moc"

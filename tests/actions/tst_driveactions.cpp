/*
 * Tests how mounting, unmounting, ejecting and the Avid switch behave towards the user: which
 * alerts and notifications appear, which drives carry a progress label and which drives the
 * callback gets. Most tests follow one path: fill an ActionsBed with drives, start an action, call
 * settle() so that queued work runs, then answer the pending requests by hand. The order of those
 * answers is part of a test, because results and failures are expected in the order they finish,
 * not in the order asked for. The last two tests run the search for blocking programs on worker
 * threads and must let the event loop deliver its result.
 */
#include "ActionsBed.h"
#include "disks/AppsUsing.h"

#include <QDir>
#include <QProcess>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

namespace
{
// Written in lower case, while a tracked drive's id is the upper-case form. Look a drive up with
// uuidA.toUpper() or with the id of the Drive that add() returned.
const QString uuidA = QStringLiteral("0b9c5a3e-1111-4a2b-9c3d-aaaaaaaaaaaa");
const QString uuidB = QStringLiteral("0b9c5a3e-2222-4a2b-9c3d-bbbbbbbbbbbb");
const QString uuidC = QStringLiteral("0b9c5a3e-3333-4a2b-9c3d-cccccccccccc");
const QString uuidD = QStringLiteral("0b9c5a3e-4444-4a2b-9c3d-dddddddddddd");

// Starts with a blank line because it is appended straight to the list of held drives in the
// offer's text.
const QString forceWarning = QStringLiteral(
    "\n\nForce unmounting can lose unsaved work or corrupt files that are being written.");
// Expected after the share's name and a colon, like the reason in other failure alerts: "Projects:
// Network shares can't be ...".
const QString shareRefusal =
    QStringLiteral("Network shares can't be force-unmounted. Quit the app using it first.");

using InFlight = QMap<QString, QString>;
} // namespace

// Qt Test calls the private slots itself. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row and reads its columns with QFETCH. There are no
// fields, so no test depends on what an earlier one left behind.
class TestDriveActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shareAnswersComeAfterTheCall()
    {
        // The share manager answers an address without a host inside its call; the disk
        // tracker still answers its own callers only after the call has returned.
        ActionsBed bed;
        // The flag says whether the share starts mounted. This one starts unmounted, so there is
        // something to mount.
        Drive share = bed.addShare(QStringLiteral("Broken"), false);
        // A local copy: editing it changes nothing until setConfig() hands it back to the store.
        AppConfig config = bed.store.config();
        config.shares.last().url = QStringLiteral("smb://");
        bed.store.setConfig(config);
        bed.settle();
        // Stays empty until the callback runs, which tells "not answered yet" apart from "answered
        // with a failure".
        std::optional<Outcome> answer;
        bed.disks.mount(share, [&](const Outcome& outcome) { answer = outcome; });
        QVERIFY(!answer);
        bed.settle();
        QVERIFY(answer && answer->isFailed());
        QVERIFY(!answer->message.isEmpty());
    }

    // With nothing to do, the callback must run before the batch call returns, so the counts are
    // compared without settle() in between. A caller that chains work on the callback still gets
    // its turn.
    void emptyBatchesCompleteAtOnce()
    {
        ActionsBed bed;
        // The arguments are the partition, the volume's label, its UUID, the whole disk it sits on
        // and whether it starts mounted.
        const Drive alpha = bed.add("sdb1", "Alpha", uuidA, "sdb", true);
        // Setting up the bed may already have queued work, so the later check compares with this
        // count and not with zero.
        const int queued = bed.scheduler.pendingCount();
        int calls = 0;
        // Starts with a drive in it, so that finding it empty later proves the callback ran and
        // passed an empty list.
        QList<Drive> got = {alpha};
        const auto record = [&](const QList<Drive>& drives) {
            ++calls;
            got = drives;
        };
        bed.actions.mountBatch({}, record);
        QCOMPARE(calls, 1);
        QVERIFY(got.isEmpty());
        // Filled again, or the empty list left by the first batch would satisfy the second check
        // as well.
        got = {alpha};
        bed.actions.unmountBatch({}, record);
        QCOMPARE(calls, 2);
        QVERIFY(got.isEmpty());
        // No callback to count here. The unchanged number of queued calls shows that nothing was
        // started.
        bed.actions.ejectBatch({});
        QCOMPARE(bed.scheduler.pendingCount(), queued);
        bed.settle();
        QVERIFY(bed.actions.inFlight().isEmpty());
        QVERIFY(bed.service.pending.isEmpty());
        QVERIFY(bed.alerts.shown.isEmpty());
        QVERIFY(bed.notifier.posted.isEmpty());
    }

    // Four drives are asked for and three reach the disk service. Delta fails first, being gone
    // already; then Charlie mounts, Alpha fails and Bravo mounts. Successes and failures are each
    // listed in that order of finishing.
    void mountBatchReportsInCompletionOrder()
    {
        ActionsBed bed;
        const Drive alpha = bed.add("sdb1", "Alpha", uuidA, "sdb", false);
        const Drive bravo = bed.add("sdc1", "Bravo", uuidB, "sdc", false);
        const Drive charlie = bed.add("sdd1", "Charlie", uuidC, "sdd", false);
        // Unplugged between the click and the request.
        Drive delta = bed.add("sde1", "Delta", uuidD, "sde", false);
        bed.unplug("sde");

        QStringList log;
        // Both hooks write to the same log as the callback, so one comparison at the end checks
        // their relative order.
        bed.actions.dismissMenu = [&] { log << "dismiss"; };
        bed.alerts.whileShown = [&](const FakeAlerts::Shown& s) { log << "alert " + s.title; };
        QList<Drive> mounted;
        bed.actions.mountBatch({alpha, bravo, delta, charlie}, [&](const QList<Drive>& drives) {
            log << "then";
            mounted = drives;
        });
        QVERIFY(bed.actions.inFlight().isEmpty()); // labels are posted, never set inside the call
        bed.settle();
        const QString label = QStringLiteral("mounting\u2026");
        // Delta has no label: its failure is known without a request, so nothing is running for
        // it.
        QCOMPARE(bed.actions.inFlight(),
                 (InFlight{{alpha.id, label}, {bravo.id, label}, {charlie.id, label}}));
        QCOMPARE(bed.service.pending.size(), 3);

        // Answered out of the order asked for. If the batch simply walked its input, the lists
        // checked below would come out differently.
        bed.answer("sdd1");
        bed.answer("sdb1", DiskError{DiskError::Kind::other, "org.freedesktop.UDisks2.Error.Failed",
                                     "Device is locked"});
        // Labels go drive by drive as answers arrive, for failures as well as successes. Only the
        // final report waits.
        QCOMPARE(bed.actions.inFlight(), (InFlight{{bravo.id, label}}));
        QVERIFY(log.isEmpty()); // the batch waits for its last drive
        bed.answer("sdc1");

        // The menu closes before the alert opens, and the callback comes after the alert. The two
        // failures share one alert instead of getting one each.
        QCOMPARE(log, QStringList({"dismiss", "alert Some drives didn't mount", "then"}));
        QCOMPARE(bed.alerts.shown.first().info,
                 QStringLiteral("Delta: Drive not connected\nAlpha: Device is locked"));
        // No choice is offered: this alert only informs.
        QVERIFY(bed.alerts.shown.first().buttons.isEmpty());
        QCOMPARE(idsOf(mounted), QStringList({charlie.id, bravo.id}));
        QVERIFY(bed.actions.inFlight().isEmpty());
    }

    // The column "lines" holds the list of held drives without the warning, which the test appends
    // itself.
    void unmountOffer_data()
    {
        QTest::addColumn<QStringList>("appsA");
        QTest::addColumn<bool>("bravoFails");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("lines");

        QTest::newRow("one drive held by two programs")
            << QStringList{"DaVinci Resolve", "ffmpeg"} << false << "Couldn't unmount Alpha"
            << "\u2022 Alpha \u2014 in use by DaVinci Resolve, ffmpeg";
        QTest::newRow("no program found: the reason instead")
            << QStringList{} << false << "Couldn't unmount Alpha"
            << "\u2022 Alpha \u2014 The drive is in use.";
        // Bravo leads although Alpha comes first in the batch, since the test answers Bravo first.
        // Bravo has no entry among the found programs, so its line falls back to the failure's
        // message.
        QTest::newRow("two drives, in the order they failed")
            << QStringList{"Resolve"} << true << "Couldn't unmount 2 drives"
            << "\u2022 Bravo \u2014 The drive is in use.\n\u2022 Alpha \u2014 in use by Resolve";
    }

    // A busy drive leads to an offer to force the unmount. Here it is declined, and the batch must
    // still finish: the callback runs with the drives that did unmount, and no second request goes
    // out.
    void unmountOffer()
    {
        QFETCH(QStringList, appsA);
        QFETCH(bool, bravoFails);
        QFETCH(QString, title);
        QFETCH(QString, lines);

        ActionsBed bed;
        const Drive alpha = bed.add("sdb1", "Alpha", uuidA, "sdb", true);
        const Drive bravo = bed.add("sdc1", "Bravo", uuidB, "sdc", true);
        // What the search will report for Alpha. An empty list is the row where no program is
        // found.
        bed.apps.insert(alpha.id, appsA);
        std::optional<QList<Drive>> unmounted;
        bed.actions.unmountBatch({alpha, bravo},
                                 [&](const QList<Drive>& drives) { unmounted = drives; });
        bed.settle();
        // The first attempt never forces; forcing needs the user's consent.
        QCOMPARE(bed.request("sdb1")->mode, DiskService::UnmountMode::normal);
        // An empty optional means the request succeeded. Keep this line before Alpha's answer: the
        // row with two failures relies on Bravo failing first.
        bed.answer("sdc1", bravoFails ? std::optional(ActionsBed::busy()) : std::nullopt);
        bed.answer("sdb1", ActionsBed::busy());

        // The search gets the failures as the primitives report them.
        QCOMPARE(bed.searches.size(), 1);
        // Bravo is searched for only when it failed, so the search gets one entry or two. Alpha is
        // the last in both cases.
        QCOMPARE(bed.searches.first().size(), bravoFails ? 2 : 1);
        QVERIFY(bed.searches.first().last().busy);
        // The programs are not known at this point: finding them is the search's job, and the
        // offer adds them afterwards.
        QVERIFY(bed.searches.first().last().blockingApps.isEmpty());

        QCOMPARE(bed.alerts.shown.size(), 1);
        const FakeAlerts::Shown offer = bed.alerts.shown.first();
        QCOMPARE(offer.title, title);
        QCOMPARE(offer.info, lines + forceWarning);
        QCOMPARE(offer.buttonTitles(), QStringList({"Force Unmount", "Cancel"}));
        // Cancel is the default, so confirming without reading cannot lose data.
        QCOMPARE(offer.defaultTitle(), "Cancel");
        QVERIFY(offer.buttons[0].destructive);
        QVERIFY(!offer.buttons[1].destructive);

        // Cancelled (the unscripted answer): nothing is retried, the drives stay mounted.
        bed.settle();
        QVERIFY(bed.service.pending.isEmpty());
        QCOMPARE(bed.alerts.shown.size(), 1);
        // Checked before the list is read, because "the callback ran with no drives" and "the
        // callback never ran" are different results. With Bravo failing too, the list is present
        // but empty.
        QVERIFY(unmounted.has_value());
        QCOMPARE(idsOf(*unmounted), bravoFails ? QStringList() : QStringList{bravo.id});
        QVERIFY(bed.disks.drive(alpha.id)->isMounted());
        QVERIFY(bed.actions.inFlight().isEmpty());
    }

    // Accepting the offer starts a second round for the drives that failed. The callback runs
    // once, after that round, with the successes of both rounds together.
    void forcedUnmount()
    {
        ActionsBed bed;
        const Drive alpha = bed.add("sdb1", "Alpha", uuidA, "sdb", true);
        const Drive bravo = bed.add("sdc1", "Bravo", uuidB, "sdc", true);
        const Drive charlie = bed.add("sdd1", "Charlie", uuidC, "sdd", true);
        const Drive delta = bed.add("sde1", "Delta", uuidD, "sde", true);
        QStringList log;
        int dismissed = 0;
        bed.actions.dismissMenu = [&] { ++dismissed; };
        bed.alerts.whileShown = [&](const FakeAlerts::Shown& s) { log << s.title; };
        // Scripted answers are button indexes: 0 picks "Force Unmount", the first of the two
        // buttons. With no script, the bed cancels an offer.
        bed.alerts.answers = {0};
        std::optional<QList<Drive>> unmounted;
        bed.actions.unmountBatch({alpha, bravo, charlie, delta}, [&](const QList<Drive>& drives) {
            log << "then";
            unmounted = drives;
        });
        bed.settle();
        bed.answer("sde1");
        for (const char* name : {"sdb1", "sdc1", "sdd1"})
            bed.answer(name, ActionsBed::busy());
        // The log holds no "then" yet. The batch is still open, as the forced round may free more
        // drives.
        QCOMPARE(log, QStringList{"Couldn't unmount 3 drives"});

        // Forced: each failing drive again, labelled while it runs.
        bed.settle();
        const QString label = QStringLiteral("unmounting\u2026");
        QCOMPARE(bed.actions.inFlight(),
                 (InFlight{{alpha.id, label}, {bravo.id, label}, {charlie.id, label}}));
        // Three requests and not four: Delta unmounted in the first round and must not be asked
        // for again.
        QCOMPARE(bed.service.pending.size(), 3);
        for (const FakeDiskService::Request& request : std::as_const(bed.service.pending))
            QCOMPARE(request.mode, DiskService::UnmountMode::force);
        bed.answer("sdd1");
        // Busy even when forced. This ends as a failure notice and not as another offer, which
        // could otherwise repeat without end.
        bed.answer("sdc1", DiskError{DiskError::Kind::busy, "Busy", "umount: target is busy"});
        QVERIFY(!unmounted);
        bed.answer("sdb1");

        QCOMPARE(log, QStringList({"Couldn't unmount 3 drives", "Force unmount failed", "then"}));
        // Once for each of the two alerts, so that neither opens with the menu still showing.
        QCOMPARE(dismissed, 2);
        QCOMPARE(bed.alerts.shown.last().info, QStringLiteral("Bravo: umount: target is busy"));
        // Delta comes from the first round; Charlie and Alpha follow in the order their forced
        // unmounts were answered. Bravo is left out because it failed both times.
        QCOMPARE(idsOf(*unmounted), QStringList({delta.id, charlie.id, alpha.id}));
        QVERIFY(bed.actions.inFlight().isEmpty());
        QVERIFY(bed.disks.drive(bravo.id)->isMounted());
        QVERIFY(!bed.disks.drive(alpha.id)->isMounted());
    }

    // A share gets the same offer as a disk, but choosing to force it ends in a refusal without a
    // second request to the share service.
    void forcingAShareIsRefused()
    {
        ActionsBed bed;
        const Drive share = bed.addShare("Projects", true);
        // Picks "Force Unmount" in the offer; otherwise the refusal would never be reached.
        bed.alerts.answers = {0};
        std::optional<QList<Drive>> unmounted;
        bed.actions.unmountBatch({share}, [&](const QList<Drive>& drives) { unmounted = drives; });
        bed.settle();
        QCOMPARE(bed.shareService->unmounts.size(), 1);
        bed.answerShare(ShareService::UnmountError{"Volume is in use", true});
        bed.settle();

        // The offer comes first, then the refusal, each as its own alert.
        QCOMPARE(bed.alerts.shown.size(), 2);
        QCOMPARE(bed.alerts.shown[0].info,
                 "\u2022 Projects \u2014 Volume is in use" + forceWarning);
        QCOMPARE(bed.alerts.shown[1].title, QStringLiteral("Force unmount failed"));
        QCOMPARE(bed.alerts.shown[1].info, "Projects: " + shareRefusal);
        QVERIFY(bed.shareService->unmounts.isEmpty()); // never asked to force
        QVERIFY(bed.network.mounted().contains(share.id));
        // Compares the optional itself, so the test also fails if the callback never ran. A
        // refused share counts as not unmounted.
        QCOMPARE(unmounted, QList<Drive>());
    }

    // A share that is already gone completes inside the request: its label must still be set
    // before it is cleared, and the batch must still wait for its other drives.
    void labelsKeepTheirOrder()
    {
        ActionsBed bed;
        const Drive alpha = bed.add("sdb1", "Alpha", uuidA, "sdb", true);
        Drive share = bed.addShare("Projects", false);
        // The caller's Drive says mounted while the share is not. This mismatch is what lets the
        // request finish at once.
        share.mountURL = QUrl::fromLocalFile("/run/user/1000/gvfs/gone"); // an old snapshot
        // Takes a copy at each change signal. Checking only the final state would miss a label
        // that was set too late or never set.
        QList<InFlight> seen;
        connect(&bed.actions, &DriveActions::inFlightChanged, this,
                [&] { seen.append(bed.actions.inFlight()); });
        std::optional<QList<Drive>> unmounted;
        bed.actions.unmountBatch({share, alpha},
                                 [&](const QList<Drive>& drives) { unmounted = drives; });
        bed.settle();
        QVERIFY(!unmounted);
        const QString label = QStringLiteral("unmounting\u2026");
        // Exactly two changes: both labels appear together, then the share's goes while Alpha's
        // stays. If the share's label were set after its completion, nothing would be left to
        // clear it.
        QCOMPARE(seen,
                 (QList<InFlight>{{{share.id, label}, {alpha.id, label}}, {{alpha.id, label}}}));
        bed.answer("sdb1");
        // A share that was already gone counts as unmounted, and it leads the list because it
        // finished first.
        QCOMPARE(idsOf(*unmounted), QStringList({share.id, alpha.id}));
        QVERIFY(bed.actions.inFlight().isEmpty());
    }

    // Ejecting has two steps: mounted volumes are unmounted, then each whole disk that is free
    // gets a single eject request. Bravo 1 stays in use, so sdb drops out of the second step
    // although Bravo 2 came free, and sdc goes ahead.
    void ejectLeavesHeldDisksAlone()
    {
        ActionsBed bed;
        const Drive b1 = bed.add("sdb1", "Bravo 1", uuidA, "sdb", true);
        const Drive b2 = bed.add("sdb2", "Bravo 2", uuidB, "sdb", true);
        const Drive c1 = bed.add("sdc1", "Charlie", uuidC, "sdc", true);
        const Drive c2 = bed.add("sdc2", "Charlie Proxy", uuidD, "sdc", false);
        const Drive share = bed.addShare("Projects", true);

        // The volumes of the two disks are mixed on purpose: they must be grouped by disk and not
        // by their position in the batch.
        bed.actions.ejectBatch({b1, c2, b2, c1, share});
        bed.settle();
        QVERIFY(!bed.request("sdc2")); // not mounted: no unmount step
        bed.answer("sdc1");
        bed.answerShare();
        bed.answer("sdb2");
        bed.answer("sdb1", ActionsBed::busy());
        // Cancelling the offer gives up the held disk only. It does not stop the eject of the
        // others.
        QCOMPARE(bed.alerts.shown.size(), 1); // the offer, cancelled
        bed.settle();

        const QString label = QStringLiteral("ejecting\u2026");
        // Charlie Proxy carries the label too, although it had no unmount step, because ejecting
        // sdc takes it away as well.
        QCOMPARE(bed.actions.inFlight(), (InFlight{{c1.id, label}, {c2.id, label}}));
        QCOMPARE(bed.service.pending.size(), 1);
        QCOMPARE(bed.service.pending.first().kind, FakeDiskService::Request::Kind::eject);
        bed.answer("sdc");

        QVERIFY(bed.actions.inFlight().isEmpty());
        QCOMPARE(bed.alerts.shown.size(), 1);
        // One notification names both volumes of the ejected disk. The share is missing from it,
        // as there is nothing to unplug.
        QCOMPARE(bed.notifier.posted, (QList<std::pair<QString, QString>>{
                                          {"Safe to unplug", "Charlie, Charlie Proxy"}}));
        // The held disk keeps both volumes, the one that unmounted stays unmounted.
        QVERIFY(bed.disks.drive(b1.id)->isMounted());
        QVERIFY(!bed.disks.drive(b2.id)->isMounted());
        QVERIFY(bed.service.pending.isEmpty());
        // An ejected disk leaves the tracker, so looking up its volume finds nothing.
        QVERIFY(!bed.disks.drive(c1.id));
    }

    // Bravo 2 is not mounted, yet it may not be ejected on its own: it sits on the same disk as
    // the held Bravo 1. After the cancelled offer nothing is left to eject, and the user hears
    // neither a failure nor a success.
    void ejectWhenAllHeldShowsNothingMore()
    {
        ActionsBed bed;
        const Drive b1 = bed.add("sdb1", "Bravo 1", uuidA, "sdb", true);
        const Drive b2 = bed.add("sdb2", "Bravo 2", uuidB, "sdb", false);
        bed.actions.ejectBatch({b1, b2});
        bed.settle();
        bed.answer("sdb1", ActionsBed::busy());
        bed.settle(); // offer cancelled
        QVERIFY(bed.service.pending.isEmpty());
        QCOMPARE(bed.alerts.shown.size(), 1);
        QVERIFY(bed.notifier.posted.isEmpty());
        QVERIFY(bed.actions.inFlight().isEmpty());
    }

    // The share manager tells when a share that went away is back; the user hears it once.
    void shareReturnNotifies_data()
    {
        QTest::addColumn<bool>("mounted");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");

        // The share's name contains a tab, which the title must show as the visible symbol U+2409.
        QTest::newRow("mounted again") << true << "Cut\u2409Room is back"
                                       << "";
        QTest::newRow("needs a password") << false << "Cut\u2409Room is reachable again"
                                          << "It needs a password: mount it from the menu to "
                                             "enter it.";
    }

    void shareReturnNotifies()
    {
        QFETCH(bool, mounted);
        QFETCH(QString, title);
        QFETCH(QString, body);
        ActionsBed bed;
        // No settle() follows, so the notification has to be posted while the signal is being
        // emitted.
        Q_EMIT bed.network.shareReturned(QStringLiteral("Cut\tRoom"), mounted);
        QCOMPARE(bed.notifier.posted, (QList<std::pair<QString, QString>>{{title, body}}));
        QVERIFY(bed.alerts.shown.isEmpty());
    }

    // The drive list must be read after the user answers. Only Alpha on sdb exists when the
    // question opens and only Charlie on sdc when it closes, so confirming has to power down sdc.
    void confirmEjectAll_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("ejected"); // whole disks powered down, in order

        QTest::newRow("Eject All: the drives present after the question")
            << 0 << QStringList{"sdc"};
        QTest::newRow("Cancel: nothing") << 1 << QStringList{};
    }

    void confirmEjectAll()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, ejected);

        ActionsBed bed;
        bed.add("sdb1", "Alpha", uuidA, "sdb", false);
        int dismissed = 0;
        bed.actions.dismissMenu = [&] { ++dismissed; };
        bed.alerts.answers = {answer};
        // Alpha is unplugged and Charlie plugged in while the question is open.
        bed.alerts.whileShown = [&](const FakeAlerts::Shown&) {
            // The menu must be closed by the time the question is on screen, not after it.
            QCOMPARE(dismissed, 1);
            bed.unplug("sdb");
            bed.add("sdc1", "Charlie", uuidC, "sdc", false);
        };

        bed.actions.confirmEjectAll();
        // The question is asked inside the call, so it can be checked before settle().
        QCOMPARE(bed.alerts.shown.size(), 1);
        QCOMPARE(bed.alerts.shown.first().title, "Eject all external drives?");
        QCOMPARE(bed.alerts.shown.first().info,
                 "They'll be unmounted and powered down. You'll need to re-plug them to use them "
                 "again.");
        QCOMPARE(bed.alerts.shown.first().buttonTitles(), QStringList({"Eject All", "Cancel"}));
        QCOMPARE(bed.alerts.shown.first().defaultTitle(), "Cancel");
        bed.settle();
        QStringList powered;
        while (!bed.service.pending.isEmpty()) {
            // Copied, because answering takes the request out of the pending list while its disk
            // name is still needed.
            const FakeDiskService::Request request = bed.service.pending.first();
            QCOMPARE(request.kind, FakeDiskService::Request::Kind::eject);
            powered.append(request.disk);
            bed.answer(request.disk);
        }
        // On Cancel the loop never runs and both lists are empty.
        QCOMPARE(powered, ejected);
        QVERIFY(bed.actions.inFlight().isEmpty());
    }

    // No row expects both an alert and a notification; an empty text means that kind of message
    // must not appear at all.
    void ejectOutcomes_data()
    {
        QTest::addColumn<bool>("unplugged");
        QTest::addColumn<bool>("ejectFails");
        QTest::addColumn<bool>("mediaOnly");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<QString>("notification");
        QTest::addColumn<QString>("title");

        QTest::newRow("unmounted volumes: straight to the eject") << false << false << false << ""
                                                                  << "Alpha 1, Alpha 2"
                                                                  << "Safe to unplug";
        // A disc or a reader's card: the drive stays powered, so it is not announced as
        // safe to unplug.
        QTest::newRow("only the medium comes out") << false << false << true << ""
                                                   << "Alpha 1, Alpha 2"
                                                   << "Safe to take out the medium";
        QTest::newRow("eject refused") << false << true << false << "sdb: Power-off failed"
                                       << ""
                                       << "";
        QTest::newRow("unplugged before the request") << true << false << false << "sdb: not found"
                                                      << ""
                                                      << "";
    }

    // Both volumes start unmounted, so there is no unmount step. The rows differ in what happens
    // to the eject request itself.
    void ejectOutcomes()
    {
        QFETCH(bool, unplugged);
        QFETCH(bool, ejectFails);
        QFETCH(bool, mediaOnly);
        QFETCH(QString, alert);
        QFETCH(QString, notification);
        QFETCH(QString, title);

        ActionsBed bed;
        const Drive a1 = bed.add("sdb1", "Alpha 1", uuidA, "sdb", false);
        const Drive a2 = bed.add("sdb2", "Alpha 2", uuidB, "sdb", false);
        if (mediaOnly)
            bed.service.mediaOnly.insert("sdb");
        if (unplugged)
            bed.unplug("sdb");
        bed.actions.ejectBatch({a1, a2});
        bed.settle();
        if (!unplugged) {
            const QString label = QStringLiteral("ejecting\u2026");
            QCOMPARE(bed.actions.inFlight(), (InFlight{{a1.id, label}, {a2.id, label}}));
            // Two volumes on one disk make one request, since the whole disk is ejected.
            QCOMPARE(bed.service.pending.size(), 1);
            bed.answer("sdb", ejectFails ? std::optional(DiskError{DiskError::Kind::other, "Failed",
                                                                   "Power-off failed"})
                                         : std::nullopt);
        }
        bed.settle();
        QVERIFY(bed.actions.inFlight().isEmpty());
        // A disk that was unplugged early fails without a request and is still reported. These
        // alerts name the disk, "sdb", and not its volumes.
        if (alert.isEmpty()) {
            QVERIFY(bed.alerts.shown.isEmpty());
        } else {
            QCOMPARE(bed.alerts.shown.size(), 1);
            QCOMPARE(bed.alerts.shown.first().title, QStringLiteral("Some disks didn't eject"));
            QCOMPARE(bed.alerts.shown.first().info, alert);
        }
        if (notification.isEmpty())
            QVERIFY(bed.notifier.posted.isEmpty());
        else
            QCOMPARE(bed.notifier.posted,
                     (QList<std::pair<QString, QString>>{{title, notification}}));
    }

    // Ejecting a share stops after the unmount: it has no disk to power down, so "Safe to unplug"
    // would mean nothing for it.
    void ejectSharesOnlyUnmounts()
    {
        ActionsBed bed;
        const Drive share = bed.addShare("Projects", true);
        bed.actions.ejectBatch({share});
        bed.settle();
        bed.answerShare();
        bed.settle();
        QVERIFY(!bed.network.mounted().contains(share.id));
        QVERIFY(bed.service.pending.isEmpty());
        QVERIFY(bed.alerts.shown.isEmpty());
        QVERIFY(bed.notifier.posted.isEmpty());
        QVERIFY(bed.actions.inFlight().isEmpty());
    }

    // The empty question stands for a drive that is ejected without asking. Only a disk with other
    // volumes on it needs consent, because they go with it.
    void ejectOneDrive_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("notification");

        // Names the other volumes and leaves out the one chosen, which is already in the title.
        const QString siblings = QStringLiteral(
            "It shares a physical disk with Bravo, Charlie. Ejecting powers down the whole disk, "
            "so those will be ejected too.");
        // Bravo was mounted: it unmounts first and so leads the list.
        QTest::newRow("siblings, confirmed") << "Alpha" << 0 << siblings << "Bravo, Alpha, Charlie";
        QTest::newRow("siblings, cancelled") << "Alpha" << 1 << siblings << "";
        QTest::newRow("alone on its disk") << "Delta" << 0 << ""
                                           << "Delta";
        QTest::newRow("share: no disk to ask about") << "Projects" << 0 << ""
                                                     << "";
    }

    // Where a question is expected, it must appear inside the call. The requests then depend on
    // the row: none after Cancel, an unmount and an eject for the disk with Bravo on it, an eject
    // alone for Delta and an unmount alone for the share.
    void ejectOneDrive()
    {
        QFETCH(QString, target);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(QString, notification);

        ActionsBed bed;
        bed.add("sdb1", "Alpha", uuidA, "sdb", false);
        bed.add("sdb2", "Bravo", uuidB, "sdb", true);
        bed.add("sdb3", "Charlie", uuidC, "sdb", false);
        bed.add("sdc1", "Delta", uuidD, "sdc", false);
        // The share is added after this list is read, so its Drive is appended by hand.
        QList<Drive> candidates = bed.disks.drives();
        candidates.append(bed.addShare("Projects", true));
        // Each row's target is among these drives, so the result is used without a check for the
        // end. A new row has to name one of them.
        const auto drive = std::find_if(candidates.cbegin(), candidates.cend(),
                                        [&](const Drive& d) { return d.name == target; });
        bed.alerts.answers = {answer};

        bed.actions.eject(*drive);
        if (question.isEmpty()) {
            QVERIFY(bed.alerts.shown.isEmpty());
        } else {
            QCOMPARE(bed.alerts.shown.size(), 1);
            QCOMPARE(bed.alerts.shown.first().title, "Eject " + target + "?");
            QCOMPARE(bed.alerts.shown.first().info, question);
            QCOMPARE(bed.alerts.shown.first().buttonTitles(), QStringList({"Eject", "Cancel"}));
            QCOMPARE(bed.alerts.shown.first().defaultTitle(), "Cancel");
        }
        bed.settle();
        if (answer != 0) {
            QVERIFY(bed.service.pending.isEmpty());
            QVERIFY(bed.actions.inFlight().isEmpty());
        }
        // Loops until both lists are empty because an answer can bring a new request: once Bravo
        // is unmounted, the eject of sdb follows.
        while (!bed.service.pending.isEmpty() || !bed.shareService->unmounts.isEmpty()) {
            if (!bed.service.pending.isEmpty())
                bed.answer(bed.service.pending.first().disk);
            else
                bed.answerShare();
        }
        bed.settle();
        // Still the same count: the eject adds no alert of its own after the question.
        QCOMPARE(bed.alerts.shown.size(), question.isEmpty() ? 0 : 1);
        if (notification.isEmpty())
            QVERIFY(bed.notifier.posted.isEmpty());
        else
            QCOMPARE(bed.notifier.posted,
                     (QList<std::pair<QString, QString>>{{"Safe to unplug", notification}}));
    }

    // A label is outside input: whatever it holds, a name stays on its one line of an alert or a
    // notification, while the drive and the configuration keep the exact name.
    void hostileNamesStayOnOneLine()
    {
        ActionsBed bed;
        // Holds a line feed, a tab, the Unicode line separator and an escape character, the start
        // of a terminal colour code.
        const QString hostile = QStringLiteral("Evil\nLine\tX\u2028Y\x1b[31m");
        // Control characters turn into the visible symbol at U+2400 plus their code: line feed
        // 0x0A gives U+240A, tab 0x09 gives U+2409 and escape 0x1B gives U+241B. The line
        // separator has no such symbol and becomes U+FFFD. The rest, "[31m" included, is kept.
        const QString shown = QStringLiteral("Evil\u240ALine\u2409X\uFFFDY\u241B[31m");
        const Drive evil = bed.add("sdb1", hostile, uuidA, "sdb", false);
        const Drive plain = bed.add("sdc1", "Plain", uuidB, "sdc", false);

        // Goes through each way a name reaches the user in turn: a failure alert, the question
        // about a new drive, the notice that it was not mounted and the eject notification.
        bed.actions.mountBatch({evil});
        bed.settle();
        bed.answer("sdb1", DiskError{DiskError::Kind::other, "org.freedesktop.UDisks2.Error.Failed",
                                     "Device is locked"});
        bed.announcements.askToMount({evil});
        QCOMPARE(bed.alerts.shown.size(), 2);
        QCOMPARE(bed.alerts.shown[0].info, shown + ": Device is locked");
        QCOMPARE(bed.alerts.shown[1].title, '"' + shown + "\" was connected");

        bed.announcements.notifyBlocked({evil});
        bed.actions.ejectBatch({evil, plain});
        bed.settle();
        while (!bed.service.pending.isEmpty())
            bed.answer(bed.service.pending.first().disk);
        QCOMPARE(bed.notifier.posted, (QList<std::pair<QString, QString>>{
                                          {shown + " connected, not mounted",
                                           "Mount from the Berthline menu when you need it."},
                                          {"Safe to unplug", shown + ", Plain"}}));

        // Replacing characters is for display only. A changed name in the store would no longer
        // match the volume's real label.
        QCOMPARE(evil.name, hostile);
        QCOMPARE(bed.store.knownName(evil.id), hostile);
    }

    void setAvid_data()
    {
        QTest::addColumn<bool>("mounted");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("alerts"); // title, then info, of each alert shown

        // %1 takes "Deactivating" or "Activating", following the direction of the switch.
        const QString warning = QStringLiteral(
            "Media Composer is open. %1 Alpha now may leave Avid confused about that media until "
            "it rescans or relaunches.");
        // Media is active under the first name and inactive under the second; switching renames
        // the folder from one to the other.
        const QStringList on = {"Avid MediaFiles"};
        const QStringList off = {"Avid MediaFiles OFF"};
        QTest::newRow("not running: no warning")
            << true << false << 0 << false << on << off << QStringList();
        QTest::newRow("running, cancelled")
            << true << true << 1 << false << on << on
            << QStringList{"Avid is running", warning.arg("Deactivating")};
        QTest::newRow("running, activate anyway")
            << true << true << 0 << true << off << on
            << QStringList{"Avid is running", warning.arg("Activating")};
        // Both folders exist, so renaming would run into the other one. The switch has to fail and
        // leave both in place.
        QTest::newRow("switch fails") << true << false << 0 << false << on + off << on + off
                                      << QStringList{"Couldn't change Avid media on Alpha",
                                                     "Avid MediaFiles OFF already exists on Alpha"};
        // The folder on disk exists but the Drive has no mount address, so the switch reports this
        // and touches nothing.
        QTest::newRow("not mounted")
            << false << false << 0 << true << QStringList() << QStringList()
            << QStringList{"Couldn't change Avid media on Alpha", "Alpha isn't mounted."};
    }

    // Uses real folders in a temporary directory, since the result to check is a rename on the
    // file system. The alerts are compared as one flat list, which also fails on an extra one.
    void setAvid()
    {
        QFETCH(bool, mounted);
        QFETCH(bool, running);
        QFETCH(int, answer);
        QFETCH(bool, active);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QStringList, alerts);

        ActionsBed bed;
        QTemporaryDir volumes;
        QDir volume(volumes.path());
        // The folder has to be created before cd(), which fails on a missing one. From here on,
        // volume points at Alpha itself.
        QVERIFY(volume.mkdir("Alpha") && volume.cd("Alpha"));
        for (const QString& folder : before)
            QVERIFY(volume.mkdir(folder));
        // Built by hand and not added to the bed: the switch works from the Drive it is given.
        Drive alpha;
        alpha.id = uuidA.toUpper();
        alpha.name = "Alpha";
        if (mounted)
            alpha.mountURL = QUrl::fromLocalFile(volume.path());
        bed.workspace.mediaComposerRunning = running;
        bed.alerts.answers = {answer};
        int dismissed = 0;
        bed.actions.dismissMenu = [&] { ++dismissed; };

        bed.actions.setAvid(active, alpha);
        // The switch renames on the volume in the background; its answer comes back queued.
        QVERIFY(bed.background.waitForDone(10'000));
        // Has to come after the wait: a failure's alert appears only when this delivers the
        // worker's answer.
        QCoreApplication::processEvents();

        QStringList shown;
        for (const FakeAlerts::Shown& s : std::as_const(bed.alerts.shown))
            shown << s.title << s.info;
        QCOMPARE(shown, alerts);
        QCOMPARE(dismissed, int(bed.alerts.shown.size()));
        // The warning comes before the switch, so it is the first alert. Every row with Avid
        // running expects one, so first() has an entry to return.
        if (running)
            QCOMPARE(bed.alerts.shown.first().buttonTitles(),
                     QStringList({active ? "Activate Anyway" : "Deactivate Anyway", "Cancel"}));
        // Sorted by name, which puts "Avid MediaFiles" before "Avid MediaFiles OFF" and matches
        // the order of on + off in the table.
        QCOMPARE(volume.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), after);
    }

    // The real search: lsof on a worker thread, program names from the workspace, the offer back
    // on the main thread.
    void realSearchRunsOffTheMainThread()
    {
        if (AppsUsing::lsofPath().isEmpty())
            QSKIP("lsof is not installed");
        // The flag makes the bed use the real search in place of its scripted one.
        ActionsBed bed(true);
        // Declared before the process so that it is destroyed after it. If a check fails and the
        // test leaves early, QProcess ends the sleep before the folder is removed.
        QTemporaryDir volume;
        QProcess holder; // keeps the "volume" busy: its working folder is there
        holder.setWorkingDirectory(volume.path());
        holder.start("sleep", {"60"});
        QVERIFY(holder.waitForStarted());
        // The search finds a process id. This gives that id the name expected in the offer, so the
        // text does not depend on how the system lists "sleep".
        bed.workspace.setName(holder.processId(), "Cut Room");

        FakeDiskService::Disk disk = FakeDiskService::volume("sdb1", "Alpha", uuidA, "sdb");
        // Points the fake volume at the real folder, so that lsof has an open directory to find.
        disk.description->volumePath = QUrl::fromLocalFile(volume.path());
        bed.service.add("sdb1", disk);
        bed.settle();
        const Drive alpha = *bed.disks.drive(uuidA.toUpper());
        bed.actions.unmountBatch({alpha});
        bed.settle();
        bed.answer("sdb1", ActionsBed::busy());
        QVERIFY(bed.alerts.shown.isEmpty()); // the search has not come back yet
        // Waits in the event loop, because the result comes back from another thread. The long
        // limit leaves room for a slow lsof run.
        QTRY_COMPARE_WITH_TIMEOUT(bed.alerts.shown.size(), 1, 15000);
        QCOMPARE(bed.alerts.shown.first().info,
                 "\u2022 Alpha \u2014 in use by Cut Room" + forceWarning);
        // The names are looked up on the worker too, so a slow lookup cannot freeze the interface.
        const QList<QThread*> threads = bed.workspace.lookupThreads();
        QVERIFY(!threads.isEmpty());
        QVERIFY(!threads.contains(QThread::currentThread()));
        holder.kill();
        holder.waitForFinished();
    }

    // Calls the search directly with a lookup of its own, to check three things: which failures
    // are looked up, on which threads the two callbacks run, and what happens when the owner is
    // gone.
    void blockingAppsSearch()
    {
        VirtualScheduler scheduler;
        Background background(scheduler);
        Drive mounted;
        mounted.id = "A";
        mounted.mountURL = QUrl::fromLocalFile("/media/test/A");
        Drive unmounted;
        unmounted.id = "B";
        // The first failure has no mount address and already lists a program; the second has an
        // address and no programs. Only the second gives the search something to look up.
        const QList<UnmountFailure> failures = {{unmounted, false, "gone", {"kept"}},
                                                {mounted, true, "busy", {}}};
        QObject context;
        QThread* lookupThread = nullptr;
        std::optional<QList<UnmountFailure>> found;
        QThread* doneThread = nullptr;
        BlockingApps::find(
            background, &context,
            [&](const QUrl& url) {
                // Written on the worker and read after the result has arrived, so the two threads
                // do not touch it at the same time.
                lookupThread = QThread::currentThread();
                return QStringList{url.toLocalFile(), "second"};
            },
            failures,
            [&](const QList<UnmountFailure>& result) {
                doneThread = QThread::currentThread();
                found = result;
            });
        // Runs the event loop while waiting; a plain blocking wait on this thread would keep the
        // result from being delivered.
        QTRY_VERIFY(found.has_value());
        QVERIFY(lookupThread && lookupThread != QThread::currentThread());
        QCOMPARE(doneThread, QThread::currentThread());
        QCOMPARE(found->size(), 2);
        // Not looked up, so its list passes through unchanged and the order of the failures is
        // kept.
        QCOMPARE(found->at(0).blockingApps, QStringList{"kept"});
        // The lookup returns the path it was given, which proves that it was called with the
        // drive's local mount address. The message from the unmount survives next to the programs.
        QCOMPARE(found->at(1).blockingApps, QStringList({"/media/test/A", "second"}));
        QCOMPARE(found->at(1).message, QStringLiteral("busy"));

        // An owner destroyed meanwhile gets nothing.
        auto owner = std::make_unique<QObject>();
        // Starts with no permits, so the lookup blocks until the test lets it go.
        QSemaphore release;
        bool called = false;
        BlockingApps::find(
            background, owner.get(),
            [&](const QUrl&) {
                release.acquire();
                return QStringList();
            },
            failures, [&](const QList<UnmountFailure>&) { called = true; });
        // The owner must go before the release. The other way round, the search could finish while
        // the owner still exists, and the test would prove nothing.
        owner.reset();
        release.release();
        // The worker uses local variables of this test by reference, so it has to be finished
        // before they go out of scope.
        QThreadPool::globalInstance()->waitForDone();
        // Delivers whatever the worker may have queued. Without this, a wrong callback could still
        // be waiting and the check below would pass by mistake.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }
};

// Creates a QCoreApplication, so events and queued calls work without a display. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDriveActions)
#include "tst_driveactions.moc"

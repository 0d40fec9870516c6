/*
 * Checks which newly plugged volumes get mounted, held back or reported, using a fake disk service
 * and a virtual clock. The first tests feed tables to the static rule functions of MountApproval.
 * The later ones build a Bed, write policies to its store, start the manager, plug volumes in,
 * advance the clock, and then read the service's pending requests and the collected reports. Order
 * matters there: policies go in before start(), and a volume counts as new when it arrives after
 * the start scan, which is why those tests advance 5 s first. The last test also connects the
 * manager to MediaSettings and works on real folders.
 */
#include "FakeDiskService.h"
#include "VirtualScheduler.h"
#include "config/ConfigStore.h"
#include "disks/DiskManager.h"
#include "disks/MountApproval.h"
#include "media/MediaSettings.h"
#include "platform/Background.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using Request = FakeDiskService::Request;

// QTest carries table cells as metatypes, so addColumn and QFETCH need these types declared.
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(MountPolicy)
Q_DECLARE_METATYPE(MountApproval::Attempt)

// The plug-in policy on virtual time: which new volumes Berthline mounts, which it holds back,
// and how the held-back ones are reported.
class TestMountApproval : public QObject
{
    Q_OBJECT

    struct Bed {
        // The member order matters: the store takes the folder and the scheduler, and the manager
        // takes the service, the scheduler and the store. Destruction runs in reverse, so the
        // manager goes before the objects it was given.
        QTemporaryDir dir;
        FakeDiskService service;
        VirtualScheduler scheduler;
        ConfigStore store{dir.path(), scheduler};
        DiskManager manager{service, scheduler, {&store}};
        QStringList reports; // "blocked:A,B" / "ask:C"

        // Connected before a test can call start(), so no report is missed. One signal adds one
        // entry, however many drives it carries.
        Bed()
        {
            QObject::connect(&manager, &DiskManager::notifyBlocked,
                             [this](const QList<Drive>& d) { reports << "blocked:" + names(d); });
            QObject::connect(&manager, &DiskManager::askToMount,
                             [this](const QList<Drive>& d) { reports << "ask:" + names(d); });
        }
        // Keeps the order of the signal's list, so comparing reports also checks the order of the
        // drives.
        static QString names(const QList<Drive>& drives)
        {
            QStringList list;
            for (const Drive& d : drives)
                list << d.name;
            return list.join(u',');
        }
        // Edits a copy of the configuration and writes it back whole. The id is stored in upper
        // case, the form in which the manager's drives are looked up. The entry is appended
        // without a search for an existing one, so call this once per uuid.
        void setPolicy(const QString& uuid, MountPolicy policy)
        {
            AppConfig config = store.config();
            config.knownDrives.append(
                KnownDrive{uuid.toUpper(), "x", 1, scheduler.now(), policy, {}, {}});
            store.setConfig(config);
        }
        void setDefault(MountPolicy policy)
        {
            AppConfig config = store.config();
            config.defaultPolicy = policy;
            store.setConfig(config);
        }
        // Counts unanswered requests of one kind. Answered ones leave the list, so a count after
        // answerAll() covers new requests.
        int requests(Request::Kind kind) const
        {
            return int(std::count_if(service.pending.cbegin(), service.pending.cend(),
                                     [kind](const Request& r) { return r.kind == kind; }));
        }
        // The parent disk is the first three characters of the node name: "sdb1" gives "sdb". A
        // longer disk name would be cut wrongly, so keep to the sdX form.
        void plugIn(const QString& handle, const QString& bsd, const QString& name,
                    const QString& uuid)
        {
            service.add(handle, FakeDiskService::volume(bsd, name, uuid, bsd.left(3)));
        }
    };

    // Lower case on purpose of the lookups below: the last digit is a letter, so a test has to
    // call toUpper() to find the drive or its entry.
    static inline const QString uuidA = "11111111-0000-4000-8000-00000000000a";
    static inline const QString uuidB = "11111111-0000-4000-8000-00000000000b";
    static inline const QString uuidC = "11111111-0000-4000-8000-00000000000c";

private Q_SLOTS:
    void policyApplies_data()
    {
        QTest::addColumn<bool>("suppress");
        QTest::addColumn<int>("appearedSecondsAgo"); // -1: no arrival time
        QTest::addColumn<bool>("applies");
        QTest::newRow("just arrived") << false << 0 << true;
        QTest::newRow("19 s after arrival") << false << 19 << true;
        // The window excludes its end: an age of 19 s is inside, 20 s is already outside.
        QTest::newRow("20 s after arrival") << false << 20 << false;
        QTest::newRow("present at start") << false << -1 << false;
        QTest::newRow("drive setup running") << true << 0 << false;
    }

    void policyApplies()
    {
        QFETCH(bool, suppress);
        QFETCH(int, appearedSecondsAgo);
        QFETCH(bool, applies);
        // Read once and used for both the arrival and the check, so the age is exactly the table's
        // number, with no drift at the 19/20 s edge.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const auto appeared = appearedSecondsAgo < 0
                                  ? std::nullopt
                                  : std::optional<QDateTime>(now.addSecs(-appearedSecondsAgo));
        QCOMPARE(MountApproval::policyApplies(suppress, appeared, now), applies);
    }

    void verdicts()
    {
        using V = MountApproval::Verdict;
        QCOMPARE(MountApproval::verdict(MountPolicy::mountNormally), V::approve);
        QCOMPARE(MountApproval::verdict(MountPolicy::dontAutoMount), V::block);
        QCOMPARE(MountApproval::verdict(MountPolicy::ask), V::ask);
    }

    void mountAtStart_data()
    {
        QTest::addColumn<bool>("mounted");
        QTest::addColumn<std::optional<bool>>("autoMountHint");
        QTest::addColumn<MountPolicy>("policy");
        QTest::addColumn<bool>("mount");
        const std::optional<bool> noHint;
        // The base case, which mounts. Each row expecting false differs from it in one input, so
        // that input alone is enough to stop the mount.
        QTest::newRow("mount normally") << false << noHint << MountPolicy::mountNormally << true;
        QTest::newRow("hint says yes")
            << false << std::optional(true) << MountPolicy::mountNormally << true;
        QTest::newRow("mounted already") << true << noHint << MountPolicy::mountNormally << false;
        QTest::newRow("system keeps it for requests")
            << false << std::optional(false) << MountPolicy::mountNormally << false;
        QTest::newRow("don't auto-mount") << false << noHint << MountPolicy::dontAutoMount << false;
        QTest::newRow("ask: waits for a click at start")
            << false << noHint << MountPolicy::ask << false;
    }

    void mountAtStart()
    {
        QFETCH(bool, mounted);
        QFETCH(std::optional<bool>, autoMountHint);
        QFETCH(MountPolicy, policy);
        QFETCH(bool, mount);
        QCOMPARE(MountApproval::mountAtStart(mounted, autoMountHint, policy), mount);
    }

    void firstAttempt_data()
    {
        using A = MountApproval::Attempt;
        QTest::addColumn<bool>("mounted");
        QTest::addColumn<std::optional<bool>>("autoMountHint");
        QTest::addColumn<bool>("heldBack");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<MountApproval::Attempt>("attempt");
        const std::optional<bool> noHint;
        QTest::newRow("let through: mounted here") << false << noHint << false << false << A::mount;
        QTest::newRow("let through, mounted by another automounter")
            << true << noHint << false << false << A::leave;
        QTest::newRow("held back") << false << noHint << true << false << A::holdBack;
        QTest::newRow("held back, mounted by another automounter: undone")
            << true << noHint << true << false << A::holdBackAndUndo;
        // The attempt in this row is a filler, since firstAttempt() skips that comparison when
        // kept is true.
        QTest::newRow("kept for requests: the policy is not asked")
            << false << std::optional(false) << false << true << A::leave;
        QTest::newRow("kept for requests but mounted by someone: the policy decides")
            << true << std::optional(false) << true << false << A::holdBackAndUndo;
    }

    void firstAttempt()
    {
        QFETCH(bool, mounted);
        QFETCH(std::optional<bool>, autoMountHint);
        QFETCH(bool, heldBack);
        QFETCH(bool, kept);
        QFETCH(MountApproval::Attempt, attempt);
        QCOMPARE(MountApproval::keptForRequests(mounted, autoMountHint), kept);
        // attempt() does not see the hint, so keptForRequests() has to be asked first. For an
        // unmounted volume that is not held back it answers mount, as the first row shows, which
        // would be wrong for a kept one.
        if (!kept)
            QCOMPARE(MountApproval::attempt(mounted, heldBack), attempt);
    }

    void presentAtStartIsNeverHeldBack()
    {
        Bed bed;
        // Under this default both volumes would be reported if they counted as new, so the empty
        // list below proves that they did not.
        bed.setDefault(MountPolicy::dontAutoMount);
        bed.plugIn("a", "sdb1", "Early", uuidA);
        QVERIFY(bed.manager.start());
        bed.plugIn("b", "sdc1", "DuringScan", uuidB); // within the first 3 s
        bed.scheduler.advance(1min);
        QVERIFY(bed.reports.isEmpty());
        QCOMPARE(bed.service.pending.size(), 0); // nobody asked to mount them either
    }

    void newDriveIsMountedByDefault()
    {
        Bed bed;
        QVERIFY(bed.manager.start());
        // Moves past the first 3 s, in which an arrival still counts as present at start.
        bed.scheduler.advance(5s);
        bed.plugIn("a", "sdb1", "Media", uuidA);
        QCOMPARE(bed.requests(Request::Kind::mount), 1);
        bed.scheduler.runPending();
        // The first sighting created the drive's entry, with no policy of its own.
        QCOMPARE(bed.store.config().knownDrives.size(), 1);
        // An unset policy makes the drive follow the default, which here is to mount.
        QCOMPARE(bed.store.config().knownDrives.first().policy, std::nullopt);
        bed.service.answerAll();
        bed.scheduler.advance(5s);
        QVERIFY(bed.manager.drive(uuidA.toUpper())->isMounted());
        QVERIFY(bed.reports.isEmpty());
    }

    void heldBackDrivesAreReportedTogether()
    {
        Bed bed;
        bed.setPolicy(uuidA, MountPolicy::ask);
        bed.setPolicy(uuidB, MountPolicy::ask);
        bed.setPolicy(uuidC, MountPolicy::dontAutoMount);
        QVERIFY(bed.manager.start());
        bed.scheduler.advance(5s);
        bed.plugIn("a", "sdb1", "Alpha", uuidA);
        bed.scheduler.advance(1s);
        bed.plugIn("b", "sdc1", "Beta", uuidB);
        bed.plugIn("c", "sdd1", "Gamma", uuidC);
        QCOMPARE(bed.service.pending.size(), 0); // nothing mounted
        // Alpha came at 5 s, Beta and Gamma at 6 s. Counted from Alpha the report would be out at
        // 6.5 s; the clock now stands at 7.499 s and it is due at 7.5 s.
        bed.scheduler.advance(1499ms);
        QVERIFY(bed.reports.isEmpty()); // 1.5 s after the last, not the first
        bed.scheduler.advance(1ms);
        // One signal per verdict, the blocked drives first, with the names in the order of
        // arrival.
        QCOMPARE(bed.reports, QStringList({"blocked:Gamma", "ask:Alpha,Beta"}));
        bed.scheduler.advance(1min);
        QCOMPARE(bed.reports.size(), 2);
    }

    void mountsByOthersInsideTheWindowAreUndone()
    {
        Bed bed;
        bed.setPolicy(uuidA, MountPolicy::dontAutoMount);
        QVERIFY(bed.manager.start());
        bed.scheduler.advance(5s);
        bed.plugIn("a", "sdb1", "Alpha", uuidA);
        // The desktop's automounter mounts it anyway, 1 s later.
        bed.scheduler.advance(1s);
        // A description with a volumePath stands for a mounted volume.
        auto mounted = FakeDiskService::volume("sdb1", "Alpha", uuidA, "sdb");
        mounted.description->volumePath = QUrl::fromLocalFile("/media/other/Alpha");
        bed.service.change("a", mounted);
        // The mount appears 1 s after arrival, inside the 20 s window, so it is held back and
        // undone.
        QCOMPARE(bed.requests(Request::Kind::unmount), 1);
        bed.scheduler.advance(2s);
        // Refused again, and still reported once.
        QCOMPARE(bed.reports, QStringList({"blocked:Alpha"}));

        // After the window a mount by anyone stands.
        bed.service.answerAll();
        // Now 33 s after arrival, well past the window. The earlier unmount has been answered, so
        // the zero below means that no new one was asked for.
        bed.scheduler.advance(30s);
        bed.service.change("a", mounted);
        QCOMPARE(bed.requests(Request::Kind::unmount), 0);
    }

    void ownMountsPassTheWindow()
    {
        Bed bed;
        bed.setPolicy(uuidA, MountPolicy::dontAutoMount);
        QVERIFY(bed.manager.start());
        bed.scheduler.advance(5s);
        bed.plugIn("a", "sdb1", "Alpha", uuidA);
        bed.scheduler.runPending();
        const Drive alpha = *bed.manager.drive(uuidA.toUpper());
        std::optional<bool> result;
        bed.manager.mount(alpha, [&](const Outcome& outcome) { result = outcome.isDone(); });
        bed.service.answerAll(); // the mount shows up while the request is still marked ours
        // The optional tells a callback that never ran from one that reported failure.
        QCOMPARE(result, std::optional<bool>(true));
        QCOMPARE(bed.requests(Request::Kind::unmount), 0);
        // The mark for our own request must be gone once the request has ended.
        QVERIFY(bed.manager.plugInGuard().allowed().isEmpty());
    }

    void replugStartsANewWindowAndSetupSuppresses()
    {
        Bed bed;
        bed.setPolicy(uuidA, MountPolicy::dontAutoMount);
        QVERIFY(bed.manager.start());
        bed.scheduler.advance(5s);
        bed.plugIn("a", "sdb1", "Alpha", uuidA);
        // 25 s outlasts the first window, so the second report can only come from a new arrival
        // time.
        bed.scheduler.advance(25s);
        bed.service.remove("a");
        bed.plugIn("a", "sdb1", "Alpha", uuidA);
        bed.scheduler.advance(2s);
        QCOMPARE(bed.reports, QStringList({"blocked:Alpha", "blocked:Alpha"}));

        bed.manager.plugInGuard().setSuppressPolicy(true);
        bed.plugIn("b", "sdc1", "Beta", uuidB);
        QCOMPARE(bed.requests(Request::Kind::mount), 1);
        bed.manager.plugInGuard().setSuppressPolicy(false);
    }

    void volumesTheSystemKeepsForRequestsOnly()
    {
        Bed bed;
        bed.setDefault(MountPolicy::ask);
        QVERIFY(bed.manager.start());
        bed.scheduler.advance(5s);
        auto disk = FakeDiskService::volume("sdb1", "NoAuto", uuidA, "sdb");
        // This is the hint that keeps a volume for requests. The default is ask, yet no question
        // is reported, because the policy is not consulted for a kept volume.
        disk.description->autoMount = false;
        bed.service.add("a", disk);
        bed.scheduler.advance(5s);
        QCOMPARE(bed.service.pending.size(), 0);
        QVERIFY(bed.reports.isEmpty());
    }

    void mediaPoliciesApplyOncePerMount()
    {
        Bed bed;
        QTemporaryDir volumes;
        // The fake's mounts land in a real temporary folder, so the renaming can be checked on
        // disk.
        bed.service.mountRoot = volumes.path();
        QVERIFY(QDir(volumes.path()).mkpath("Alpha/Avid MediaFiles"));
        AppConfig config = bed.store.config();
        // The mount policy stays unset so that the drive is mounted by default; the media policy
        // is the one under test.
        config.knownDrives.append(KnownDrive{uuidA.toUpper(), "Alpha", 1, bed.scheduler.now(),
                                             std::nullopt, AvidPolicy::inactive, std::nullopt});
        bed.store.setConfig(config);
        Background background(bed.scheduler);
        MediaSettings media(bed.store, background);
        // Connected before start(), so the first mount already reaches the media settings.
        connect(&bed.manager, &DiskManager::driveMounted, &media, &MediaSettings::applyOnMount);
        connect(&bed.manager, &DiskManager::driveUnmounted, &media, &MediaSettings::forget);
        QVERIFY(bed.manager.start());
        bed.scheduler.advance(5s);
        bed.plugIn("a", "sdb1", "Alpha", uuidA);
        bed.service.answerAll();
        // The rename happens in scheduled work, so it has to run before the folder is checked.
        bed.scheduler.runPending();
        const QString root = volumes.path() + "/Alpha/";
        QVERIFY(QDir(root + "Avid MediaFiles OFF").exists());
        QVERIFY(media.avidStates().contains(uuidA.toUpper()));

        // Switched back by hand: later refreshes of the still-mounted drive leave it be.
        QVERIFY(QDir().rename(root + "Avid MediaFiles OFF", root + "Avid MediaFiles"));
        // This description has no volumePath, so the manager sees an unmount and the media state
        // is dropped. That is what lets the next mount apply the policy again.
        bed.service.change("a", FakeDiskService::volume("sdb1", "Alpha", uuidA, "sdb"));
        bed.scheduler.runPending();
        QVERIFY(!media.avidStates().contains(uuidA.toUpper())); // unmounted: forgotten
        QVERIFY(QDir(root + "Avid MediaFiles").exists());
        auto remounted = FakeDiskService::volume("sdb1", "Alpha", uuidA, "sdb");
        remounted.description->volumePath = QUrl::fromLocalFile(volumes.path() + "/Alpha");
        bed.service.change("a", remounted);
        bed.scheduler.runPending();
        QVERIFY(QDir(root + "Avid MediaFiles OFF").exists()); // a new mount: applied again
        QVERIFY(QDir().rename(root + "Avid MediaFiles OFF", root + "Avid MediaFiles"));
        // The same description with the same path is no new mount, so the name restored by hand
        // must survive.
        bed.service.change("a", remounted);
        bed.scheduler.runPending();
        QVERIFY(QDir(root + "Avid MediaFiles").exists()); // same mount: not again
    }
};

// Runs on QCoreApplication, so no display is needed. The moc include below is required because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMountApproval)
#include "tst_mountapproval.moc"

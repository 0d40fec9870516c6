#include "ActionsBed.h"
#include "actions/SleepGuard.h"
#include "platform/SleepService.h"

#include <QTest>

using namespace std::chrono_literals;

namespace
{
// The machine's sleep as a test plays it: what the guard held and let go of.
class FakeSleep final : public SleepService
{
public:
    int holds = 0;
    int releases = 0;
    std::chrono::milliseconds given{5000};

    void start() override { hold(); }
    void hold() override { ++holds; }
    void release() override { ++releases; }
    std::chrono::milliseconds budget() const override { return given; }

    void sleep() { Q_EMIT sleeping(); }
    void wake() { Q_EMIT woke(); }
};

const QString uuidA = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001");
const QString uuidB = QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002");
const QString uuidC = QStringLiteral("CCCCCCCC-0000-0000-0000-000000000003");

QStringList kinds(const ActionsBed& bed, FakeDiskService::Request::Kind kind)
{
    QStringList disks;
    for (const FakeDiskService::Request& request : bed.service.pending)
        if (request.kind == kind)
            disks.append(request.disk);
    return disks;
}
QStringList unmounts(const ActionsBed& bed)
{
    return kinds(bed, FakeDiskService::Request::Kind::unmount);
}
QStringList mounts(const ActionsBed& bed)
{
    return kinds(bed, FakeDiskService::Request::Kind::mount);
}

// Two mounted drives (A, B), one that is not (C), and a mounted share.
struct Fixture {
    ActionsBed bed;
    FakeSleep sleep;
    SleepGuard guard{sleep, bed.disks, bed.store, bed.scheduler, bed.notifier};
    Drive share;

    Fixture()
    {
        bed.add("sdb1", "Alpha", uuidA, "sdb", true);
        bed.add("sdc1", "Bravo", uuidB, "sdc", true);
        bed.add("sdd1", "Charlie", uuidC, "sdd", false);
        share = bed.addShare("Media", true);
        sleep.start();
        // Past the start: the drive list is the one of the first enumeration.
        bed.scheduler.advance(DiskManager::initialScanWindow);
    }

    // The share after wake: looked for like a share that went away, mounted quietly once its
    // server answers.
    bool shareComesBack()
    {
        if (bed.probes.size() != 1)
            return false;
        bed.probes.takeFirst().done(true);
        bed.settle();
        if (bed.shareService->quietMounts.size() != 1)
            return false;
        bed.shareService->quietMounts.takeFirst()(ShareService::QuietOutcome::mounted);
        bed.settle();
        return true;
    }

    // The bodies of the guard's notifications after wake (the share says it is back on its own).
    QStringList reports() const
    {
        QStringList bodies;
        for (const auto& [title, body] : bed.notifier.posted)
            if (title == QLatin1String("Some volumes need a look after sleep"))
                bodies.append(body);
        return bodies;
    }

    void policy(SleepPolicy policy)
    {
        AppConfig config = bed.store.config();
        config.beforeSleep = policy;
        bed.store.setConfig(config);
    }
};
} // namespace

Q_DECLARE_METATYPE(SleepPolicy)

// Before the machine sleeps the volumes are put away, never by force and never past the
// system's budget; after it wakes exactly what was put away and is still there comes back.
class TestSleepGuard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void toPutAway_data()
    {
        QTest::addColumn<SleepPolicy>("policy");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("drives and shares")
            << SleepPolicy::drivesAndShares << QStringList{"Alpha", "Bravo", "Media"};
        QTest::newRow("shares only") << SleepPolicy::sharesOnly << QStringList{"Media"};
        QTest::newRow("nothing") << SleepPolicy::nothing << QStringList{};
    }
    void toPutAway()
    {
        QFETCH(SleepPolicy, policy);
        Fixture f;
        QStringList names;
        for (const Drive& drive : SleepGuard::toPutAway(f.bed.disks.drives(), policy))
            names.append(drive.name);
        QTEST(names, "names");
    }

    void deadline_data()
    {
        QTest::addColumn<int>("budget");
        QTest::addColumn<int>("deadline");
        QTest::newRow("logind's default") << 5000 << 4500;
        QTest::newRow("a short budget") << 300 << 0;
    }
    void deadline()
    {
        QFETCH(int, budget);
        QTEST(int(SleepGuard::deadline(std::chrono::milliseconds(budget)).count()), "deadline");
    }

    // Sleep goes on once every unmount has answered, not before; after wake the same volumes
    // mount again and the hold is taken anew; nothing to report.
    void putAwayAndBroughtBack()
    {
        Fixture f;
        f.sleep.sleep();
        f.bed.settle();
        QCOMPARE(unmounts(f.bed), (QStringList{"sdb1", "sdc1"}));
        QCOMPARE(f.bed.shareService->unmounts.size(), 1);
        f.bed.answer("sdb1");
        f.bed.answer("sdc1");
        QCOMPARE(f.sleep.releases, 0); // the share has not answered
        f.bed.answerShare();
        QCOMPARE(f.sleep.releases, 1);

        f.sleep.wake();
        f.bed.settle();
        QCOMPARE(f.sleep.holds, 2);
        QCOMPARE(mounts(f.bed).size(), 2);
        QVERIFY(mounts(f.bed).contains("sdb1") && mounts(f.bed).contains("sdc1"));
        f.bed.answer("sdb1");
        f.bed.answer("sdc1");
        QVERIFY(f.shareComesBack());
        // The share says it is back, as any share that returns does; nothing else to report.
        QVERIFY(f.reports().isEmpty());
        QCOMPARE(f.bed.notifier.posted.size(), 1);
        QVERIFY2(f.bed.notifier.posted[0].first.contains("Media"),
                 qPrintable(f.bed.notifier.posted[0].first));
    }

    // A share whose server does not answer yet at wake is looked for again at the next
    // rescan, and mounted when it answers.
    void shareWaitsForItsServer()
    {
        Fixture f;
        f.policy(SleepPolicy::sharesOnly);
        f.sleep.sleep();
        f.bed.settle();
        f.bed.answerShare();
        f.sleep.wake();
        f.bed.settle();
        QCOMPARE(f.bed.probes.size(), 1);
        f.bed.probes.takeFirst().done(false);
        f.bed.settle();
        QVERIFY(f.bed.shareService->quietMounts.isEmpty());
        f.bed.scheduler.advance(std::chrono::seconds(15));
        QVERIFY(f.shareComesBack());
    }

    // A volume in use is asked once more, never forced; still in use, it stays mounted, is not
    // mounted "again", and is named after wake.
    void busyVolumeStaysAndIsNamed()
    {
        Fixture f;
        f.policy(SleepPolicy::drivesAndShares);
        f.sleep.sleep();
        f.bed.settle();
        f.bed.answer("sdb1", ActionsBed::busy());
        f.bed.answer("sdc1");
        f.bed.answerShare();
        QCOMPARE(f.sleep.releases, 0);
        // Asked once more after a moment, not by force; still in use, it stays.
        QVERIFY(f.bed.service.pending.isEmpty());
        f.bed.scheduler.advance(SleepGuard::retryPause);
        QCOMPARE(unmounts(f.bed), QStringList{"sdb1"});
        QCOMPARE(f.bed.service.pending.first().mode, DiskService::UnmountMode::normal);
        f.bed.answer("sdb1", ActionsBed::busy());
        QCOMPARE(f.sleep.releases, 1);
        QVERIFY(f.bed.service.pending.isEmpty());
        QVERIFY(f.bed.alerts.shown.isEmpty()); // and no question: the machine is going to sleep

        f.sleep.wake();
        f.bed.settle();
        QCOMPARE(mounts(f.bed), QStringList{"sdc1"});
        f.bed.answer("sdc1");
        QVERIFY(f.shareComesBack());
        QCOMPARE(f.reports().size(), 1);
        QVERIFY2(f.reports()[0].contains("Alpha"), qPrintable(f.reports()[0]));
    }

    // A volume in use for a moment goes on the second asking.
    void busyForAMoment()
    {
        Fixture f;
        f.policy(SleepPolicy::drivesAndShares);
        f.sleep.sleep();
        f.bed.settle();
        f.bed.answer("sdb1", ActionsBed::busy());
        f.bed.answer("sdc1");
        f.bed.answerShare();
        f.bed.scheduler.advance(SleepGuard::retryPause);
        f.bed.answer("sdb1");
        QCOMPARE(f.sleep.releases, 1);
        f.sleep.wake();
        f.bed.settle();
        QVERIFY(mounts(f.bed).contains("sdb1"));
    }

    // A volume that never answers does not hold the machine awake: sleep is let go half a second
    // before the budget runs out, and not earlier.
    void deadlineLetsSleepGo()
    {
        Fixture f;
        f.policy(SleepPolicy::sharesOnly);
        f.sleep.given = 2000ms;
        f.sleep.sleep();
        f.bed.settle();
        f.bed.scheduler.advance(1499ms);
        QCOMPARE(f.sleep.releases, 0);
        f.bed.scheduler.advance(1ms);
        QCOMPARE(f.sleep.releases, 1);
        // The late answer changes nothing any more.
        f.bed.answerShare();
        QCOMPARE(f.sleep.releases, 1);
    }

    // Nothing to put away: sleep goes on at once.
    void nothingToDo()
    {
        Fixture f;
        f.policy(SleepPolicy::nothing);
        f.sleep.sleep();
        f.bed.settle();
        QCOMPARE(f.sleep.releases, 1);
        QVERIFY(f.bed.service.pending.isEmpty());
    }

    // A sleep announced right after start, before the first drive list: the drives mounted then
    // are put away once the list is there, within the budget (which may end first).
    void sleepDuringStart_data()
    {
        QTest::addColumn<bool>("enumerated"); // else the list comes at the start window's bound
        QTest::addColumn<int>("budget");
        QTest::addColumn<QStringList>("putAway");
        QTest::newRow("the first enumeration answers")
            << true << 5000 << QStringList{"sdb1", "sdc1"};
        QTest::newRow("the bound of the start window")
            << false << 5000 << QStringList{"sdb1", "sdc1"};
        QTest::newRow("the budget ends first") << false << 2000 << QStringList{};
    }
    void sleepDuringStart()
    {
        QFETCH(bool, enumerated);
        QFETCH(int, budget);
        ActionsBed bed;
        FakeSleep sleep;
        sleep.given = std::chrono::milliseconds(budget);
        SleepGuard guard{sleep, bed.disks, bed.store, bed.scheduler, bed.notifier};
        sleep.start();
        const auto mounted = [&](const QString& bsdName, const QString& name, const QString& uuid) {
            FakeDiskService::Disk disk = FakeDiskService::volume(bsdName, name, uuid, "sdb");
            disk.description->volumePath = QUrl::fromLocalFile("/media/test/" + name);
            bed.service.add(bsdName, disk);
        };
        bed.service.add("sdb", FakeDiskService::volume("sdb", {}, {}));
        mounted("sdb1", "Alpha", uuidA);
        mounted("sdc1", "Bravo", uuidB);
        sleep.sleep(); // before the list was built
        bed.settle();
        QCOMPARE(sleep.releases, 0);
        QVERIFY(bed.service.pending.isEmpty());
        if (enumerated) {
            bed.service.enumerate();
            bed.settle();
        } else {
            bed.scheduler.advance(DiskManager::initialScanWindow);
        }
        QFETCH(QStringList, putAway);
        QCOMPARE(unmounts(bed), putAway);
        if (putAway.isEmpty()) {
            QCOMPARE(sleep.releases, 1); // let go at the budget's deadline, before the list
            return;
        }
        QCOMPARE(sleep.releases, 0);
        bed.answer("sdb1");
        bed.answer("sdc1");
        QCOMPARE(sleep.releases, 1);
    }

    // A drive unplugged during sleep is not looked for; one the user unmounted before sleep
    // (Charlie) stays unmounted; a failed mount after wake is named.
    void unpluggedAndFailed()
    {
        Fixture f;
        f.policy(SleepPolicy::drivesAndShares);
        f.sleep.sleep();
        f.bed.settle();
        f.bed.answer("sdb1");
        f.bed.answer("sdc1");
        f.bed.answerShare();
        f.bed.unplug("sdc");

        f.sleep.wake();
        f.bed.settle();
        QCOMPARE(mounts(f.bed), QStringList{"sdb1"});
        f.bed.answer("sdb1", DiskError{DiskError::Kind::other,
                                       QStringLiteral("org.freedesktop.UDisks2.Error.Failed"),
                                       QStringLiteral("I/O error")});
        QVERIFY(f.shareComesBack());
        QCOMPARE(f.reports(), QStringList{"Not mounted again: Alpha"});
    }
};

QTEST_GUILESS_MAIN(TestSleepGuard)
#include "tst_sleepguard.moc"

/*
 * Attaches loop drives to a running engine and checks what follows through the recorded alerts and
 * notifications and the drives' mount state. One case answers the plug-in question and expects the
 * mount; the other turns two overlapping projects on and off and reads their states. Both share
 * one bed and one engine, made once and kept, so drives from an earlier case stay attached and
 * volumes are looked up by name. Since changes arrive asynchronously, the cases wait for a state
 * before they assert on it.
 */
#include "LiveDrives.h"
#include "TestBed.h"

#include <QTest>

// The plug-in question and projects on and off, against a real UDisks2 with loop drives.
class TestUDisksProjects : public QObject
{
    Q_OBJECT

    TestBed* bed = nullptr;
    LiveDrives* live = nullptr;

    using Posted = std::pair<QString, QString>;

    static Project project(const QString& name, const QList<Drive>& drives)
    {
        Project p;
        p.name = name;
        for (const Drive& drive : drives)
            p.driveIDs.append(drive.id);
        return p;
    }

private Q_SLOTS:
    void initTestCase()
    {
        BERTHLINE_START_TESTBED(bed);

        live = new LiveDrives;
        // Drives present during the initial scan are not treated as newly plugged in, so the cases
        // add theirs only after it.
        QVERIFY(live->startPastInitialScan());
    }

    void cleanupTestCase()
    {
        // Reverse order of creation: the engine goes while the bed it talks to is still there.
        delete live;
        delete bed;
    }

    // Qt Test runs this after each case. It empties the records only; the policy, the stored
    // projects and the attached drives carry over.
    void cleanup()
    {
        live->alerts.shown.clear();
        live->alerts.answers.clear();
        live->notifier.posted.clear();
    }

    void askedDriveIsMountedOnTheAnswer()
    {
        live->setDefaultPolicy(MountPolicy::ask);
        // "Mount" only when the question is about our volume alone: volumes of anything else
        // using the same daemons are never mounted by this test.
        live->alerts.whileShown = [this](const FakeAlerts::Shown& shown) {
            // The answer is a button index: 0 is "Mount", 1 is "Keep Unmounted".
            live->alerts.answers = {shown.title == QStringLiteral("\"Asked\" was connected") ? 0
                                                                                             : 1};
        };
        QVERIFY(!bed->addDisk({"ext4:Asked:16"}).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(live->alerts.shown.size(), 1, 10000);
        live->alerts.whileShown = nullptr;
        QCOMPARE(live->alerts.shown.first().title, QStringLiteral("\"Asked\" was connected"));
        QCOMPARE(live->alerts.shown.first().info, QStringLiteral("Mount it now?"));
        QCOMPARE(live->alerts.shown.first().buttonTitles(),
                 QStringList({"Mount", "Keep Unmounted"}));
        // Held back by the policy, mounted by the answer.
        QTRY_VERIFY_WITH_TIMEOUT(live->mounted("Asked"), 10000);
        QCOMPARE(live->named("Asked")->mountURL->toLocalFile(),
                 QStringLiteral("/media/root/Asked"));
        // The volume can show as mounted before the action has ended, so the checks for a late
        // alert or notification wait for that.
        QTRY_VERIFY_WITH_TIMEOUT(live->actions.inFlight().isEmpty(), 5000);
        QCOMPARE(live->alerts.shown.size(), 1); // no failure to report
        QVERIFY(live->notifier.posted.isEmpty());
    }

    // Two projects share one volume: turning one off keeps it mounted for the other.
    void sharedDriveStaysMountedForTheOtherProject()
    {
        live->setDefaultPolicy(MountPolicy::dontAutoMount);
        QVERIFY(!bed->addDisk({"ext4:Solo:16", "ext4:Shared:16", "ext4:Other:16"}).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(
            live->named("Solo") && live->named("Shared") && live->named("Other"), 10000);
        // Held back and announced together.
        QTRY_COMPARE_WITH_TIMEOUT(live->notifier.posted.size(), 1, 10000);
        // The count in the title is left open and the names are looked up one by one, because
        // other volumes may be announced along with these three.
        QVERIFY(live->notifier.posted.first().first.endsWith(" volumes connected, not mounted"));
        const QStringList announced =
            live->notifier.posted.first().second.section(u'\n', 0, 0).split(", ");
        for (const char* name : {"Solo", "Shared", "Other"})
            QVERIFY2(announced.contains(name), name);
        QVERIFY(!live->mounted("Solo") && !live->mounted("Shared") && !live->mounted("Other"));
        live->notifier.posted.clear();

        const Project cut = project("Cut", {*live->named("Solo"), *live->named("Shared")});
        const Project grade = project("Grade", {*live->named("Shared"), *live->named("Other")});
        AppConfig c = live->store.config();
        c.projects = {cut, grade};
        // The calls below are handed one project each; the stored list is what holds both.
        live->store.setConfig(c);

        live->projects.turnOn(cut);
        QTRY_VERIFY_WITH_TIMEOUT(live->mounted("Solo") && live->mounted("Shared"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(live->notifier.posted.size(), 1, 5000);
        QCOMPARE(live->notifier.posted.first().first, QStringLiteral("Cut is on"));
        QCOMPARE(live->projects.state(cut), ProjectState::allMounted);
        // Of Grade's two volumes only Shared is mounted, by way of Cut.
        QCOMPARE(live->projects.state(grade), ProjectState::partlyMounted);

        live->projects.toggle(grade); // partly mounted: turned on
        QTRY_VERIFY_WITH_TIMEOUT(live->mounted("Other"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(live->notifier.posted.size(), 2, 5000);
        // Shared was already mounted, so Other alone is reported.
        QCOMPARE(live->notifier.posted.last(), Posted("Grade is on", "Mounted Other"));

        live->projects.toggle(cut); // all mounted: turned off
        QTRY_VERIFY_WITH_TIMEOUT(!live->mounted("Solo"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(live->notifier.posted.size(), 3, 5000);
        QCOMPARE(live->notifier.posted.last(),
                 Posted("Cut is off", "Unmounted Solo\nKept: Shared \u2014 also used by Grade"));
        QVERIFY(live->mounted("Shared"));
        QVERIFY(live->mounted("Other"));
        QVERIFY(live->alerts.shown.isEmpty());
        // Cut has lost Solo but still counts Shared, one of two; Grade has both of its volumes.
        QCOMPARE(live->projects.state(cut), ProjectState::partlyMounted);
        QCOMPARE(live->projects.state(grade), ProjectState::allMounted);
    }
};

QTEST_GUILESS_MAIN(TestUDisksProjects)
#include "tst_udisks_projects.moc"

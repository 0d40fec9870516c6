#include "FakeAlerts.h"
#include "FakeNotifier.h"
#include "FakeWorkspace.h"
#include "TestBed.h"
#include "actions/DriveActions.h"
#include "config/ConfigStore.h"
#include "disks/DiskManager.h"
#include "disks/UDisks2Service.h"
#include "media/MediaSettings.h"
#include "platform/SystemScheduler.h"

#include <QTemporaryDir>
#include <QTest>

// The plug-in question and projects on and off, against a real UDisks2 with loop drives.
class TestUDisksProjects : public QObject
{
    Q_OBJECT

    TestBed* bed = nullptr;
    QTemporaryDir config;
    SystemScheduler scheduler;
    ConfigStore* store = nullptr;
    UDisks2Service* service = nullptr;
    DiskManager* manager = nullptr;
    MediaSettings* media = nullptr;
    FakeAlerts alerts;
    FakeNotifier notifier;
    FakeWorkspace workspace;
    DriveActions* actions = nullptr;

    std::optional<Drive> named(const QString& name) const
    {
        for (const Drive& drive : manager->drives())
            if (drive.name == name)
                return drive;
        return std::nullopt;
    }

    bool mounted(const QString& name) const
    {
        const std::optional<Drive> drive = named(name);
        return drive && drive->isMounted();
    }

    void setDefault(MountPolicy policy)
    {
        AppConfig c = store->config();
        c.defaultPolicy = policy;
        store->setConfig(c);
    }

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
        if (const QString reason = TestBed::skipReason(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        bed = new TestBed;
        QVERIFY(bed->up());

        store = new ConfigStore(config.path(), scheduler);
        service = new UDisks2Service;
        manager = new DiskManager(*service, scheduler);
        media = new MediaSettings(*store);
        manager->setMediaSettings(media);
        actions =
            new DriveActions(*manager, *store, scheduler, alerts, notifier, workspace, *media);
        // As the application wires them.
        connect(manager, &DiskManager::notifyBlocked, actions, &DriveActions::notifyBlocked);
        connect(manager, &DiskManager::askToMount, actions, &DriveActions::askToMount);
        QVERIFY(manager->start(*store));
        // Past the initial scan: from now on new volumes are plug-ins.
        QTest::qWait(int(DiskManager::initialScanWindow.count()) + 200);
        QVERIFY(manager->initialScanDone());
    }

    void cleanupTestCase()
    {
        delete actions;
        delete manager;
        delete media;
        delete service;
        delete store;
        delete bed;
    }

    void cleanup()
    {
        alerts.shown.clear();
        alerts.answers.clear();
        notifier.posted.clear();
    }

    void askedDriveIsMountedOnTheAnswer()
    {
        setDefault(MountPolicy::ask);
        // "Mount" only when the question is about our volume alone: volumes of anything else
        // using the same daemons are never mounted by this test.
        alerts.whileShown = [this](const FakeAlerts::Shown& shown) {
            alerts.answers = {shown.title == QStringLiteral("\"Asked\" was connected") ? 0 : 1};
        };
        QVERIFY(!bed->addDisk({"ext4:Asked:16"}).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(alerts.shown.size(), 1, 10000);
        alerts.whileShown = nullptr;
        QCOMPARE(alerts.shown.first().title, QStringLiteral("\"Asked\" was connected"));
        QCOMPARE(alerts.shown.first().info, QStringLiteral("Mount it now?"));
        QCOMPARE(alerts.shown.first().buttonTitles(), QStringList({"Mount", "Keep Unmounted"}));
        // Held back by the policy, mounted by the answer.
        QTRY_VERIFY_WITH_TIMEOUT(mounted("Asked"), 10000);
        QCOMPARE(named("Asked")->mountURL->toLocalFile(), QStringLiteral("/media/root/Asked"));
        QTRY_VERIFY_WITH_TIMEOUT(actions->inFlight().isEmpty(), 5000);
        QCOMPARE(alerts.shown.size(), 1); // no failure to report
        QVERIFY(notifier.posted.isEmpty());
    }

    // Two projects share one volume: turning one off keeps it mounted for the other.
    void sharedDriveStaysMountedForTheOtherProject()
    {
        setDefault(MountPolicy::dontAutoMount);
        QVERIFY(!bed->addDisk({"ext4:Solo:16", "ext4:Shared:16", "ext4:Other:16"}).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(named("Solo") && named("Shared") && named("Other"), 10000);
        // Held back and announced together.
        QTRY_COMPARE_WITH_TIMEOUT(notifier.posted.size(), 1, 10000);
        QVERIFY(notifier.posted.first().first.endsWith(" volumes connected, not mounted"));
        const QStringList announced =
            notifier.posted.first().second.section(u'\n', 0, 0).split(", ");
        for (const char* name : {"Solo", "Shared", "Other"})
            QVERIFY2(announced.contains(name), name);
        QVERIFY(!mounted("Solo") && !mounted("Shared") && !mounted("Other"));
        notifier.posted.clear();

        const Project cut = project("Cut", {*named("Solo"), *named("Shared")});
        const Project grade = project("Grade", {*named("Shared"), *named("Other")});
        AppConfig c = store->config();
        c.projects = {cut, grade};
        store->setConfig(c);

        actions->turnOn(cut);
        QTRY_VERIFY_WITH_TIMEOUT(mounted("Solo") && mounted("Shared"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(notifier.posted.size(), 1, 5000);
        QCOMPARE(notifier.posted.first().first, QStringLiteral("Cut is on"));
        QCOMPARE(actions->state(cut), ProjectState::allMounted);
        QCOMPARE(actions->state(grade), ProjectState::partlyMounted);

        actions->toggle(grade); // partly mounted: turned on
        QTRY_VERIFY_WITH_TIMEOUT(mounted("Other"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(notifier.posted.size(), 2, 5000);
        QCOMPARE(notifier.posted.last(), Posted("Grade is on", "Mounted Other"));

        actions->toggle(cut); // all mounted: turned off
        QTRY_VERIFY_WITH_TIMEOUT(!mounted("Solo"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(notifier.posted.size(), 3, 5000);
        QCOMPARE(notifier.posted.last(),
                 Posted("Cut is off", "Unmounted Solo\nKept: Shared \u2014 also used by Grade"));
        QVERIFY(mounted("Shared"));
        QVERIFY(mounted("Other"));
        QVERIFY(alerts.shown.isEmpty());
        QCOMPARE(actions->state(cut), ProjectState::partlyMounted);
        QCOMPARE(actions->state(grade), ProjectState::allMounted);
    }
};

QTEST_GUILESS_MAIN(TestUDisksProjects)
#include "tst_udisks_projects.moc"

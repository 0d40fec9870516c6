#include "LiveDrives.h"
#include "TestBed.h"

#include <QTest>

Q_DECLARE_METATYPE(MountPolicy)

// Berthline as the automounter, against a real UDisks2 with loop drives.
class TestUDisksAutomount : public QObject
{
    Q_OBJECT

    TestBed* bed = nullptr;
    LiveDrives* live = nullptr;
    QList<QList<Drive>> blocked;
    QList<QList<Drive>> asked;

private Q_SLOTS:
    void initTestCase()
    {
        BERTHLINE_START_TESTBED(bed);
        const QString early = bed->addDisk({"ext4:Early:16"});
        QVERIFY(!early.isEmpty());

        live = new LiveDrives;
        live->setDefaultPolicy(MountPolicy::dontAutoMount); // would hold back anything new
        connect(&live->manager, &DiskManager::notifyBlocked, this,
                [this](const QList<Drive>& d) { blocked.append(d); });
        connect(&live->manager, &DiskManager::askToMount, this,
                [this](const QList<Drive>& d) { asked.append(d); });
        QVERIFY(live->startPastInitialScan());
        QTRY_VERIFY_WITH_TIMEOUT(live->named("Early").has_value(), 5000);
    }

    void cleanupTestCase()
    {
        delete live;
        delete bed;
    }

    void presentAtStartIsLeftAlone()
    {
        QVERIFY(!live->named("Early")->isMounted());
        QVERIFY(blocked.isEmpty());
    }

    void heldBackDriveStaysUnmountedAndIsReportedOnce()
    {
        live->setDefaultPolicy(MountPolicy::dontAutoMount);
        QVERIFY(!bed->addDisk({"ext4:Held:16"}).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(blocked.size(), 1, 5000);
        QCOMPARE(blocked.first().size(), 1);
        QCOMPARE(blocked.first().first().name, QStringLiteral("Held"));
        QVERIFY(!live->named("Held")->isMounted());

        // Another automounter mounts it inside the window: undone at once.
        const QString device = live->named("Held")->bsdName;
        QVERIFY(!bed->run("mount", {device}).isNull());
        QTRY_VERIFY_WITH_TIMEOUT(live->named("Held") && !live->named("Held")->isMounted(), 5000);
        QTest::qWait(200);
        QVERIFY(!live->named("Held")->isMounted());

        // A mount Berthline itself is asked for goes through.
        std::optional<bool> ok;
        live->manager.mount(*live->named("Held"),
                            [&](const Outcome& outcome) { ok = outcome.isDone(); });
        QTRY_VERIFY_WITH_TIMEOUT(ok.has_value(), 10000);
        QVERIFY(*ok);
        QTRY_VERIFY_WITH_TIMEOUT(live->named("Held")->isMounted(), 5000);
        QTest::qWait(300);
        QVERIFY(live->named("Held")->isMounted());
    }

    void askedDriveWaitsForTheAnswer()
    {
        live->setDefaultPolicy(MountPolicy::ask);
        QVERIFY(!bed->addDisk({"ext4:Asked:16"}).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 5000);
        QCOMPARE(asked.first().first().name, QStringLiteral("Asked"));
        QVERIFY(!live->named("Asked")->isMounted());
    }

    void defaultPolicyMountsThroughBerthline()
    {
        live->setDefaultPolicy(MountPolicy::mountNormally);
        QVERIFY(!bed->addDisk({"ext4:Fresh:16"}).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(live->named("Fresh") && live->named("Fresh")->isMounted(), 10000);
        QCOMPARE(live->named("Fresh")->mountURL->toLocalFile(),
                 QStringLiteral("/media/root/Fresh"));
    }

    // Another start of the program, whose policy mounts: the volume that was present (and left
    // alone by the first) is mounted at this start; after udisksd restarts, a volume the user
    // unmounted meanwhile stays unmounted.
    void presentVolumesAreMountedAtStartOnly()
    {
        QVERIFY(!live->named("Early")->isMounted());
        LiveDrives second;
        second.setDefaultPolicy(MountPolicy::mountNormally);
        QVERIFY(second.engine.start());
        QTRY_VERIFY_WITH_TIMEOUT(second.mounted("Early"), 10000);
        QVERIFY(second.alerts.shown.isEmpty());
        QVERIFY(second.notifier.posted.isEmpty());

        QVERIFY(!bed->run("unmount", {second.named("Early")->bsdName}).isNull());
        QTRY_VERIFY_WITH_TIMEOUT(!second.mounted("Early"), 5000);
        QVERIFY(!bed->run("stop-udisks").isNull());
        QTRY_VERIFY_WITH_TIMEOUT(!second.named("Early"), 10000);
        QVERIFY(!bed->run("start-udisks").isNull());
        QTRY_VERIFY_WITH_TIMEOUT(second.named("Early").has_value(), 10000);
        QTest::qWait(1000); // time enough for a mount request to be made and answered
        QVERIFY(!second.mounted("Early"));
    }

    // A drive attached in the first seconds after the start (a session starting while its USB
    // disks still spin up) is a plug-in once UDisks2 has answered: mounted or held back by its
    // policy, never left in between.
    void drivesAttachedJustAfterTheStart_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<MountPolicy>("policy");
        for (const int delay : {300, 1000, 2000}) {
            QTest::addRow("%d ms, mount normally", delay) << delay << MountPolicy::mountNormally;
            QTest::addRow("%d ms, don't auto-mount", delay) << delay << MountPolicy::dontAutoMount;
        }
    }

    void drivesAttachedJustAfterTheStart()
    {
        QFETCH(int, delayMs);
        QFETCH(MountPolicy, policy);
        // One automounter at a time: the first engine would undo what this one mounts.
        delete live;
        live = nullptr;

        static int attached = 0;
        const QString label = QStringLiteral("Late%1").arg(++attached);
        LiveDrives starting;
        starting.setDefaultPolicy(policy);
        QList<QList<Drive>> heldBack;
        connect(&starting.manager, &DiskManager::notifyBlocked, this,
                [&heldBack](const QList<Drive>& d) { heldBack.append(d); });
        QVERIFY(starting.engine.start());
        QTest::qWait(delayMs);
        QVERIFY(!bed->addDisk({"ext4:" + label + ":16"}).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(starting.named(label).has_value(), 10000);
        if (policy == MountPolicy::mountNormally) {
            QTRY_VERIFY_WITH_TIMEOUT(starting.mounted(label), 10000);
            QVERIFY(heldBack.isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(heldBack.size(), 1, 10000);
            QCOMPARE(heldBack.first().first().name, label);
            // Past the initial scan's bound and another flush: still once, still unmounted.
            QTest::qWait(int((DiskManager::initialScanWindow + DiskManager::flushDelay).count()));
            QCOMPARE(heldBack.size(), 1);
            QVERIFY(!starting.mounted(label));
        }
    }
};

QTEST_GUILESS_MAIN(TestUDisksAutomount)
#include "tst_udisks_automount.moc"

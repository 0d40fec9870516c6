#include "TestBed.h"
#include "config/ConfigStore.h"
#include "disks/DiskManager.h"
#include "disks/UDisks2Service.h"
#include "platform/SystemScheduler.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Berthline as the automounter, against a real UDisks2 with loop drives.
class TestUDisksAutomount : public QObject
{
    Q_OBJECT

    TestBed* bed = nullptr;
    QTemporaryDir config;
    SystemScheduler scheduler;
    ConfigStore* store = nullptr;
    UDisks2Service* service = nullptr;
    DiskManager* manager = nullptr;
    QList<QList<Drive>> blocked;
    QList<QList<Drive>> asked;

    std::optional<Drive> named(const QString& name) const
    {
        for (const Drive& drive : manager->drives())
            if (drive.name == name)
                return drive;
        return std::nullopt;
    }

    void setDefault(MountPolicy policy)
    {
        AppConfig c = store->config();
        c.defaultPolicy = policy;
        store->setConfig(c);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString reason = TestBed::skipReason(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        bed = new TestBed;
        QVERIFY(bed->up());
        const QString early = bed->addDisk({"ext4:Early:16"});
        QVERIFY(!early.isEmpty());

        store = new ConfigStore(config.path(), scheduler);
        setDefault(MountPolicy::dontAutoMount); // would hold back anything new
        service = new UDisks2Service;
        manager = new DiskManager(*service, scheduler);
        connect(manager, &DiskManager::notifyBlocked, this,
                [this](const QList<Drive>& d) { blocked.append(d); });
        connect(manager, &DiskManager::askToMount, this,
                [this](const QList<Drive>& d) { asked.append(d); });
        QVERIFY(manager->start(*store));
        QTRY_VERIFY_WITH_TIMEOUT(named("Early").has_value(), 5000);
        // Past the initial scan: from now on new volumes are plug-ins.
        QTest::qWait(int(DiskManager::initialScanWindow.count()) + 200);
        QVERIFY(manager->initialScanDone());
    }

    void cleanupTestCase()
    {
        delete manager;
        delete service;
        delete store;
        delete bed;
    }

    void presentAtStartIsLeftAlone()
    {
        QVERIFY(!named("Early")->isMounted());
        QVERIFY(blocked.isEmpty());
    }

    void heldBackDriveStaysUnmountedAndIsReportedOnce()
    {
        setDefault(MountPolicy::dontAutoMount);
        QVERIFY(!bed->addDisk({"ext4:Held:16"}).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(blocked.size(), 1, 5000);
        QCOMPARE(blocked.first().size(), 1);
        QCOMPARE(blocked.first().first().name, QStringLiteral("Held"));
        QVERIFY(!named("Held")->isMounted());

        // Another automounter mounts it inside the window: undone at once.
        const QString device = named("Held")->bsdName;
        QVERIFY(!bed->run("mount", {device}).isNull());
        QTRY_VERIFY_WITH_TIMEOUT(named("Held") && !named("Held")->isMounted(), 5000);
        QTest::qWait(200);
        QVERIFY(!named("Held")->isMounted());

        // A mount Berthline itself is asked for goes through.
        std::optional<bool> ok;
        manager->mount(*named("Held"), [&](bool success, std::optional<QString>) { ok = success; });
        QTRY_VERIFY_WITH_TIMEOUT(ok.has_value(), 10000);
        QVERIFY(*ok);
        QTRY_VERIFY_WITH_TIMEOUT(named("Held")->isMounted(), 5000);
        QTest::qWait(300);
        QVERIFY(named("Held")->isMounted());
    }

    void askedDriveWaitsForTheAnswer()
    {
        setDefault(MountPolicy::ask);
        QVERIFY(!bed->addDisk({"ext4:Asked:16"}).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 5000);
        QCOMPARE(asked.first().first().name, QStringLiteral("Asked"));
        QVERIFY(!named("Asked")->isMounted());
    }

    void defaultPolicyMountsThroughBerthline()
    {
        setDefault(MountPolicy::mountNormally);
        QVERIFY(!bed->addDisk({"ext4:Fresh:16"}).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(named("Fresh") && named("Fresh")->isMounted(), 10000);
        QCOMPARE(named("Fresh")->mountURL->toLocalFile(), QStringLiteral("/media/root/Fresh"));
    }
};

QTEST_GUILESS_MAIN(TestUDisksAutomount)
#include "tst_udisks_automount.moc"

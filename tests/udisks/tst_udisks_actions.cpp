#include "FakeAlerts.h"
#include "FakeNotifier.h"
#include "TestBed.h"
#include "actions/DriveActions.h"
#include "config/ConfigStore.h"
#include "disks/DiskManager.h"
#include "disks/UDisks2Service.h"
#include "media/MediaSettings.h"
#include "platform/SystemScheduler.h"
#include "platform/SystemWorkspace.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Mount, unmount, the forced-unmount offer and the eject of a whole disk through the drive
// actions, against a real UDisks2 with loop drives.
class TestUDisksActions : public QObject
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
    SystemWorkspace workspace;
    DriveActions* actions = nullptr;

    std::optional<Drive> named(const QString& name) const
    {
        for (const Drive& drive : manager->drives())
            if (drive.name == name)
                return drive;
        return std::nullopt;
    }

    QList<Drive> mountBatch(const QList<Drive>& drives)
    {
        std::optional<QList<Drive>> done;
        const qsizetype alertsBefore = alerts.shown.size();
        actions->mountBatch(drives, [&](const QList<Drive>& d) { done = d; });
        if (!QTest::qWaitFor([&] { return done.has_value(); }, 20000))
            return {};
        for (const auto& shown : alerts.shown.mid(alertsBefore))
            qWarning("alert: %s: %s", qPrintable(shown.title), qPrintable(shown.info));
        return *done;
    }

    std::optional<QList<Drive>> unmountBatch(const QList<Drive>& drives)
    {
        std::optional<QList<Drive>> done;
        actions->unmountBatch(drives, [&](const QList<Drive>& d) { done = d; });
        (void)QTest::qWaitFor([&] { return done.has_value(); }, 30000);
        return done;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString reason = TestBed::skipReason(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        bed = new TestBed;
        QVERIFY(bed->up());
        QVERIFY(!bed->addDisk({"ext4:Busy:16"}).isEmpty());
        QVERIFY(!bed->addDisk({"ext4:Twin1:16", "ext4:Twin2:16"}).isEmpty());

        store = new ConfigStore(config.path(), scheduler);
        service = new UDisks2Service;
        manager = new DiskManager(*service, scheduler);
        media = new MediaSettings(*store);
        manager->setMediaSettings(media);
        actions =
            new DriveActions(*manager, *store, scheduler, alerts, notifier, workspace, *media);
        QVERIFY(manager->start(*store));
        QTRY_VERIFY_WITH_TIMEOUT(named("Busy") && named("Twin1") && named("Twin2"), 5000);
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

    void mountAndUnmount()
    {
        const QList<Drive> mounted = mountBatch({*named("Busy")});
        QCOMPARE(mounted.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(named("Busy")->isMounted(), 5000);
        QCOMPARE(named("Busy")->mountURL->toLocalFile(), QStringLiteral("/media/root/Busy"));
        QVERIFY(alerts.shown.isEmpty());

        const auto unmounted = unmountBatch({*named("Busy")});
        QVERIFY(unmounted.has_value());
        QCOMPARE(unmounted->size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!named("Busy")->isMounted(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(actions->inFlight().isEmpty(), 2000);
    }

    void busyVolumeNamesItsHolderThenForceFrees()
    {
        QCOMPARE(mountBatch({*named("Busy")}).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(named("Busy")->isMounted(), 5000);
        // A program whose working folder is on the volume keeps it busy.
        QProcess holder;
        holder.setWorkingDirectory(named("Busy")->mountURL->toLocalFile());
        holder.start(QStringLiteral("/bin/sleep"), {QStringLiteral("120")});
        QVERIFY(holder.waitForStarted());

        alerts.shown.clear();
        alerts.answers = {1}; // Cancel
        auto unmounted = unmountBatch({*named("Busy")});
        QVERIFY(unmounted.has_value());
        QVERIFY(unmounted->isEmpty());
        QCOMPARE(alerts.shown.size(), 1);
        QCOMPARE(alerts.shown.first().title, QStringLiteral("Couldn't unmount Busy"));
        QVERIFY2(alerts.shown.first().info.startsWith(
                     QStringLiteral("\u2022 Busy \u2014 in use by sleep")),
                 qPrintable(alerts.shown.first().info));
        QCOMPARE(alerts.shown.first().buttonTitles(),
                 QStringList({QStringLiteral("Force Unmount"), QStringLiteral("Cancel")}));
        QVERIFY(named("Busy")->isMounted());

        alerts.shown.clear();
        alerts.answers = {0}; // Force Unmount
        unmounted = unmountBatch({*named("Busy")});
        QVERIFY(unmounted.has_value());
        QCOMPARE(unmounted->size(), 1);
        QCOMPARE(alerts.shown.size(), 1); // the offer, and no "Force unmount failed"
        QTRY_VERIFY_WITH_TIMEOUT(!named("Busy")->isMounted(), 5000);
        holder.kill();
        holder.waitForFinished();
    }

    void ejectWholeDiskWithTwoVolumes()
    {
        QCOMPARE(mountBatch({*named("Twin1"), *named("Twin2")}).size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(named("Twin1")->isMounted() && named("Twin2")->isMounted(), 5000);
        const QString disk = *named("Twin1")->physicalDisk;
        QCOMPARE(named("Twin2")->physicalDisk, std::optional<QString>(disk));

        alerts.shown.clear();
        alerts.answers = {0}; // Eject
        notifier.posted.clear();
        actions->eject(*named("Twin1"));
        QCOMPARE(alerts.shown.size(), 1);
        QCOMPARE(alerts.shown.first().title, QStringLiteral("Eject Twin1?"));
        QTRY_VERIFY_WITH_TIMEOUT(!notifier.posted.isEmpty(), 20000);
        QCOMPARE(notifier.posted.first().first, QStringLiteral("Safe to unplug"));
        // Named in the order the unmounts finished, which the two parallel requests decide.
        QStringList names = notifier.posted.first().second.split(QStringLiteral(", "));
        names.sort();
        QCOMPARE(names, QStringList({"Twin1", "Twin2"}));
        QTRY_VERIFY_WITH_TIMEOUT(!named("Twin1") && !named("Twin2"), 10000);
        QVERIFY(!manager->disks().contains(disk));
        QTRY_VERIFY_WITH_TIMEOUT(actions->inFlight().isEmpty(), 2000);
    }
};

QTEST_GUILESS_MAIN(TestUDisksActions)
#include "tst_udisks_actions.moc"

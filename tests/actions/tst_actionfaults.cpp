#include "ActionsBed.h"

#include <QTest>

namespace
{
const QString uuidA = QStringLiteral("0b9c5a3e-1111-4a2b-9c3d-aaaaaaaaaaaa");
const QString uuidB = QStringLiteral("0b9c5a3e-2222-4a2b-9c3d-bbbbbbbbbbbb");

QStringList requested(const ActionsBed& bed)
{
    QStringList found;
    for (const FakeDiskService::Request& request : bed.service.pending)
        found.append(
            (request.kind == FakeDiskService::Request::Kind::mount ? QStringLiteral("mount ")
             : request.mode == DiskService::UnmountMode::force     ? QStringLiteral("force ")
                                                                   : QStringLiteral("unmount ")) +
            request.disk);
    return found;
}

enum class Press { mountAll, unmountAll, toggle, turnOn, turnOff };

Project project(const QString& name, const QStringList& ids)
{
    Project p;
    p.name = name;
    p.driveIDs = ids;
    return p;
}
} // namespace

Q_DECLARE_METATYPE(Press)

// Commands given again, or against each other, before the disk service has answered the first
// (the service is asked once per drive, and every command still hears how it went), and drives
// or the service itself going away meanwhile.
class TestActionFaults : public QObject
{
    Q_OBJECT

    static void press(ActionsBed& bed, Press what, const Project& cut)
    {
        switch (what) {
        case Press::mountAll:
            return bed.actions.mountAll();
        case Press::unmountAll:
            return bed.actions.unmountAll();
        case Press::toggle:
            return bed.projects.toggle(cut);
        case Press::turnOn:
            return bed.projects.turnOn(cut);
        case Press::turnOff:
            return bed.projects.turnOff(cut);
        }
    }

private Q_SLOTS:
    void secondPressJoinsTheFirst_data()
    {
        QTest::addColumn<bool>("mounted");
        QTest::addColumn<Press>("first");
        QTest::addColumn<Press>("second");
        QTest::addColumn<bool>("settleBetween"); // the labels of the first are shown already
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("notifications");

        const QStringList mounts{"mount sdb1", "mount sdc1"};
        const QStringList unmounts{"unmount sdb1", "unmount sdc1"};
        QTest::newRow("mount all, twice in one go")
            << false << Press::mountAll << Press::mountAll << false << mounts << QStringList();
        QTest::newRow("mount all, twice")
            << false << Press::mountAll << Press::mountAll << true << mounts << QStringList();
        QTest::newRow("unmount all, twice")
            << true << Press::unmountAll << Press::unmountAll << true << unmounts << QStringList();
        // Both commands asked for the project: both are told it is on.
        QTest::newRow("project clicked twice") << false << Press::toggle << Press::toggle << true
                                               << mounts << QStringList{"Cut is on", "Cut is on"};
        QTest::newRow("mount all, then the project") << false << Press::mountAll << Press::turnOn
                                                     << true << mounts << QStringList{"Cut is on"};
        QTest::newRow("project off, twice") << true << Press::turnOff << Press::turnOff << false
                                            << unmounts << QStringList{"Cut is off", "Cut is off"};
    }

    void secondPressJoinsTheFirst()
    {
        QFETCH(bool, mounted);
        QFETCH(Press, first);
        QFETCH(Press, second);
        QFETCH(bool, settleBetween);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, notifications);

        ActionsBed bed;
        const Drive alpha = bed.add("sdb1", "Alpha", uuidA, "sdb", mounted);
        const Drive bravo = bed.add("sdc1", "Bravo", uuidB, "sdc", mounted);
        const Project cut = project("Cut", {alpha.id, bravo.id});
        press(bed, first, cut);
        if (settleBetween)
            bed.settle();
        press(bed, second, cut);
        bed.settle();
        QCOMPARE(requested(bed), requests);
        QCOMPARE(bed.actions.inFlight().size(), 2);

        bed.service.answerAll();
        bed.settle();
        QVERIFY(bed.service.pending.isEmpty());
        QVERIFY(bed.actions.inFlight().isEmpty());
        for (const Drive& drive : bed.disks.drives())
            QCOMPARE(drive.isMounted(), !mounted);
        // A drive that the first request mounted is no failure of the second.
        for (const FakeAlerts::Shown& shown : std::as_const(bed.alerts.shown))
            qWarning("alert: %s: %s", qPrintable(shown.title), qPrintable(shown.info));
        QVERIFY(bed.alerts.shown.isEmpty());
        QStringList titles;
        for (const auto& posted : std::as_const(bed.notifier.posted))
            titles.append(posted.first);
        QCOMPARE(titles, notifications);
    }

    // Mount All clicked while a drive just plugged in is being mounted by its policy.
    void mountAllWhileAPlugInMounts()
    {
        ActionsBed bed;
        bed.scheduler.advance(DiskManager::initialScanWindow);
        const Drive alpha = bed.add("sdb1", "Alpha", uuidA, "sdb", false);
        QCOMPARE(requested(bed), QStringList{"mount sdb1"});
        bed.actions.mountAll();
        bed.settle();
        QCOMPARE(requested(bed), QStringList{"mount sdb1"});
        bed.service.answerAll();
        bed.settle();
        QVERIFY(bed.disks.drive(alpha.id)->isMounted());
        QVERIFY(bed.actions.inFlight().isEmpty());
        QVERIFY(bed.alerts.shown.isEmpty());
    }

    // A failure reaches every command that waited for it; the drive is asked again only by a
    // command given after the answer.
    void sharedFailureReachesBoth()
    {
        ActionsBed bed;
        const Drive alpha = bed.add("sdb1", "Alpha", uuidA, "sdb", false);
        QList<QList<Drive>> done;
        bed.actions.mountBatch({alpha}, [&](const QList<Drive>& d) { done.append(d); });
        bed.actions.mountBatch({alpha}, [&](const QList<Drive>& d) { done.append(d); });
        bed.settle();
        QCOMPARE(requested(bed), QStringList{"mount sdb1"});
        bed.answer("sdb1",
                   DiskError{DiskError::Kind::other, {}, QStringLiteral("Device is locked")});
        QCOMPARE(done, (QList<QList<Drive>>{{}, {}}));
        QCOMPARE(bed.alerts.shown.size(), 2);
        QCOMPARE(bed.alerts.shown.last().info, QStringLiteral("Alpha: Device is locked"));
        QVERIFY(bed.actions.inFlight().isEmpty());

        bed.actions.mountBatch({alpha});
        bed.settle();
        QCOMPARE(requested(bed), QStringList{"mount sdb1"});
    }

    // The disk service dies while an unmount waits: its volumes vanish from the list, yet they
    // are still mounted. Forcing them then is a failure, not the success a drive that is
    // really gone counts as.
    void serviceGoneDuringUnmount_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("freed");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("service gone")
            << false << 0 << QStringList{"Couldn't unmount Alpha", "Force unmount failed"};
        QTest::newRow("service back, drive unplugged")
            << true << 1 << QStringList{"Couldn't unmount Alpha"};
    }

    void serviceGoneDuringUnmount()
    {
        QFETCH(bool, running);
        QFETCH(int, freed);
        QFETCH(QStringList, titles);

        ActionsBed bed;
        const Drive alpha = bed.add("sdb1", "Alpha", uuidA, "sdb", true);
        std::optional<QList<Drive>> unmounted;
        bed.actions.unmountBatch({alpha}, [&](const QList<Drive>& d) { unmounted = d; });
        bed.settle();
        bed.service.running = running;
        bed.unplug("sdb");
        bed.alerts.answers = {0}; // Force Unmount
        bed.answer("sdb1", DiskError{DiskError::Kind::other,
                                     QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
                                     QStringLiteral("Message recipient disconnected")});
        bed.settle();
        QVERIFY(unmounted.has_value());
        QCOMPARE(unmounted->size(), freed);
        QStringList shown;
        for (const FakeAlerts::Shown& alert : std::as_const(bed.alerts.shown))
            shown.append(alert.title);
        QCOMPARE(shown, titles);
        if (!running)
            QCOMPARE(bed.alerts.shown.last().info,
                     QStringLiteral("Alpha: The disk service (UDisks2) isn't running."));
        QVERIFY(bed.actions.inFlight().isEmpty());
    }

    // A forced unmount is another request than the plain one it follows.
    void forceIsNotJoinedToAPlainUnmount()
    {
        ActionsBed bed;
        const Drive alpha = bed.add("sdb1", "Alpha", uuidA, "sdb", true);
        bed.disks.unmount(alpha, false, [](const Outcome&) {});
        bed.disks.unmount(alpha, true, [](const Outcome&) {});
        bed.settle();
        QCOMPARE(requested(bed), QStringList({"unmount sdb1", "force sdb1"}));
    }

    // Turning a project off while it is being turned on: the drives still mounting are not
    // mounted yet, so there is nothing to unmount; every label goes once the mounts answer, and
    // the project ends on, as its drives say.
    void turnedOffWhileTurningOn()
    {
        ActionsBed bed;
        const Drive alpha = bed.add("sdb1", "Alpha", uuidA, "sdb", false);
        const Drive bravo = bed.add("sdc1", "Bravo", uuidB, "sdc", false);
        const Project cut = project("Cut", {alpha.id, bravo.id});
        bed.projects.turnOn(cut);
        bed.settle();
        bed.answer("sdb1"); // Alpha is up, Bravo still mounting
        bed.projects.turnOff(cut);
        bed.settle();
        QCOMPARE(requested(bed), QStringList({"mount sdc1", "unmount sdb1"}));
        QCOMPARE(bed.actions.inFlight(),
                 (QMap<QString, QString>{{alpha.id, DriveActions::unmounting},
                                         {bravo.id, DriveActions::mounting}}));
        bed.service.answerAll();
        bed.settle();
        QVERIFY(bed.actions.inFlight().isEmpty());
        QVERIFY(bed.alerts.shown.isEmpty());
        QVERIFY(!bed.disks.drive(alpha.id)->isMounted());
        QVERIFY(bed.disks.drive(bravo.id)->isMounted());
        QCOMPARE(bed.projects.state(cut), ProjectState::partlyMounted);
    }

    // Unplugged while its mount is pending: the service's refusal is the drive's message, its
    // label goes, and the drive leaves the list.
    void unpluggedDuringItsMount()
    {
        ActionsBed bed;
        const Drive alpha = bed.add("sdb1", "Alpha", uuidA, "sdb", false);
        bed.actions.mountAll();
        bed.settle();
        bed.unplug("sdb");
        QCOMPARE(bed.actions.inFlight().size(), 1);
        bed.answer("sdb1", DiskError{DiskError::Kind::notFound, {}, {}});
        QVERIFY(bed.actions.inFlight().isEmpty());
        QVERIFY(!bed.disks.drive(alpha.id));
        QCOMPARE(bed.alerts.shown.size(), 1);
        QCOMPARE(bed.alerts.shown.first().info, QStringLiteral("Alpha: Drive not connected"));
    }
};

QTEST_GUILESS_MAIN(TestActionFaults)
#include "tst_actionfaults.moc"

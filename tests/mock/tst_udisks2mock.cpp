#include "MockBus.h"
#include "config/ConfigStore.h"
#include "disks/DiskManager.h"
#include "disks/UDisks2Service.h"
#include "platform/SystemScheduler.h"
#include "setup/UDisks2SetupDisks.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Ejecting and powering down a USB-like drive, which loop devices cannot show, against a
// UDisks2 played by dbusmock on a private bus.
class TestUDisks2Mock : public QObject
{
    Q_OBJECT

    static inline const QString service = QStringLiteral("org.freedesktop.UDisks2");
    static inline const QString drivePath =
        QStringLiteral("/org/freedesktop/UDisks2/drives/Acme_Stick_0001");
    static inline const QString volumePath =
        QStringLiteral("/org/freedesktop/UDisks2/block_devices/sdb1");

    // The mock service with one USB-like drive, and disk tracking listing it.
    struct MockedDisks {
        MockBus bus;
        SystemScheduler scheduler;
        QTemporaryDir config;
        std::unique_ptr<ConfigStore> store;
        std::unique_ptr<UDisks2Service> disks;
        std::unique_ptr<DiskManager> manager;

        // Starts the mock with `parameters` and waits until the drive is listed.
        bool start(const QString& parameters)
        {
            if (!bus.startTemplate(QStringLiteral(BERTHLINE_UDISKS2_TEMPLATE), service, parameters))
                return false;
            disks = std::make_unique<UDisks2Service>(bus.connection());
            store = std::make_unique<ConfigStore>(config.path(), scheduler);
            // The tests make every request themselves: nothing is mounted by policy.
            AppConfig quiet = store->config();
            quiet.defaultPolicy = MountPolicy::dontAutoMount;
            store->setConfig(quiet);
            manager =
                std::make_unique<DiskManager>(*disks, scheduler, DiskManager::Links{store.get()});
            // The application form: the tests follow the changes their requests make.
            if (!manager->start())
                return false;
            return QTest::qWaitFor([this] { return manager->drives().size() == 1; }, 5000);
        }
    };

private Q_SLOTS:
    void eject_data()
    {
        QTest::addColumn<QString>("parameters");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<int>("ejects");
        QTest::addColumn<int>("powerOffs");
        QTest::addColumn<int>("unmounts");
        QTest::addColumn<bool>("gone");

        // As the desktop's "Safely Remove Drive": a stick whose medium calls itself removable is
        // powered down too (its eject would leave it powered and on the bus).
        QTest::newRow("removable medium is powered down, not ejected")
            << R"({"removable": true})" << QStringList() << 0 << 1 << 1 << true;
        QTest::newRow("card in one slot of a reader is ejected, the reader stays")
            << R"({"removable": true, "sibling_id": "reader"})" << QStringList() << 1 << 0 << 1
            << true;
        QTest::newRow("fixed drive is powered down")
            << R"({"removable": false})" << QStringList() << 0 << 1 << 1 << true;
        QTest::newRow("unmounted volume needs no unmount")
            << R"({"mounted": false})" << QStringList() << 0 << 1 << 0 << true;
        QTest::newRow("busy volume keeps the drive powered")
            << R"({"busy": true})" << QStringList{"sdb: Error unmounting /dev/sdb1: target is busy"}
            << 0 << 0 << 1 << false;
        QTest::newRow("power-off refused")
            << R"({"fail": "org.freedesktop.UDisks2.Error.Failed"})"
            << QStringList{"sdb: Error powering off drive: mock failure"} << 0 << 1 << 1 << false;
        QTest::newRow("neither eject nor power-off")
            << R"({"can_power_off": false})"
            << QStringList{"sdb: The disk can't be ejected or powered off."} << 0 << 0 << 1
            << false;
    }

    void eject()
    {
        QFETCH(QString, parameters);
        QFETCH(QStringList, errors);
        QFETCH(int, ejects);
        QFETCH(int, powerOffs);
        QFETCH(int, unmounts);
        QFETCH(bool, gone);

        MockedDisks mocked;
        QVERIFY(mocked.start(parameters));
        MockBus& bus = mocked.bus;
        UDisks2Service& disks = *mocked.disks;
        DiskManager& manager = *mocked.manager;
        const Drive stick = manager.drives().first();
        QCOMPARE(stick.name, QStringLiteral("STICK"));
        QCOMPARE(stick.physicalDisk, std::optional<QString>(QStringLiteral("sdb")));
        QCOMPARE(stick.size, 60 << 20);
        QCOMPARE(disks.description(*disks.diskForBsdName("sdb1"))->deviceModel,
                 std::optional<QString>("Acme Stick"));

        std::optional<Outcome> result;
        manager.eject({"sdb"}, [&](const Outcome& outcome) { result = outcome; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
        QCOMPARE(result->isDone(), errors.isEmpty());
        QCOMPARE(result->message, errors.join(u'\n'));
        QCOMPARE(bus.callCount(service, drivePath, "Eject"), ejects);
        QCOMPARE(bus.callCount(service, drivePath, "PowerOff"), powerOffs);
        // A detached volume's object is gone with its call log; the mock refuses to detach a
        // drive whose volume is still mounted, so success there proves the unmount came first.
        if (!gone)
            QCOMPARE(bus.callCount(service, volumePath, "Unmount"), unmounts);
        QTRY_COMPARE_WITH_TIMEOUT(disks.diskForBsdName("sdb1").has_value(), !gone, 5000);
    }

    // Drive setup goes through the same adaptor: a refusal during an erase reads as it does
    // when the user unmounts the volume from the menu.
    void setupRefusalsReadAsEverywhere()
    {
        MockedDisks mocked;
        QVERIFY(mocked.start(R"({"busy": true})"));
        std::optional<UnmountFailure> fromMenu;
        bool menuAnswered = false;
        mocked.manager->unmount(mocked.manager->drives().first(), false,
                                [&](const Outcome& outcome) {
                                    fromMenu = outcome.unmount;
                                    menuAnswered = true;
                                });
        UDisks2SetupDisks setup(*mocked.disks, [](const QString&) { return QStringList(); });
        std::optional<SetupDisks::Error> fromSetup;
        setup.unmount(QStringLiteral("sdb1"), [&](SetupDisks::Error error) { fromSetup = error; });
        QTRY_VERIFY_WITH_TIMEOUT(menuAnswered && fromSetup.has_value(), 10000);
        QVERIFY(fromMenu && fromMenu->busy);
        QCOMPARE(*fromSetup, std::optional<QString>(fromMenu->message));
        QCOMPARE(fromMenu->message, QStringLiteral("Error unmounting /dev/sdb1: target is busy"));

        // The listing comes from what the adaptor has already been told.
        const QList<SetupDisks::WholeDisk> disks = setup.wholeDisks();
        QCOMPARE(disks.size(), 1);
        QCOMPARE(disks.first().id, QStringLiteral("sdb"));
        QCOMPARE(disks.first().mountedVolumes, QStringList{"sdb1"});
    }

    // udisksd dies in the middle of a request: the request ends with a message, the drives go,
    // and come back with the daemon, without a new start.
    void daemonDiesDuringARequest()
    {
        MockedDisks mocked;
        QVERIFY(mocked.start(R"({"hang": true})"));
        std::optional<std::optional<UnmountFailure>> answer;
        mocked.manager->unmount(mocked.manager->drives().first(), false,
                                [&](const Outcome& outcome) { answer = outcome.unmount; });
        QTest::qWait(200);
        QVERIFY(!answer.has_value()); // stuck in the daemon
        mocked.bus.killTemplates();
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 10000);
        QVERIFY(answer->has_value());
        QVERIFY(!(*answer)->message.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(mocked.manager->drives().isEmpty(), 10000);

        QVERIFY(mocked.bus.startTemplate(QStringLiteral(BERTHLINE_UDISKS2_TEMPLATE), service,
                                         R"({"mounted": false})"));
        QTRY_COMPARE_WITH_TIMEOUT(mocked.manager->drives().size(), 1, 10000);
    }

    void mountAndUnmountThroughTheService()
    {
        MockedDisks mocked;
        QVERIFY(mocked.start(R"({"mounted": false})"));
        UDisks2Service& disks = *mocked.disks;
        DiskManager& manager = *mocked.manager;
        const Drive stick = manager.drives().value(0);
        QVERIFY(!stick.isMounted());

        std::optional<bool> mounted;
        manager.mount(stick, [&](const Outcome& outcome) { mounted = outcome.isDone(); });
        QTRY_VERIFY_WITH_TIMEOUT(mounted.has_value(), 5000);
        QVERIFY(*mounted);
        QTRY_VERIFY_WITH_TIMEOUT(disks.description(*disks.diskForBsdName("sdb1"))->volumePath,
                                 5000);
        QCOMPARE(disks.description(*disks.diskForBsdName("sdb1"))->volumePath->toLocalFile(),
                 QStringLiteral("/media/mock/STICK"));
    }
};

QTEST_GUILESS_MAIN(TestUDisks2Mock)
#include "tst_udisks2mock.moc"

/*
 * Plays UDisks2 on a private bus and checks how drive trouble reaches the program's objects.
 * MockedDisks starts the template with JSON parameters that choose the fault, builds the service,
 * the repairs and the manager on it, and waits for the one drive to be listed. The tests then make
 * requests through the manager or the repairs, wait for the callbacks, and compare both the
 * answers and the calls the mock recorded.
 */
#include "MockBus.h"
#include "MockCalls.h"
#include "config/ConfigStore.h"
#include "disks/DiskManager.h"
#include "disks/UDisks2Repairs.h"
#include "disks/UDisks2Service.h"
#include "platform/SystemScheduler.h"

#include <QDBusArgument>
#include <QTemporaryDir>
#include <QTest>

// Lets the enum be a column type in health_data(), where values are stored by meta type and read
// back with QFETCH.
Q_DECLARE_METATYPE(Drive::Health)

// Drives in trouble as UDisks2 reports them, for what loop devices cannot show: SMART data of a
// failing drive, a mount the daemon refuses and then opens read-only, and a check and repair
// with the daemon's own CanRepair answer, against a UDisks2 played by dbusmock.
class TestTroublesMock : public QObject
{
    Q_OBJECT

    static inline const QString service = QStringLiteral("org.freedesktop.UDisks2");
    static inline const QString volumePath =
        QStringLiteral("/org/freedesktop/UDisks2/block_devices/sdb1");

    // The order of the members matters: they are destroyed from last to first, so the manager and
    // the repairs go before the service, store, scheduler and bus they were built on.
    struct MockedDisks {
        MockBus bus;
        SystemScheduler scheduler;
        QTemporaryDir config;
        std::unique_ptr<ConfigStore> store;
        std::unique_ptr<UDisks2Service> disks;
        std::unique_ptr<UDisks2Repairs> repairs;
        std::unique_ptr<DiskManager> manager;

        // Returns false when the template or the manager doesn't start, or when there isn't
        // exactly one drive within 5 seconds.
        bool start(const QString& parameters)
        {
            if (!bus.startTemplate(QStringLiteral(BERTHLINE_UDISKS2_TEMPLATE), service, parameters))
                return false;
            disks = std::make_unique<UDisks2Service>(bus.connection());
            repairs = std::make_unique<UDisks2Repairs>(*disks);
            store = std::make_unique<ConfigStore>(config.path(), scheduler);
            AppConfig quiet = store->config();
            // Set before the manager exists, so it makes no mount by policy. Such a mount would
            // change the drive's state and add to the Mount calls that are counted.
            quiet.defaultPolicy = MountPolicy::dontAutoMount;
            store->setConfig(quiet);
            manager =
                std::make_unique<DiskManager>(*disks, scheduler, DiskManager::Links{store.get()});
            if (!manager->start())
                return false;
            return QTest::qWaitFor([this] { return manager->drives().size() == 1; }, 5000);
        }

        // Gives -1 when the call log can't be read, so a comparison with 0 can't pass just because
        // nothing was fetched.
        int calls(const QString& method) const
        {
            const auto recorded = MockCalls::of(bus.connection(), service, volumePath, method);
            return recorded ? int(recorded->size()) : -1;
        }
    };

    struct Repaired {
        bool done = false;
        std::optional<DiskError> error;
        RepairService::Result result = RepairService::Result::notRepaired;
    };

    // Turns the callback into a return value by running the event loop until it fires. After 5
    // seconds without an answer it only warns, and the caller sees `done` still false.
    static Repaired checkAndRepair(MockedDisks& mocked)
    {
        // Shared with the callback, which may still fire after a timeout has ended this function;
        // a plain local would be gone by then.
        auto outcome = std::make_shared<Repaired>();
        mocked.repairs->checkAndRepair(
            QStringLiteral("sdb1"),
            [outcome](std::optional<DiskError> error, RepairService::Result result) {
                *outcome = {true, error, result};
            });
        if (!QTest::qWaitFor([&] { return outcome->done; }, 5000))
            qWarning("the check was not answered");
        return *outcome;
    }

private Q_SLOTS:
    // SmartFailing, or too many bad sectors, as the daemon holds them; nothing without data.
    void health_data()
    {
        QTest::addColumn<QString>("parameters");
        QTest::addColumn<Drive::Health>("health");
        QTest::newRow("no SMART data") << R"({"mounted": false})" << Drive::Health::unknown;
        QTest::newRow("healthy") << R"({"mounted": false, "smart": "healthy"})"
                                 << Drive::Health::good;
        QTest::newRow("failing") << R"({"mounted": false, "smart": "failing"})"
                                 << Drive::Health::failing;
        // SMART itself says healthy here, so the result has to come from the count of 40 sectors.
        QTest::newRow("bad sectors")
            << R"({"mounted": false, "smart": "healthy", "bad_sectors": 40})"
            << Drive::Health::badSectors;
    }
    void health()
    {
        QFETCH(QString, parameters);
        QFETCH(Drive::Health, health);
        MockedDisks mocked;
        QVERIFY(mocked.start(parameters));
        // Read without a further wait, so the health must already be known when the drive is first
        // listed.
        QCOMPARE(mocked.manager->drives().first().health, health);
    }

    // The daemon's refusal is read into its kind with the file system's type; the read-only
    // mount that follows asks for "ro" and is what the daemon lets through.
    void refusedMountThenReadOnly()
    {
        MockedDisks mocked;
        QVERIFY(mocked.start(
            R"({"mounted": false, "mount_error": "Error mounting /dev/sdb1: wrong fs type, bad option, bad superblock on /dev/sdb1\nWindows is hibernated, refused to mount."})"));
        const Drive stick = mocked.manager->drives().first();
        // Empty means no answer yet, which is kept apart from false, an answer that the mount
        // failed.
        std::optional<bool> ok;
        mocked.manager->mount(stick, [&](const Outcome& outcome) { ok = outcome.isDone(); });
        QTRY_VERIFY(ok.has_value());
        QVERIFY(!*ok);
        const std::optional<DiskError> error = mocked.manager->driveRequests().mountError(stick.id);
        QVERIFY(error);
        // The text also holds the general "wrong fs type, bad option, bad superblock" line; the
        // hibernation line after it has to decide the kind.
        QCOMPARE(error->kind, DiskError::Kind::hibernated);
        QCOMPARE(error->filesystem, QStringLiteral("exfat"));
        QVERIFY(error->message().contains(QStringLiteral("(The system said: Error mounting")));

        // Without the reset the next wait would end at once on the first mount's answer.
        ok.reset();
        mocked.manager->mount(
            stick, [&](const Outcome& outcome) { ok = outcome.isDone(); },
            DiskManager::Access::readOnly);
        QTRY_VERIFY(ok.has_value());
        QVERIFY(*ok);
        // A mount that succeeds clears the error kept under the drive's id.
        QVERIFY(!mocked.manager->driveRequests().mountError(stick.id));
        const auto mounts = MockCalls::of(mocked.bus.connection(), service, volumePath, "Mount");
        // The refused call is recorded too, which makes two; the last one is the read-only mount.
        QVERIFY(mounts && mounts->size() == 2);
        // The first argument of Mount is its options map. If it were missing, the cast would give
        // an empty map and the comparison below would fail.
        const QVariantMap options = qdbus_cast<QVariantMap>(mounts->last().value(0));
        QCOMPARE(options.value(QStringLiteral("options")).toString(), QStringLiteral("ro"));
        QTRY_VERIFY(mocked.manager->drives().first().isMounted());
    }

    // CanRepair's structure is read per type; Check finds the fault, Repair fixes it, a second
    // check is clean, and a mounted volume never reaches the daemon.
    void checkAndRepair()
    {
        MockedDisks mocked;
        QVERIFY(mocked.start(R"({"mounted": true, "dirty": true})"));
        // Waited for, since the daemon's answer comes over the bus. Only after this true does the
        // false for vfat say something about the type and not just about a missing answer.
        QTRY_VERIFY(mocked.repairs->canRepair(QStringLiteral("exfat")));
        QVERIFY(!mocked.repairs->canRepair(QStringLiteral("vfat")));

        const Repaired whileMounted = checkAndRepair(mocked);
        QVERIFY(whileMounted.done && whileMounted.error);
        QCOMPARE(mocked.calls(QStringLiteral("Check")), 0);

        // Starts out as a failure, so the check below passes only if the callback has replaced it
        // with an empty one.
        std::optional<UnmountFailure> failure = UnmountFailure{};
        bool answered = false;
        mocked.manager->unmount(mocked.manager->drives().first(), false,
                                [&](const Outcome& outcome) {
                                    failure = outcome.unmount;
                                    answered = true;
                                });
        QTRY_VERIFY(answered);
        QVERIFY(!failure);
        // The answer to the unmount and the drive's new state are waited for separately; the next
        // check must not meet a volume that still counts as mounted.
        QTRY_VERIFY(!mocked.manager->drives().first().isMounted());

        const Repaired first = checkAndRepair(mocked);
        QVERIFY(first.done && !first.error);
        QCOMPARE(first.result, RepairService::Result::repaired);
        QCOMPARE(mocked.calls(QStringLiteral("Check")), 1);
        // The dirty volume costs one Check and one Repair. The second round must leave the Repair
        // count at 1, as a consistent volume is not repaired.
        QCOMPARE(mocked.calls(QStringLiteral("Repair")), 1);
        const Repaired second = checkAndRepair(mocked);
        QCOMPARE(second.result, RepairService::Result::consistent);
        QCOMPARE(mocked.calls(QStringLiteral("Repair")), 1);
    }
};

QTEST_GUILESS_MAIN(TestTroublesMock)
#include "tst_troublesmock.moc"

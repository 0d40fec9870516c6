/*
 * Follows facts about disks through two stages: UDisks2SetupDisks turns the service's objects into
 * a list of whole disks, and DiskSetup narrows that list to the disks a user may choose. One
 * mocked service, started once, supplies the tests of both stages, and the last test uses a bus of
 * its own to show that a missing service still leads to an answer. In each test the tracker must
 * have reported its state before the disks are asked for, and the answer arrives later through the
 * event loop.
 */
#include "MockBus.h"
#include "VirtualScheduler.h"
#include "config/ConfigStore.h"
#include "disks/DiskManager.h"
#include "disks/UDisks2Service.h"
#include "media/MediaSettings.h"
#include "platform/Background.h"
#include "platform/SystemScheduler.h"
#include "setup/DiskSetup.h"
#include "setup/UDisks2SetupDisks.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace
{
constexpr qint64 MiB = 1024 * 1024;
const QString service = QStringLiteral("org.freedesktop.UDisks2");
} // namespace

// Which whole disks drive setup offers, read from a UDisks2 played by dbusmock with the kinds of
// disk this machine cannot have: USB sticks, card readers, internal and boot disks.
class TestSetupMock : public QObject
{
    Q_OBJECT

    MockBus* bus = nullptr;

    // The test's stand-in for the kernel's mount table: "/" lives on the boot stick.
    static QStringList systemUses(const QString& disk)
    {
        // An empty list means that the system does not use the disk. Passing this function in
        // keeps the results independent of the mounts on the machine running the test.
        return disk == QLatin1StringView("sdu") ? QStringList{"/"} : QStringList();
    }

private Q_SLOTS:
    void initTestCase()
    {
        bus = new MockBus;
        QVERIFY(bus->isRunning());
        // The layout parameter selects the mock's set of disks, which the expected lists below
        // spell out, so the two have to change together.
        QVERIFY(bus->startTemplate(QStringLiteral(BERTHLINE_UDISKS2_TEMPLATE), service,
                                   QStringLiteral(R"({"layout": "disk-kinds"})")));
    }

    void cleanupTestCase() { delete bus; }

    void wholeDiskFacts()
    {
        UDisks2Service adaptor(bus->connection());
        // The spy is set up before connecting, so that it is listening whenever the report comes.
        QSignalSpy enumerated(&adaptor, &DiskService::enumerated);
        QVERIFY(adaptor.connectToService(DiskService::Reporting::presentAndChanges));
        QVERIFY(enumerated.wait(5000));
        UDisks2SetupDisks disks(adaptor, systemUses);
        std::optional<QList<SetupDisks::WholeDisk>> listed;
        disks.wholeDisks([&](const QList<SetupDisks::WholeDisk>& d) { listed = d; });
        QVERIFY(!listed); // never inside the call
        QTRY_VERIFY_WITH_TIMEOUT(listed.has_value(), 10000);

        const QString drives = QStringLiteral("/org/freedesktop/UDisks2/drives/");
        using Disk = SetupDisks::WholeDisk;
        // Partitions, the encrypted volume's clear-text device and disks without a medium are
        // no whole disks; the rest come in kernel-name order.
        const QList<Disk> expected{
            {"loop3", "", 16 * MiB, "loop:/var/tmp/scratch.img", true, {}, {}},
            {"loop4", "", 16 * MiB, "loop:/var/lib/snap.img", false, {}, {}},
            {"sds", "Seagate Barracuda", 256 * MiB, drives + "Fixed_Disk_0004", false, {}, {}},
            {"sdu", "Acme Boot", 16 * MiB, drives + "Boot_Stick_0005", true, {"/"}, {}},
            {"sdv", "Generic SD Reader", 32 * MiB, drives + "Card_Reader_0002", true, {}, {}},
            {"sdw",
             "Samsung SSD 990",
             512 * MiB,
             drives + "Internal_SSD_0003",
             false,
             {},
             {"sdw1"}},
            {"sdx", "Acme Stick", 64 * MiB, drives + "Acme_Stick_0001", true, {}, {"dm-0", "sdx1"}},
        };
        // Sizes are compared first because at() must not be called past the end. Comparing field
        // by field afterwards makes a failure point to the field that differs.
        QCOMPARE(listed->size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const Disk& got = listed->at(i);
            const Disk& want = expected.at(i);
            QCOMPARE(got.id, want.id);
            QCOMPARE(got.model, want.model);
            QCOMPARE(got.size, want.size);
            QCOMPARE(got.identity, want.identity);
            // This stage reports internal disks too and merely marks them. The boot stick sdu is
            // external as well, so this flag alone would not keep it from being offered.
            QCOMPARE(got.external, want.external);
            QCOMPARE(got.systemUses, want.systemUses);
            // For sdx this includes dm-0, the opened encrypted volume, although dm-0 gets no entry
            // of its own in the list.
            QCOMPARE(got.mountedVolumes, want.mountedVolumes);
        }
    }

    void externalDisksOffered()
    {
        QTemporaryDir config;
        SystemScheduler scheduler;
        ConfigStore store(config.path(), scheduler);
        Background background(scheduler);
        MediaSettings media(store, background);
        UDisks2Service tracker(bus->connection());
        DiskManager manager(tracker, scheduler);
        QSignalSpy enumerated(&tracker, &DiskService::enumerated);
        QVERIFY(manager.startListOnly());
        QVERIFY(enumerated.wait(5000));
        // Whole-disk entries carry device names such as sdx1 but no labels. The names SECRET and
        // STICK come from the manager, so its list has to be current before the disks are asked
        // for.
        manager.refreshWithoutSaving();

        UDisks2SetupDisks disks(tracker, systemUses);
        DiskSetup setup(disks, manager, store, media, scheduler);
        std::optional<QList<PhysicalDisk>> offered;
        // Of the seven disks, loop4, sds and sdw drop out as not external and sdu because it holds
        // "/". That leaves loop3, sdv and sdx; loop3 has no model and shows its kernel name
        // instead.
        setup.externalDisks([&](const QList<PhysicalDisk>& d) { offered = d; });
        QTRY_VERIFY_WITH_TIMEOUT(offered.has_value(), 10000);

        const QString drives = QStringLiteral("/org/freedesktop/UDisks2/drives/");
        // The stick shows both of its volumes, the encrypted one included, in the tracker's
        // order; the internal, fixed and boot disks never appear.
        QCOMPARE(
            *offered,
            QList<PhysicalDisk>({
                {"loop3", "loop3", 16 * MiB, {}, "loop:/var/tmp/scratch.img"},
                {"sdv", "Generic SD Reader", 32 * MiB, {}, drives + "Card_Reader_0002"},
                {"sdx", "Acme Stick", 64 * MiB, {"SECRET", "STICK"}, drives + "Acme_Stick_0001"},
            }));
    }

    void unreachableServiceOffersNothing()
    {
        MockBus empty; // a bus without UDisks2
        QVERIFY(empty.isRunning());
        UDisks2Service nobody(empty.connection());
        QSignalSpy unavailable(&nobody, &DiskService::unavailable);
        QVERIFY(nobody.connectToService(DiskService::Reporting::presentAndChanges));
        QVERIFY(unavailable.wait(30000));
        UDisks2SetupDisks disks(nobody, systemUses);
        // The optional separates "no answer yet" from "an empty answer"; a caller waiting for the
        // list depends on getting the second.
        std::optional<QList<SetupDisks::WholeDisk>> listed;
        disks.wholeDisks([&](const QList<SetupDisks::WholeDisk>& d) { listed = d; });
        QTRY_VERIFY_WITH_TIMEOUT(listed.has_value(), 25000);
        QVERIFY(listed->isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSetupMock)
#include "tst_setupmock.moc"

/*
 * Erases and rebuilds loop disks through the running UDisks2 daemon, then compares the log, the
 * stored config and the mounted volumes with what the template asked for. A test gets a loop disk
 * from the test bed, builds a Session, looks the disk up with offered() and hands that same record
 * to run(). Session::start() has to come before both, since it connects the mount handler and
 * starts the manager. Device properties are read back over a separate D-Bus call, so the result
 * isn't judged only by what the program itself reports.
 */
#include "TestBed.h"
#include "config/ConfigStore.h"
#include "disks/DiskManager.h"
#include "disks/UDisks2Service.h"
#include "media/MediaSettings.h"
#include "platform/Background.h"
#include "platform/SystemScheduler.h"
#include "setup/DiskSetup.h"
#include "setup/SystemMounts.h"
#include "setup/UDisks2SetupDisks.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// The warning sign, the selector that asks for its text form, and a space. Log lines are compared
// whole, so a missing selector would fail the comparison.
const QString warn = QStringLiteral("\u26A0\uFE0E ");
} // namespace

// Erasing and building loop disks through the real UDisks2: an exFAT card and a multi-volume
// ext4 disk that still has a mounted volume when the run starts.
class TestSetupUDisks : public QObject
{
    Q_OBJECT

    TestBed* bed = nullptr;

    // Members are built from top to bottom and destroyed in reverse, and most take references to
    // earlier ones, so a member must stay below those it is given.
    struct Session {
        QTemporaryDir config;
        SystemScheduler scheduler;
        ConfigStore store{config.path(), scheduler};
        Background background{scheduler};
        MediaSettings media{store, background};
        UDisks2Service tracker;
        DiskManager manager{tracker, scheduler, {&store}};
        UDisks2SetupDisks disks{tracker};
        DiskSetup setup{disks, manager, store, media, scheduler};

        QStringList log;
        // The outer optional is empty while the run is going on. Once it is set, an empty inner
        // one means success and a text is the failure message.
        std::optional<std::optional<QString>> result;

        bool start()
        {
            // Connected before start(), so that no driveMounted signal from the start-up itself
            // can be missed.
            QObject::connect(&manager, &DiskManager::driveMounted, &media,
                             &MediaSettings::applyOnMount);
            return manager.start();
        }

        // Returns the disk as DiskSetup lists it, or nothing when no list arrives within 20 s or
        // `id` isn't in it. A listed disk that the system uses ends the whole program through
        // qFatal, before a test can go on to erase anything.
        std::optional<PhysicalDisk> offered(const QString& id)
        {
            std::optional<QList<PhysicalDisk>> list;
            setup.externalDisks([&](const QList<PhysicalDisk>& d) { list = d; });
            if (!QTest::qWaitFor([&] { return list.has_value(); }, 20000))
                return std::nullopt;
            // This machine's own disk is never offered.
            for (const PhysicalDisk& d : *list)
                if (!SystemMounts().uses(d.id).isEmpty())
                    qFatal("system disk %s offered", qPrintable(d.id));
            for (const PhysicalDisk& d : *list)
                if (d.id == id)
                    return d;
            return std::nullopt;
        }

        // True means only that the run ended within three minutes; the caller must still look at
        // `result` for failure. `result` isn't reset, so a second run in the same Session would
        // seem to end at once.
        bool run(const DriveTemplate& tmpl, const QString& project, const PhysicalDisk& disk)
        {
            setup.run(
                tmpl, project, disk,
                [this](const QString& line) {
                    log << line;
                    qInfo().noquote() << "setup:" << line;
                },
                [this](const std::optional<QString>& m) { result = m; });
            return QTest::qWaitFor([&] { return result.has_value(); }, 180000);
        }

        QList<Drive> drivesOn(const QString& disk) const
        {
            QList<Drive> list;
            for (const Drive& d : manager.drives())
                if (d.physicalDisk == disk)
                    list << d;
            return list;
        }

        // The pointer leads into the store's own list, so use it before the config changes again.
        const KnownDrive* known(const QString& id) const
        {
            for (const KnownDrive& k : store.config().knownDrives)
                if (k.id == id)
                    return &k;
            return nullptr;
        }
    };

    // What UDisks2 reports for a block device: a property of its Block or Partition interface.
    static QVariant property(const QString& device, const char* interface, const char* name)
    {
        // The object path is the device name under a fixed prefix. That works for names like
        // loop0p1, which hold no character that UDisks2 escapes in paths.
        QDBusMessage get = QDBusMessage::createMethodCall(
            "org.freedesktop.UDisks2", "/org/freedesktop/UDisks2/block_devices/" + device,
            "org.freedesktop.DBus.Properties", "Get");
        get << QString("org.freedesktop.UDisks2.") + interface << QString(name);
        const QDBusMessage reply = QDBusConnection::systemBus().call(get);
        // Get wraps the value in a D-Bus variant, hence the two steps. An error reply ends as an
        // invalid QVariant, which reads as an empty string or 0 and so fails the comparison.
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

private Q_SLOTS:
    void initTestCase() { BERTHLINE_START_TESTBED(bed); }

    // `bed` starts as null and deleting null does nothing, so this also holds if the test bed was
    // never created.
    void cleanupTestCase() { delete bed; }

    void exfatCard()
    {
        const QString loop = bed->run("add-whole", {"none", "", "48"});
        QVERIFY(!loop.isEmpty());
        Session s;
        QVERIFY(s.start());
        const std::optional<PhysicalDisk> disk = s.offered(loop);
        QVERIFY2(disk, qPrintable(loop + " not offered"));
        QCOMPARE(disk->size, 48 * 1024 * 1024);
        QVERIFY(disk->volumes.isEmpty());

        QTemporaryDir outside;
        DriveTemplate t;
        t.name = "Card";
        t.scheme = "exfat";
        t.createProject = true;
        DriveTemplate::Volume cards{"{PROJECT}_CARDS", AvidPolicy::active, SpotlightPolicy::off};
        // Three steps up, then down an absolute path, as in "../../../tmp/x/escaped". The folder
        // must be refused while its neighbour "DCIM/100" is still created.
        const QString escape = "../../.." + outside.path() + "/escaped";
        cards.folders = QStringList{"DCIM/100", escape};
        t.volumes = {cards, DriveTemplate::Volume{"{PROJECT}_SPARE"}};
        QVERIFY(s.run(t, "E2E", *disk));

        QCOMPARE(*s.result, std::nullopt);
        // A loop disk has no description, so its device name stands in both places of the first
        // line.
        QCOMPARE(s.log, QStringList({
                            QString("Erasing %1 (%1) as ExFAT \"E2E_CARDS\"…").arg(loop),
                            "Note: ExFAT templates create one volume; extra volumes were skipped.",
                            "Waiting for volumes to mount…",
                            warn + "Folder \"" + escape + "\" is outside E2E_CARDS; not created.",
                            "✓ E2E_CARDS",
                            "Created project \"E2E\" with 1 volume.",
                        }));
        QVERIFY(!s.manager.plugInGuard().suppressPolicy());
        QVERIFY(!QFileInfo::exists(outside.filePath("escaped")));

        const QList<Drive> drives = s.drivesOn(loop);
        QCOMPARE(drives.size(), 1);
        const Drive card = drives.first();
        QCOMPARE(card.name, "E2E_CARDS");
        QCOMPARE(card.bsdName, loop + "p1");
        QVERIFY(card.isMounted());
        const QString root = card.mountURL->toLocalFile();
        QCOMPARE(property(card.bsdName, "Block", "IdType").toString(), "exfat");
        QVERIFY(QFileInfo(root + "/DCIM/100").isDir());
        QVERIFY(QFileInfo(root + "/Avid MediaFiles/MXF/1").isDir());

        const KnownDrive* known = s.known(card.id);
        QVERIFY(known);
        QCOMPARE(known->avid, AvidPolicy::active);
        QCOMPARE(known->spotlight, SpotlightPolicy::off);
        QCOMPARE(s.store.config().projects.size(), 1);
        QCOMPARE(s.store.config().projects.first().driveIDs, QStringList{card.id});
        // Indexing work runs apart from the setup, so its marker file is looked for only after
        // waiting.
        s.media.waitForIndexing();
        QVERIFY(QFileInfo::exists(root + "/.trackerignore"));

        // Only a null string counts as failure here, so a command that prints nothing passes.
        QVERIFY(!bed->run("remove-disk", {loop}).isNull());
    }

    void multiVolumeDisk()
    {
        // A used disk: one ext4 volume, mounted, with a file on it.
        const QString loop = bed->addDisk({"ext4:OLD:94"});
        QVERIFY(!loop.isEmpty());
        const QString oldRoot = bed->run("mount", {loop + "p1"});
        QVERIFY(!oldRoot.isEmpty());
        Session s;
        QVERIFY(s.start());
        // The manager learns of the mounted volume asynchronously, and the disk's volume names
        // come from the drives it knows. Asking for the disk list too early could give no "OLD".
        QTRY_COMPARE_WITH_TIMEOUT(s.drivesOn(loop).size(), 1, 5000);
        const std::optional<PhysicalDisk> disk = s.offered(loop);
        QVERIFY(disk);
        QCOMPARE(disk->volumes, QStringList{"OLD"});

        DriveTemplate t;
        t.name = "Project disk";
        // APFS stands for a multi-volume layout, which is built here as ext4 partitions.
        t.scheme = "APFS";
        t.createProject = true;
        DriveTemplate::Volume media{"{PROJECT}_MEDIA", AvidPolicy::active, SpotlightPolicy::off};
        DriveTemplate::Volume gfx{"{PROJECT}_GFX", AvidPolicy::leave, SpotlightPolicy::on};
        gfx.folders = QStringList{"AE", "Stills/Selects"};
        gfx.quota = "16MiB";
        // COASTLINE_ARCHIVAL has 18 characters and an ext4 label holds 16, so the label becomes
        // COASTLINE_ARCHIV and the log gets a note.
        DriveTemplate::Volume archive{"{PROJECT}_ARCHIVAL", AvidPolicy::inactive};
        t.volumes = {media, gfx, archive};
        QVERIFY(s.run(t, "COASTLINE", *disk));

        QCOMPARE(*s.result, std::nullopt);
        QCOMPARE(s.log, QStringList({
                            QString("Erasing %1 (%1) as ext4…").arg(loop),
                            "Adding volume COASTLINE_MEDIA…",
                            "Adding volume COASTLINE_GFX…",
                            "Adding volume COASTLINE_ARCHIVAL…",
                            "Note: ext4 labels are short; COASTLINE_ARCHIVAL is labelled "
                            "COASTLINE_ARCHIV.",
                            "Waiting for volumes to mount…",
                            "✓ COASTLINE_MEDIA",
                            "✓ COASTLINE_GFX",
                            "✓ COASTLINE_ARCHIVAL",
                            "Created project \"COASTLINE\" with 3 volumes.",
                        }));
        QVERIFY(!s.manager.plugInGuard().suppressPolicy());
        // The old volume was unmounted before its disk was erased.
        for (const QStorageInfo& mounted : QStorageInfo::mountedVolumes())
            QVERIFY(mounted.rootPath() != oldRoot);

        // Three partitions in template order, each with its own ext4 and the full name on the
        // partition; the quota sets the middle one's size.
        const QStringList labels{"COASTLINE_MEDIA", "COASTLINE_GFX", "COASTLINE_ARCHIV"};
        // Only the file system label is cut; the partition name keeps all 18 characters.
        const QStringList names{"COASTLINE_MEDIA", "COASTLINE_GFX", "COASTLINE_ARCHIVAL"};
        QStringList ids;
        for (int i = 0; i < 3; ++i) {
            const QString device = QString("%1p%2").arg(loop).arg(i + 1);
            QCOMPARE(property(device, "Block", "IdType").toString(), "ext4");
            QCOMPARE(property(device, "Block", "IdLabel").toString(), labels.at(i));
            QCOMPARE(property(device, "Partition", "Name").toString(), names.at(i));
            const auto drive = std::find_if(s.manager.drives().cbegin(), s.manager.drives().cend(),
                                            [&](const Drive& d) { return d.bsdName == device; });
            QVERIFY(drive != s.manager.drives().cend());
            QVERIFY(drive->isMounted());
            // Collected in partition order, so the comparison with driveIDs below checks the order
            // as well as the members.
            ids << drive->id;
        }
        QCOMPARE(property(loop + "p2", "Partition", "Size").toLongLong(), 16 * 1024 * 1024);
        QCOMPARE(s.store.config().projects.first().driveIDs, ids);

        // Dereferences without a check, which holds because the loop above found each of these
        // drives and saw it mounted.
        const auto root = [&](int i) {
            return s.manager.drive(ids.at(i))->mountURL->toLocalFile();
        };
        QVERIFY(QFileInfo(root(0) + "/Avid MediaFiles/MXF/1").isDir());
        QVERIFY(QFileInfo(root(1) + "/Stills/Selects").isDir());
        QVERIFY(QFileInfo(root(1) + "/AE").isDir());
        // Only the active policy creates the Avid folders; neither leave nor inactive does.
        QVERIFY(!QFileInfo::exists(root(1) + "/Avid MediaFiles"));
        QVERIFY(!QFileInfo::exists(root(2) + "/Avid MediaFiles"));
        QCOMPARE(s.known(ids.at(0))->avid, AvidPolicy::active);
        QCOMPARE(s.known(ids.at(1))->spotlight, SpotlightPolicy::on);
        QCOMPARE(s.known(ids.at(2))->avid, AvidPolicy::inactive);
        // The record carries the label read from the volume, not the longer name in the template.
        QCOMPARE(s.known(ids.at(2))->name, "COASTLINE_ARCHIV");

        QVERIFY(!bed->run("remove-disk", {loop}).isNull());
    }
};

QTEST_GUILESS_MAIN(TestSetupUDisks)
#include "tst_setup_udisks.moc"

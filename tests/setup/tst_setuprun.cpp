/*
 * Runs the drive setup against fake disks and a clock that moves only when told to, so waits of
 * many seconds pass at once and in a fixed order. A test builds a Fixture, changes the fake disk
 * or the template, calls run() and then settle(), which answers mount requests and advances the
 * clock in turn until the completion arrives. The Fixture collects the log, the final message and
 * the state of the plug-in guard, while FakeSetupDisks keeps the list of disk operations.
 * Comparing that list exactly shows how far a run got before it stopped.
 */
#include "FakeDiskService.h"
#include "FakeSetupDisks.h"
#include "VirtualScheduler.h"
#include "config/ConfigStore.h"
#include "disks/DiskManager.h"
#include "media/MediaSettings.h"
#include "platform/Background.h"
#include "setup/DiskSetup.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace
{
constexpr qint64 MiB = 1024 * 1024;
// The identity of the stick. It is in both the chosen disk and the fake's listing, because a run
// goes ahead only when the two agree.
const QString acme = QStringLiteral("/org/freedesktop/UDisks2/drives/Acme_Stick_0001");
const QString warn = QStringLiteral("\u26A0\uFE0E ");
} // namespace

// The erase-and-build run on a scripted disk service and virtual time: its log lines in order,
// what it records and creates, its refusals before anything is erased, its failures part-way,
// and the plug-in policy suspension that must end on every path.
class TestSetupRun : public QObject
{
    Q_OBJECT

    struct Fixture {
        // Declared first and so destroyed last: the config and media folders under it outlive the
        // members that use them.
        QTemporaryDir dir;
        QStringList studioFolders; // the studio's settings, read when the store is made
        VirtualScheduler scheduler;
        FakeDiskService service;
        ConfigStore store{dir.filePath("config"), studioFolders, scheduler};
        DiskManager manager{service, scheduler, {&store}};
        Background background{scheduler};
        MediaSettings media{store, background};
        FakeSetupDisks disks{scheduler, service, dir.filePath("media")};
        DiskSetup setup{disks, manager, store, media, scheduler};
        // The disk as the user chose it. The run lists the disks afresh and compares, so tests
        // change the listing in `disks` and leave this one alone.
        PhysicalDisk disk{"sdb", "Acme Stick", 100 * MiB, {}, acme};

        QStringList log;
        std::optional<QString> message;
        // A count, not a flag, so that a completion called twice is noticed.
        int completions = 0;
        // This and the next flag start with the value that fails the tests' checks, so a callback
        // that never ran can't pass for a good result.
        bool suppressedAtCompletion = true;
        bool suppressedWhileRunning = false;
        // Devices whose mount requests fail, as a volume that never comes up.
        QSet<QString> refuseMounts;

        // The folders are moved into their member before `store` is constructed, because members
        // are initialised in declaration order. The store therefore already sees them.
        explicit Fixture(QStringList studio = {}) : studioFolders(std::move(studio))
        {
            QObject::connect(&manager, &DiskManager::driveMounted, &media,
                             &MediaSettings::applyOnMount);
            manager.start();
            // Past the start-up scan: new volumes are plugged-in volumes, which the program's
            // automounter handles like any other.
            scheduler.advance(DiskManager::initialScanWindow);
            // The whole device is marked as not mountable, so that it isn't taken for a volume.
            FakeDiskService::Disk whole;
            whole.bsdName = "sdb";
            whole.description->volumeMountable = false;
            service.add("sdb", whole);
            // With the fake's own mounting off, new volumes come up only through the requests in
            // service.pending, which answerMounts() serves or refuses.
            disks.automount = false;
            // The last three values are external, systemUses and mountedVolumes: an external disk
            // that holds nothing of the system and has nothing mounted.
            disks.disks = {{"sdb", "Acme Stick", 100 * MiB, acme, true, {}, {}}};
        }

        void run(const DriveTemplate& tmpl, const QString& project = QStringLiteral("P"))
        {
            setup.run(
                tmpl, project, disk,
                [this](const QString& line) {
                    log << line;
                    // Overwritten at each line, so it ends with the state at the last one. The
                    // suspension has to reach that far for the check to hold.
                    suppressedWhileRunning = manager.plugInGuard().suppressPolicy();
                },
                [this](const std::optional<QString>& m) {
                    // The guard is read inside the callback, which shows that the suspension ended
                    // before the completion was called and not just soon after.
                    ++completions;
                    message = m;
                    suppressedAtCompletion = manager.plugInGuard().suppressPolicy();
                });
        }

        // Mount requests are answered as the daemon would: a mount point appears, then the
        // request completes.
        void answerMounts()
        {
            // The request leaves the queue before its completion runs, since a completion may
            // queue further requests. Those are answered in the same pass.
            while (!service.pending.isEmpty()) {
                FakeDiskService::Request request = service.pending.takeFirst();
                QVERIFY(request.kind == FakeDiskService::Request::Kind::mount);
                if (refuseMounts.contains(request.disk)) {
                    request.completion(DiskError{DiskError::Kind::other, {}, "refused"});
                    continue;
                }
                FakeDiskService::Disk volume;
                volume.bsdName = request.disk;
                // Empty when the device has gone since the request was made; the request then ends
                // as not found.
                volume.description = service.description(request.disk);
                if (!volume.description) {
                    request.completion(DiskError{DiskError::Kind::notFound, {}, {}});
                    continue;
                }
                // change() gets a complete Disk, so the whole disk and the description are carried
                // over and only the mount point is new.
                volume.wholeDisk = service.outermostWholeDisk(request.disk);
                volume.description->volumePath =
                    disks.mountPoint(volume.description->volumeName.value_or(request.disk));
                service.change(request.disk, volume);
                request.completion(std::nullopt);
            }
        }

        // Lets virtual time pass in small steps, answering mounts, until the run has ended.
        void settle(std::chrono::milliseconds limit = 60s)
        {
            // The limit is virtual time: 19 s means 190 steps. Requests are answered before each
            // step, so those left by the previous step are served without further delay. Stopping
            // at the limit is no failure here; the caller checks `completions`.
            for (auto passed = 0ms; completions == 0 && passed < limit; passed += 100ms) {
                answerMounts();
                scheduler.advance(100ms);
            }
            scheduler.runPending();
        }

        // The record of the new volume called `name` (not of any other disk's namesake).
        const KnownDrive* known(const QString& name) const
        {
            // Goes through the manager's drives because a KnownDrive is matched by id alone. Null
            // means that the volume isn't listed or has no record.
            for (const Drive& drive : manager.drives()) {
                if (drive.physicalDisk != QStringLiteral("sdb") || drive.name != name)
                    continue;
                for (const KnownDrive& k : store.config().knownDrives)
                    if (k.id == drive.id)
                        return &k;
            }
            return nullptr;
        }

        QString mounted(const QString& label) const { return dir.filePath("media/" + label); }
    };

    // The template most tests start from. Its volumes become sdb1, sdb2 and sdb3 in this order,
    // and each has a different Avid policy.
    static DriveTemplate threeVolumes()
    {
        DriveTemplate t;
        t.name = "Three";
        t.scheme = "APFS";
        t.createProject = true;
        DriveTemplate::Volume media{"{PROJECT}_MEDIA", AvidPolicy::active, SpotlightPolicy::off};
        DriveTemplate::Volume gfx{"{PROJECT}_GFX", AvidPolicy::leave, SpotlightPolicy::on};
        // Two folders to create, one of them nested, and two that lead out of the volume. The bad
        // ones sit in the middle, so the test also shows that "Stills" is still made after them.
        gfx.folders = QStringList{"AE/Renders", "../escape", "/tmp/absolute", "Stills"};
        // Of the 98 MiB that can be used on the 100 MiB disk this takes 20, and the remaining 78
        // are halved into 39 for each volume without a quota.
        gfx.quota = "20MiB";
        DriveTemplate::Volume archive{"{PROJECT}_ARCHIVAL", AvidPolicy::inactive};
        t.volumes = {media, gfx, archive};
        return t;
    }

    // Lists what is below `root` as relative paths: "/m/P_GFX/AE" under "/m/P_GFX" becomes "AE".
    // Hidden entries are left out, so .trackerignore needs a check of its own. A root that doesn't
    // exist gives an empty list too.
    static QStringList tree(const QString& root)
    {
        QStringList result;
        QDirIterator it(root, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            result << it.next().mid(root.size() + 1);
        // QDirIterator promises no order, and the result is compared with fixed lists.
        result.sort();
        return result;
    }

private Q_SLOTS:
    // Where the studio locks the projects, the run sets up the volumes and says that the
    // template's project was not made, rather than make one that would not last.
    void lockedProjectsAreNotCreated()
    {
        QTemporaryDir etc;
        QVERIFY(QDir().mkpath(etc.filePath("Berthline")));
        QFile studio(etc.filePath("Berthline/config.json"));
        QVERIFY(studio.open(QIODevice::WriteOnly));
        studio.write(R"({"locked": ["projects"]})");
        // Closing writes out the buffered text, which must be on disk before the Fixture below
        // makes its store.
        studio.close();
        Fixture f({etc.filePath("Berthline")});
        f.run(threeVolumes());
        f.settle();
        QCOMPARE(f.completions, 1);
        QCOMPARE(f.message, std::nullopt);
        QCOMPARE(f.log.last(),
                 warn + "Project \"P\" not created: projects are set by your administrator.");
        QVERIFY(f.log.contains("✓ P_ARCHIVAL"));
        QVERIFY(f.store.config().projects.isEmpty());
    }

    void multiVolumeRun()
    {
        Fixture f;
        // A mounted volume of the same name on another disk is not one of the new ones.
        FakeDiskService::Disk other = FakeDiskService::volume(
            "sdc1", "P_MEDIA", "0b9c5a3e-9999-4a2b-9c3d-999999999999", "sdc");
        // The mount path makes this namesake a mounted drive, so a run that searched by name alone
        // would pick it up.
        other.description->volumePath = f.disks.mountPoint("elsewhere");
        f.service.add("sdc1", other);

        f.run(threeVolumes());
        QCOMPARE(f.completions, 0); // nothing inside the call
        f.settle();

        QCOMPARE(f.completions, 1);
        QCOMPARE(f.message, std::nullopt);
        QCOMPARE(f.log, QStringList({
                            "Erasing sdb (Acme Stick) as ext4…",
                            "Adding volume P_MEDIA…",
                            "Adding volume P_GFX…",
                            "Adding volume P_ARCHIVAL…",
                            "Waiting for volumes to mount…",
                            "✓ P_MEDIA",
                            warn + "Folder \"../escape\" is outside P_GFX; not created.",
                            warn + "Folder \"/tmp/absolute\" is outside P_GFX; not created.",
                            "✓ P_GFX",
                            "✓ P_ARCHIVAL",
                            "Created project \"P\" with 3 volumes.",
                        }));
        QVERIFY(f.suppressedWhileRunning);
        QVERIFY(!f.suppressedAtCompletion);
        QVERIFY(!f.setup.isRunning());
        // 98 MiB between the tables: 20 for the quota, 39 each for the others.
        QCOMPARE(f.disks.calls,
                 QStringList({"list", "table sdb", "volume sdb ext4 P_MEDIA 1+39",
                              "volume sdb ext4 P_GFX 40+20", "volume sdb ext4 P_ARCHIVAL 60+39"}));

        // The marker files checked at the end of this test come from indexing work that runs apart
        // from the setup.
        f.media.waitForIndexing();
        QCOMPARE(tree(f.mounted("P_MEDIA")),
                 QStringList({"Avid MediaFiles", "Avid MediaFiles/MXF", "Avid MediaFiles/MXF/1"}));
        QCOMPARE(tree(f.mounted("P_GFX")), QStringList({"AE", "AE/Renders", "Stills"}));
        QCOMPARE(tree(f.mounted("P_ARCHIVAL")), QStringList());
        QVERIFY(!QFileInfo::exists(f.dir.filePath("media/escape")));
        // The namesake on sdc must get no Avid folders, even though P_MEDIA in the template asks
        // for them.
        QVERIFY(!QFileInfo::exists(f.mounted("elsewhere") + "/Avid MediaFiles"));

        const KnownDrive* media = f.known("P_MEDIA");
        const KnownDrive* gfx = f.known("P_GFX");
        const KnownDrive* archive = f.known("P_ARCHIVAL");
        // Checked together before the first dereference, because known() returns null for a volume
        // without a record.
        QVERIFY(media && gfx && archive);
        QCOMPARE(media->avid, AvidPolicy::active);
        QCOMPARE(media->spotlight, SpotlightPolicy::off);
        QCOMPARE(gfx->avid, AvidPolicy::leave);
        QCOMPARE(gfx->spotlight, SpotlightPolicy::on);
        QCOMPARE(archive->avid, AvidPolicy::inactive);
        // The template sets no Spotlight policy for this volume, so the record has none, which
        // differs from an explicit on or off. The mount policy below stays unset for the same
        // reason.
        QCOMPARE(archive->spotlight, std::nullopt);
        QCOMPARE(media->policy, std::nullopt);
        QCOMPARE(gfx->size, 20 * MiB);

        QCOMPARE(f.store.config().projects.size(), 1);
        const Project& project = f.store.config().projects.first();
        QCOMPARE(project.name, "P");
        // The project keeps the ids in template order.
        QCOMPARE(project.driveIDs, QStringList({media->id, gfx->id, archive->id}));
        QVERIFY(!project.hotKey && !project.avidWhileOn && !project.openAfterMount);
        // The indexing policies were applied as the volumes came up.
        QVERIFY(QFileInfo::exists(f.mounted("P_MEDIA") + "/.trackerignore"));
        // Only SpotlightPolicy::off leaves a marker; P_GFX has it on.
        QVERIFY(!QFileInfo::exists(f.mounted("P_GFX") + "/.trackerignore"));
    }

    void volumesTheAutomounterLeavesAreMountedByTheRun()
    {
        Fixture f;
        // The daemon asks that these not be mounted by themselves: the program's automounter
        // leaves them, so only the run's own requests can mount them.
        f.disks.hintAuto = false;
        f.run(threeVolumes());
        // Four steps make 400 ms, just short of the half second between two looks, so no request
        // may exist yet. The fifth step reaches 500 ms and brings one request for each of the
        // three volumes.
        for (int i = 0; i < 4; ++i)
            f.scheduler.advance(100ms);
        QCOMPARE(f.service.pending.size(), 0);
        QCOMPARE(f.log.last(), "Waiting for volumes to mount…");
        f.scheduler.advance(100ms); // the second look
        QCOMPARE(f.service.pending.size(), 3);
        f.settle();
        QCOMPARE(f.message, std::nullopt);
        QCOMPARE(f.log.last(), "Created project \"P\" with 3 volumes.");
        QCOMPARE(f.store.config().projects.first().driveIDs.size(), 3);
    }

    void projectNameWithPlaceholders()
    {
        // The name goes into the log text as it stands, whatever it looks like.
        Fixture f;
        // With chained arg() calls, a name put in first would have its own %1 or %2 replaced by
        // the next argument. This name shows whether the text is built in a single substitution.
        f.run(threeVolumes(), QStringLiteral("Cut %2 %1"));
        f.settle(2s);
        QCOMPARE(f.message, std::nullopt);
        QCOMPARE(f.log.last(), "Created project \"Cut %2 %1\" with 3 volumes.");
        QCOMPARE(f.store.config().projects.first().name, "Cut %2 %1");
    }

    void volumeThatNeverMounts_data()
    {
        QTest::addColumn<QStringList>("refused");
        // An empty text means that no project is expected at all, neither in the log nor in the
        // config.
        QTest::addColumn<QString>("projectLine");
        QTest::newRow("one of three")
            << QStringList{"sdb2"} << "Created project \"P\" with 2 volumes.";
        QTest::newRow("two of three, singular")
            << QStringList{"sdb1", "sdb3"} << "Created project \"P\" with 1 volume.";
        QTest::newRow("none mounts: no project")
            << QStringList{"sdb1", "sdb2", "sdb3"} << QString();
    }

    void volumeThatNeverMounts()
    {
        QFETCH(QStringList, refused);
        QFETCH(QString, projectLine);
        Fixture f;
        f.refuseMounts = QSet<QString>(refused.cbegin(), refused.cend());
        f.run(threeVolumes());
        f.settle(19s);
        QCOMPARE(f.completions, 0); // still waiting: 40 looks, half a second apart
        // settle() goes on from the current virtual time, so this reaches 21 s in all, past the 20
        // s that 40 looks cover.
        f.settle(2s);
        QCOMPARE(f.completions, 1);
        QCOMPARE(f.message, std::nullopt); // a volume that did not mount is no failure
        const QStringList names{"P_MEDIA", "P_GFX", "P_ARCHIVAL"};
        QStringList ending;
        for (int i = 0; i < 3; ++i) {
            // Partition numbers start at 1 and the names at 0: sdb2 is names.at(1), P_GFX.
            if (refused.contains(QStringLiteral("sdb%1").arg(i + 1))) {
                ending << warn + names.at(i) + " didn't mount; skipped.";
            } else {
                // Folder warnings appear only for a volume that mounted, and ahead of its tick,
                // since folders are created between the mount and the tick.
                if (i == 1)
                    ending << warn + "Folder \"../escape\" is outside P_GFX; not created."
                           << warn + "Folder \"/tmp/absolute\" is outside P_GFX; not created.";
                ending << "✓ " + names.at(i);
            }
        }
        if (!projectLine.isEmpty())
            ending << projectLine;
        // Skips the five lines before the outcome: one for erasing, three for adding volumes and
        // one for waiting.
        QCOMPARE(f.log.mid(5), ending);
        QCOMPARE(f.store.config().projects.size(), projectLine.isEmpty() ? 0 : 1);
        QVERIFY(!f.suppressedAtCompletion);
        for (const QString& device : refused) {
            // Takes the last digit of the device name: "sdb3" gives 3 - 1 = 2, P_ARCHIVAL.
            const int i = device.back().digitValue() - 1;
            // A record may or may not exist for a volume that stayed unmounted, but it must not
            // carry the template's policy.
            QVERIFY(!f.known(names.at(i)) || !f.known(names.at(i))->avid);
        }
    }

    void exfatMakesOneVolume()
    {
        Fixture f;
        DriveTemplate t = threeVolumes();
        t.scheme = "exfat";
        // With project COAST this becomes COAST_CAMERA_CARDS, 18 characters, while an exFAT label
        // holds 11: COAST_CAMER. The log keeps using the full name; the disk and the drive record
        // have the short one.
        t.volumes.first().name = "{PROJECT}_CAMERA_CARDS";
        f.run(t, "COAST");
        f.settle();
        QCOMPARE(f.message, std::nullopt);
        QCOMPARE(f.log,
                 QStringList({
                     "Erasing sdb (Acme Stick) as ExFAT \"COAST_CAMERA_CARDS\"…",
                     "Note: ExFAT labels are short; COAST_CAMERA_CARDS is labelled COAST_CAMER.",
                     "Note: ExFAT templates create one volume; extra volumes were skipped.",
                     "Waiting for volumes to mount…",
                     "✓ COAST_CAMERA_CARDS",
                     "Created project \"COAST\" with 1 volume.",
                 }));
        // "1+98" is start and size in MiB. Without a quota the one volume fills the 100 MiB disk
        // except for the first and last MiB.
        QCOMPARE(f.disks.calls,
                 QStringList({"list", "table sdb", "volume sdb exfat COAST_CAMER 1+98"}));
        QCOMPARE(f.store.config().knownDrives.size(), 1);
        QCOMPARE(f.store.config().knownDrives.first().name, "COAST_CAMER");
    }

    void mountedVolumesAreUnmountedFirst()
    {
        Fixture f;
        f.disks.disks.first().mountedVolumes = {"sdb1", "sdb2"};
        DriveTemplate t = threeVolumes();
        // For this scheme the first log line names the volume, while for APFS it ends after "ext4"
        // and the volumes get lines of their own.
        t.scheme = "ext4";
        f.run(t);
        f.settle();
        QCOMPARE(f.message, std::nullopt);
        QCOMPARE(f.disks.calls.mid(0, 4),
                 QStringList({"list", "unmount sdb1", "unmount sdb2", "table sdb"}));
        QCOMPARE(f.log.first(), "Erasing sdb (Acme Stick) as ext4 \"P_MEDIA\"…");
    }

    void failures_data()
    {
        using Change = std::function<void(Fixture&, DriveTemplate&)>;
        // The row holds a function instead of ready data, because the Fixture it alters is created
        // only in failures(). The alias there must name the same type, or QFETCH stops the test.
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("log");

        // A run that got no further than the listing: nothing was unmounted or written.
        const QStringList listed{"list"};
        QTest::newRow("disk gone")
            << Change([](Fixture& f, DriveTemplate&) { f.disks.disks.clear(); })
            << "sdb is no longer connected." << listed << QStringList();
        // The device name alone proves nothing, as a name like sdb can pass to another disk, so
        // the identity is compared too.
        QTest::newRow("another disk under the name") << Change([](Fixture& f, DriveTemplate&) {
            f.disks.disks.first().identity = "loop:/other.img";
        }) << "sdb is no longer the disk that was chosen (Acme Stick). Choose the disk again."
                                                     << listed << QStringList();
        // A card reader keeps its identity whatever card is in it, so the size, 64 MiB against the
        // chosen 100, is what gives the change away.
        QTest::newRow("same drive, other size (another card in the reader)")
            << Change([](Fixture& f, DriveTemplate&) { f.disks.disks.first().size = 64 * MiB; })
            << "sdb is no longer the disk that was chosen (Acme Stick). Choose the disk again."
            << listed << QStringList();
        QTest::newRow("no longer external")
            << Change([](Fixture& f, DriveTemplate&) { f.disks.disks.first().external = false; })
            << "sdb is not an external disk; it can't be erased." << listed << QStringList();
        QTest::newRow("holds the system") << Change([](Fixture& f, DriveTemplate&) {
            f.disks.disks.first().systemUses = {"/", "swap"};
        }) << "sdb holds this computer's system (/, swap); it can't be erased."
                                          << listed << QStringList();
        // Sizes are read before the erase, so a mistake in the last volume stops the run while the
        // disk is still untouched.
        QTest::newRow("size text")
            << Change([](Fixture&, DriveTemplate& t) { t.volumes.last().reserve = "lots"; })
            << "Couldn't read the size \"lots\" of P_ARCHIVAL." << listed << QStringList();
        // A volume that can't be unmounted ends the run before the partition table is written.
        QTest::newRow("busy volume") << Change([](Fixture& f, DriveTemplate&) {
            f.disks.disks.first().mountedVolumes = {"sdb1"};
            f.disks.failures.insert("unmount sdb1", "target is busy");
        }) << "Erase failed:\ntarget is busy"
                                     << QStringList{"list", "unmount sdb1"}
                                     << QStringList{"Erasing sdb (Acme Stick) as ext4…"};
        QTest::newRow("partition table") << Change([](Fixture& f, DriveTemplate&) {
            f.disks.failures.insert("table sdb", "I/O error");
        }) << "Erase failed:\nI/O error" << QStringList{"list", "table sdb"}
                                         << QStringList{"Erasing sdb (Acme Stick) as ext4…"};
        // The first volume is already made at this point. The run stops at the second, names it in
        // the message and doesn't try the third.
        QTest::newRow("second volume")
            << Change([](Fixture& f, DriveTemplate&) {
                   f.disks.failures.insert("volume 2", "mkfs failed");
               })
            << "Couldn't add P_GFX:\nmkfs failed"
            << QStringList{"list", "table sdb", "volume sdb ext4 P_MEDIA 1+39",
                           "volume sdb ext4 P_GFX 40+20"}
            << QStringList{"Erasing sdb (Acme Stick) as ext4…", "Adding volume P_MEDIA…",
                           "Adding volume P_GFX…"};
        // Where the scheme makes a single volume, creating it counts as part of the erase. The
        // message therefore starts with "Erase failed" and not with "Couldn't add".
        QTest::newRow("the one volume of an ext4 disk")
            << Change([](Fixture& f, DriveTemplate& t) {
                   t.scheme = "HFS+";
                   f.disks.failures.insert("volume 1", "mkfs failed");
               })
            << "Erase failed:\nmkfs failed"
            << QStringList{"list", "table sdb", "volume sdb ext4 P_MEDIA 1+98"}
            << QStringList{"Erasing sdb (Acme Stick) as ext4 \"P_MEDIA\"…"};
    }

    void failures()
    {
        using Change = std::function<void(Fixture&, DriveTemplate&)>;
        QFETCH(Change, change);
        QFETCH(QString, message);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, log);

        Fixture f;
        DriveTemplate t = threeVolumes();
        // The change must come before run(), which uses both the fake's disks and the template.
        change(f, t);
        f.run(t);
        f.settle();
        QCOMPARE(f.completions, 1);
        QCOMPARE(f.message, std::optional<QString>(message));
        QCOMPARE(f.disks.calls, calls);
        QCOMPARE(f.log, log);
        QVERIFY(!f.suppressedAtCompletion);
        QVERIFY(!f.manager.plugInGuard().suppressPolicy());
        QVERIFY(!f.setup.isRunning());
        QVERIFY(f.store.config().projects.isEmpty());
        // Longer than the 20 s a run waits for mounts, so a timer left over from the failed run
        // would show up as a second completion.
        f.scheduler.advance(30s);
        QCOMPARE(f.completions, 1);
    }

    void emptyTemplate()
    {
        Fixture f;
        DriveTemplate t;
        t.scheme = "APFS";
        f.run(t);
        // Checked before the scheduler runs: an empty template must not leave the plug-in policy
        // suspended even for the moment until its message arrives.
        QVERIFY(!f.manager.plugInGuard().suppressPolicy());
        QCOMPARE(f.completions, 0);
        f.scheduler.runPending();
        QCOMPARE(f.message, std::optional<QString>("Template has no volumes."));
        QCOMPARE(f.completions, 1);
        // Not even a listing was asked for, so the template is checked before the disks are.
        QVERIFY(f.disks.calls.isEmpty());
        QVERIFY(f.log.isEmpty());
    }

    void diskUnpluggedWhileWaiting()
    {
        Fixture f;
        // Refusing all mounts keeps the run in its waiting phase, which is where the disk is
        // pulled out.
        f.refuseMounts = {"sdb1", "sdb2", "sdb3"};
        f.run(threeVolumes());
        f.settle(3s);
        QCOMPARE(f.completions, 0);
        // Partitions go before the disk that holds them.
        for (const char* device : {"sdb1", "sdb2", "sdb3", "sdb"})
            f.service.remove(device);
        f.settle();
        QCOMPARE(f.message, std::optional<QString>("sdb was disconnected during setup."));
        QCOMPARE(f.log.last(), "Waiting for volumes to mount…");
        QVERIFY(!f.suppressedAtCompletion);
    }

    void oneRunAtATime()
    {
        Fixture f;
        f.run(threeVolumes());
        std::optional<QString> second;
        // The "none" stands for success, so an empty `second` can only mean that the callback
        // hasn't run.
        f.setup.run(threeVolumes(), "Q", f.disk, {},
                    [&](const std::optional<QString>& m) { second = m.value_or("none"); });
        f.scheduler.runPending();
        QCOMPARE(second, std::optional<QString>("A drive setup is already running."));
        // The refused call must leave the first run undisturbed, which still ends with success.
        f.settle();
        QCOMPARE(f.message, std::nullopt);
        // The completion of a run may start the next one.
        std::optional<QString> next;
        f.setup.run(DriveTemplate(), "Q", f.disk, {},
                    [&](const std::optional<QString>& m) { next = m.value_or("none"); });
        f.scheduler.runPending();
        QCOMPARE(next, std::optional<QString>("Template has no volumes."));
    }

    void externalDisksSkipInternalAndSystemDisks()
    {
        Fixture f;
        FakeDiskService::Disk volume =
            FakeDiskService::volume("sdb1", "OLD", "0b9c5a3e-7777-4a2b-9c3d-777777777777", "sdb");
        // Makes the manager know sdb1 as "OLD". Without it the listing would have only a device
        // name for the mounted volume.
        f.service.add("sdb1", volume);
        f.scheduler.runPending();
        // Two of the four may be offered. sda drops out because it isn't external, and sdc, though
        // external, because "/" is on it.
        f.disks.disks = {
            {"loop3", "", 64 * MiB, "loop:/x.img", true, {}, {}},
            {"sda", "Internal SSD", 500 * MiB, "/drives/ssd", false, {}, {}},
            {"sdb", "Acme Stick", 100 * MiB, acme, true, {}, {"sdb1"}},
            {"sdc", "Boot Stick", 100 * MiB, "/drives/boot", true, {"/"}, {}},
        };
        std::optional<QList<PhysicalDisk>> listed;
        f.setup.externalDisks([&](const QList<PhysicalDisk>& d) { listed = d; });
        // The answer comes through the scheduler, never inside the call.
        QVERIFY(!listed);
        f.scheduler.runPending();
        QVERIFY(listed);
        // An empty description falls back to the device name, as for loop3, and mounted volumes
        // are given by their names: sdb1 becomes "OLD".
        QCOMPARE(*listed, QList<PhysicalDisk>({{"loop3", "loop3", 64 * MiB, {}, "loop:/x.img"},
                                               {"sdb", "Acme Stick", 100 * MiB, {"OLD"}, acme}}));
    }
};

QTEST_GUILESS_MAIN(TestSetupRun)
#include "tst_setuprun.moc"

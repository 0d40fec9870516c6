/*
 * Runs the Avid folder switch and the indexing markers against a real ext4 partition, so that
 * renames, unmounts and a read-only mount behave as they do on a drive. initTestCase adds the
 * disk, mounts it and fills in the shared drive, whose mount URL supplies the paths that the tests
 * check. The test slots run in declaration order on that one volume and build on each other: the
 * first makes the clip, the second switches its folder off and on again, and the third needs the
 * folder to be active.
 */
#include "MediaTestSupport.h"
#include "TestBed.h"
#include "VirtualScheduler.h"
#include "config/ConfigStore.h"
#include "media/MediaSettings.h"
#include "media/Spotlight.h"
#include "platform/Background.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using AvidMedia::State;

// Media folder switching and indexing markers on a real ext4 volume that UDisks2 mounted from a
// loop drive, kept across unmounts.
class TestMediaVolume : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestBed> bed;
    QString partition;
    QTemporaryDir configFolder;
    VirtualScheduler scheduler;
    std::unique_ptr<ConfigStore> store;
    // Declared after scheduler, which it is built on: members are initialised in declaration
    // order.
    Background background{scheduler};
    std::unique_ptr<MediaSettings> settings;
    Drive drive;

    // Needs drive.mountURL to be set, which initTestCase does before the tests run.
    QString mountPath() const { return drive.mountURL->toLocalFile(); }

    bool exists(const QString& name) const { return QFile::exists(mountPath() + u'/' + name); }

    // Unmounts and mounts the volume through UDisks2, as when the drive is plugged in again.
    bool remount()
    {
        // A null answer means the unmount failed, while an empty one passes; a mount has to answer
        // with a path.
        if (bed->run("unmount", {partition}).isNull())
            return false;
        const QString mountPoint = bed->run("mount", {partition});
        if (mountPoint.isEmpty())
            return false;
        // The mount point may differ from the last one, and mountPath() follows what is stored
        // here.
        drive.mountURL = QUrl::fromLocalFile(mountPoint);
        return true;
    }

    // Replaces the whole configuration with this one drive, so policies from an earlier call don't
    // linger.
    void remember(AvidPolicy avid, SpotlightPolicy spotlight)
    {
        KnownDrive known;
        known.id = drive.id;
        known.name = drive.name;
        known.avid = avid;
        known.spotlight = spotlight;
        AppConfig config;
        config.knownDrives = {known};
        store->setConfig(config);
    }

    static bool runMount(const QStringList& arguments)
    {
        QProcess process;
        // Lets mount's own error text show up in the test output.
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral("mount"), arguments);
        // A timeout or a failed start gives false too; the exit code has a meaning just after a
        // normal exit.
        return process.waitForFinished(30'000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        BERTHLINE_START_TESTBED(bed);
        const QString disk = bed->addDisk({"ext4:Media:16"});
        QVERIFY(!disk.isEmpty());
        // Linux names a loop drive's partitions with a "p" and the number: loop7 gives loop7p1.
        partition = disk + "p1";
        const QString mountPoint = bed->run("mount", {partition});
        QVERIFY(!mountPoint.isEmpty());

        store = std::make_unique<ConfigStore>(configFolder.path(), scheduler);
        settings = std::make_unique<MediaSettings>(*store, background);
        drive.id = QStringLiteral("0B9C5A3E-1111-4A2B-9C3D-AAAAAAAAAAAA");
        drive.bsdName = partition;
        drive.physicalDisk = disk;
        drive.name = QStringLiteral("Media");
        drive.mountURL = QUrl::fromLocalFile(mountPoint);
    }

    void cleanupTestCase()
    {
        // Reverse order of creation: settings was built on *store, and the bed that holds the
        // volume came first.
        settings.reset();
        store.reset();
        bed.reset();
    }

    void switchesTheMediaFolder()
    {
        QVERIFY(QDir(mountPath()).mkpath("Avid MediaFiles/MXF/1"));
        // NewOnly creates the file and fails if it exists, but makes no folders, hence mkpath
        // first. The temporary QFile closes it at once.
        QVERIFY(QFile(mountPath() + "/Avid MediaFiles/MXF/1/clip.mxf").open(QIODevice::NewOnly));
        settings->refreshAvid(drive);
        QCOMPARE(settings->avidState(drive), std::optional<State>(State::active()));

        QCOMPARE(switchAvid(*settings, false, drive), std::nullopt);
        QVERIFY(!exists("Avid MediaFiles"));
        QVERIFY(exists("Avid MediaFiles OFF/MXF/1/clip.mxf"));
        QVERIFY(exists("lost+found")); // the file system's own folder is left alone
        QCOMPARE(settings->avidState(drive),
                 std::optional<State>(State::inactive("Avid MediaFiles OFF")));

        QCOMPARE(switchAvid(*settings, true, drive), std::nullopt);
        QVERIFY(exists("Avid MediaFiles/MXF/1/clip.mxf"));
        QVERIFY(!exists("Avid MediaFiles OFF"));
        QCOMPARE(settings->avidState(drive), std::optional<State>(State::active()));
    }

    // The point of both switches: the drive comes back hidden (or shown) the next time it mounts.
    void policiesApplyWhenTheDriveMounts()
    {
        remember(AvidPolicy::inactive, SpotlightPolicy::off);
        QVERIFY(remount());
        settings->applyOnMount(drive);
        QVERIFY(settings->waitForIndexing(30'000));
        QVERIFY(exists("Avid MediaFiles OFF/MXF/1/clip.mxf"));
        QVERIFY(exists(Spotlight::ignoreMarker));
        QVERIFY(exists(Spotlight::macMarker));

        QVERIFY(remount());
        // No applyOnMount since this mount: both values are read straight from the volume, so they
        // show what survived the unmount.
        QCOMPARE(AvidMedia::state(*drive.mountURL), State::inactive("Avid MediaFiles OFF"));
        QCOMPARE(Spotlight::isEnabled(*drive.mountURL), std::optional<bool>(false));

        remember(AvidPolicy::active, SpotlightPolicy::on);
        settings->applyOnMount(drive);
        QVERIFY(settings->waitForIndexing(30'000));
        QVERIFY(exists("Avid MediaFiles/MXF/1/clip.mxf"));
        QVERIFY(!exists(Spotlight::ignoreMarker));
        QVERIFY(!exists(Spotlight::macMarker));
        QCOMPARE(settings->avidState(drive), std::optional<State>(State::active()));
    }

    void readOnlyVolumeRefusesTheSwitch()
    {
        QVERIFY(exists("Avid MediaFiles"));
        QVERIFY(runMount({"-o", "remount,ro", mountPath()}));
        const QString reason = qt_error_string(EROFS);
        QCOMPARE(switchAvid(*settings, false, drive), QString("Avid MediaFiles: " + reason));
        // Both markers are tried even though the first one fails, and the answer has one line for
        // each.
        QCOMPARE(Spotlight::set(false, *drive.mountURL),
                 QString(".trackerignore: " + reason + "\n.metadata_never_index: " + reason));
        QVERIFY(exists("Avid MediaFiles"));
        QCOMPARE(settings->avidState(drive), std::optional<State>(State::active()));
        QVERIFY(runMount({"-o", "remount,rw", mountPath()}));
    }
};

QTEST_GUILESS_MAIN(TestMediaVolume)
#include "tst_media_volume.moc"

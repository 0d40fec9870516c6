/*
 * Runs VolumesFolder against real symbolic links in a temporary home and checks which links exist,
 * where they point and what gets saved or notified. A test changes the harness's config or drive
 * list, which has no effect until update() hands both over and waits for the work to end. The
 * results are then read back from disk and through stablePath(). Several tests build on state left
 * by earlier updates, so the order of their steps matters. Two tests create a second VolumesFolder
 * with the harness's background and notifier, to get a fresh run or a different state folder.
 */
#include "FakeNotifier.h"
#include "VirtualScheduler.h"
#include "platform/Background.h"
#include "volumes/VolumesFolder.h"
#include "volumes/VolumesState.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// The ids differ while both drives are called "Rushes", so the id is all that tells them apart.
const QString idA = QStringLiteral("0B9C5A3E-0001-4A2B-9C3D-AAAAAAAAAAAA");
const QString idB = QStringLiteral("0B9C5A3E-0002-4A2B-9C3D-AAAAAAAAAAAA");

// A home of its own with a Volumes folder, a state folder and mount folders for fake drives;
// the folder's work runs on the real background pool against the real file system.
struct Harness {
    // Members are built in this order and destroyed in reverse: volumes takes references or paths
    // from those above it, and the temporary folder, declared first, is deleted last.
    QTemporaryDir home;
    VirtualScheduler scheduler;
    Background background{scheduler};
    FakeNotifier notifier;
    VolumesFolder volumes{background, notifier, home.filePath("state")};
    AppConfig config;
    QList<Drive> drives;

    Harness()
    {
        config.volumesFolder = folder();
        // The shared name forces a clash: one drive can have "Rushes" and the other has to take
        // "Rushes 2".
        config.knownDrives = {KnownDrive{idA, "Rushes", 1, {}, {}, {}, {}},
                              KnownDrive{idB, "Rushes", 1, {}, {}, {}, {}}};
    }

    QString folder() const { return home.filePath("Volumes"); }
    QString link(const QString& name) const { return QDir(folder()).filePath(name); }
    // Reads the link itself, so it works for a dangling link too; the result is empty when the
    // entry is not a link.
    QString target(const QString& name) const { return QFileInfo(link(name)).symLinkTarget(); }

    // A mount folder of its own for the drive, made on first use.
    QString mountFolder(const QString& name) const
    {
        const QString path = home.filePath("media/" + name);
        QDir().mkpath(path);
        return path;
    }

    // Drops an earlier entry with the same id first, so a drive is in the list at most once and
    // mounting it again elsewhere means a move. A remounted drive goes to the end of the list.
    void mount(const QString& id, const QString& at)
    {
        unmount(id);
        Drive drive;
        drive.id = id;
        drive.name = "Rushes";
        drive.mountURL = QUrl::fromLocalFile(mountFolder(at));
        drives.append(drive);
    }

    void unmount(const QString& id)
    {
        drives.removeIf([&](const Drive& drive) { return drive.id == id; });
    }

    // Hands the state over and waits until the folder has settled.
    bool update()
    {
        // Events are processed while waiting, because results queued to this thread could not
        // arrive if it simply slept. After five seconds the wait gives up and returns false, so a
        // hang fails the calling QVERIFY instead of blocking the run.
        volumes.update(config, drives);
        QDeadlineTimer deadline(5000);
        while (volumes.busy() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !volumes.busy();
    }

    QStringList entries() const
    {
        // QDir leaves out broken links unless System is set, and dot files unless Hidden is set;
        // with both, a stray leftover shows up. A folder that does not exist gives an empty list
        // as well.
        return QDir(folder()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                        QDir::NoDotAndDotDot);
    }
};

} // namespace

// The Volumes folder on a real folder: links made, kept, moved and removed, and never anything
// that is not its own.
class TestVolumesFolder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // An empty setting means Volumes under the home folder, "~/" is expanded, and doubled or
    // trailing slashes are cleaned away. Switched off, the result is empty even though a path is
    // set.
    void folderOf_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("folder");
        const QString home = QDir::homePath();
        QTest::newRow("default") << true << "" << home + "/Volumes";
        QTest::newRow("under home") << true << "~/Media/Links/" << home + "/Media/Links";
        QTest::newRow("absolute") << true << "/srv//Volumes"
                                  << "/srv/Volumes";
        QTest::newRow("off") << false << "/srv/Volumes"
                             << "";
    }

    void folderOf()
    {
        QFETCH(bool, on);
        QFETCH(QString, setting);
        AppConfig config;
        config.volumesFolderOn = on;
        config.volumesFolder = setting;
        QTEST(VolumesFolder::folderOf(config), "folder");
    }

    void sameNameDrivesKeepTheirNames()
    {
        Harness h;
        h.mount(idA, "Rushes");
        h.mount(idB, "Rushes1");
        QVERIFY(h.update());
        QCOMPARE(h.entries(), (QStringList{"Rushes", "Rushes 2"}));
        QCOMPARE(h.target("Rushes"), h.mountFolder("Rushes"));
        QCOMPARE(h.target("Rushes 2"), h.mountFolder("Rushes1"));
        QCOMPARE(h.volumes.stablePath(idA), h.link("Rushes"));
        QCOMPARE(h.volumes.stablePath(idB), h.link("Rushes 2"));

        // Unplugged, then back in reverse order: the system's folders swap, the names do not.
        h.unmount(idA);
        h.unmount(idB);
        QVERIFY(h.update());
        QVERIFY(h.entries().isEmpty());
        QVERIFY(!h.volumes.stablePath(idA));
        // B comes back alone, in an update of its own, while no link called "Rushes" exists.
        // Handing out names by order of arrival would give it "Rushes"; the remembered name keeps
        // it at "Rushes 2".
        h.mount(idB, "Rushes");
        QVERIFY(h.update());
        h.mount(idA, "Rushes1");
        QVERIFY(h.update());
        QCOMPARE(h.target("Rushes"), h.mountFolder("Rushes1"));
        QCOMPARE(h.target("Rushes 2"), h.mountFolder("Rushes"));

        // A new run reads the names from the state file.
        VolumesFolder again{h.background, h.notifier, h.home.filePath("state")};
        // Only B is mounted for the new run, so nothing but the saved names can lead it to "Rushes
        // 2" while "Rushes" has no drive.
        h.drives.clear();
        h.mount(idB, "Rushes3");
        // Called directly, since the harness's update() would drive its own VolumesFolder instead
        // of this one.
        again.update(h.config, h.drives);
        QTRY_VERIFY(!again.busy());
        QCOMPARE(again.stablePath(idB), h.link("Rushes 2"));
        QCOMPARE(h.target("Rushes 2"), h.mountFolder("Rushes3"));
        QVERIFY(h.notifier.posted.isEmpty());
    }

    void foreignEntriesAreLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a real folder") << "folder";
        QTest::newRow("a file") << "file";
        QTest::newRow("someone else's link") << "link";
        QTest::newRow("someone else's dangling link") << "dangling";
    }

    void foreignEntriesAreLeftAlone()
    {
        QFETCH(QString, kind);
        Harness h;
        // The foreign entry has to be there before the first update, so the test makes the folder
        // itself.
        QVERIFY(QDir().mkpath(h.folder()));
        const QString theirs = h.link("Rushes");
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(theirs + "/Project"));
        } else if (kind == "file") {
            QFile file(theirs);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Five bytes, written out when the file closes at the end of this branch; the size
            // check at the end of the test counts on them.
            file.write("notes");
        } else {
            // The "gone" target is not created, so an existence check that follows links would
            // report the name as free although the link occupies it.
            QVERIFY(QFile::link(kind == "link" ? h.home.path() : h.home.filePath("gone"), theirs));
        }
        const QFileInfo before(theirs);

        h.mount(idA, "Rushes");
        QVERIFY(h.update());
        QCOMPARE(h.volumes.stablePath(idA), h.link("Rushes 2"));
        QCOMPARE(h.target("Rushes 2"), h.mountFolder("Rushes"));

        // Unmounted and the folder turned off: still nothing of theirs is touched.
        h.unmount(idA);
        QVERIFY(h.update());
        h.config.volumesFolderOn = false;
        QVERIFY(h.update());
        // The drive's own "Rushes 2" has gone, and the foreign entry is all that remains.
        QCOMPARE(h.entries(), QStringList{"Rushes"});
        const QFileInfo after(theirs);
        QCOMPARE(after.isSymLink(), before.isSymLink());
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.symLinkTarget(), before.symLinkTarget());
        if (kind == "folder")
            QVERIFY(QFileInfo::exists(theirs + "/Project"));
        if (kind == "file")
            QCOMPARE(after.size(), 5);
    }

    // The signal follows the stable path and not the link's target: the count goes to 1 when the
    // link appears, stays there through the move and the idle update, and reaches 2 when the link
    // goes.
    void linkFollowsTheMountPoint()
    {
        Harness h;
        QSignalSpy changed(&h.volumes, &VolumesFolder::changed);
        h.mount(idA, "Rushes");
        QVERIFY(h.update());
        QCOMPARE(changed.size(), 1);
        h.mount(idA, "Rushes1");
        QVERIFY(h.update());
        QCOMPARE(h.target("Rushes"), h.mountFolder("Rushes1"));
        QCOMPARE(changed.size(), 1); // the same path: nothing to redraw
        QVERIFY(h.update());         // nothing changed: no work, no signal
        QCOMPARE(changed.size(), 1);
        h.unmount(idA);
        QVERIFY(h.update());
        QVERIFY(h.entries().isEmpty());
        QCOMPARE(changed.size(), 2);
    }

    void ourLinkReplacedBySomeoneElseIsTheirs()
    {
        Harness h;
        h.mount(idA, "Rushes");
        QVERIFY(h.update());
        // The name stays the same but now leads to another target. Removing by name alone at the
        // next unmount would delete a link that belongs to someone else.
        QVERIFY(QFile::remove(h.link("Rushes")));
        QVERIFY(QFile::link(h.home.path(), h.link("Rushes")));
        h.unmount(idA);
        QVERIFY(h.update());
        QCOMPARE(h.target("Rushes"), h.home.path());
        // Mounted again, the drive steps aside to the next free name.
        h.mount(idA, "Rushes");
        QVERIFY(h.update());
        QCOMPARE(h.volumes.stablePath(idA), h.link("Rushes 2"));
        QCOMPARE(h.target("Rushes"), h.home.path());
    }

    void linksOfAnEarlierRunAreBroughtUpToDate()
    {
        Harness h;
        QVERIFY(QDir().mkpath(h.folder()));
        VolumesState earlier;
        earlier.names = {{idA, "Rushes", "Rushes"}, {idB, "Rushes", "Rushes 2"}};
        earlier.links = {{idA, h.link("Rushes"), h.mountFolder("Old")},
                         {idB, h.link("Rushes 2"), h.mountFolder("Rushes1")}};
        QVERIFY(QFile::link(h.mountFolder("Old"), h.link("Rushes")));
        QVERIFY(QFile::link(h.mountFolder("Rushes1"), h.link("Rushes 2")));
        // The harness has already built its VolumesFolder by now, so the test relies on the saved
        // state being read no earlier than the first update().
        QVERIFY(earlier.write(VolumesState::fileIn(h.home.filePath("state"))));

        // A is mounted elsewhere now; B is not mounted.
        h.mount(idA, "Rushes");
        QVERIFY(h.update());
        QCOMPARE(h.entries(), QStringList{"Rushes"});
        QCOMPARE(h.target("Rushes"), h.mountFolder("Rushes"));
        const VolumesState now = VolumesState::read(h.volumes.stateFile());
        // B loses its link but keeps its name: two names remain beside the single link of A, so B
        // can return as "Rushes 2".
        QCOMPARE(now.names, earlier.names);
        QCOMPARE(now.links.size(), 1);
        QCOMPARE(now.links[0].target, h.mountFolder("Rushes"));
    }

    void movingTheFolderTakesTheLinksAlong()
    {
        Harness h;
        h.mount(idA, "Rushes");
        QVERIFY(h.update());
        const QString old = h.folder();
        // Neither Links nor Media exists yet, so the parent folder has to be made too.
        h.config.volumesFolder = h.home.filePath("Links/Media");
        QVERIFY(h.update());
        QVERIFY(!QFileInfo(old + "/Rushes").isSymLink());
        QCOMPARE(QFileInfo(h.home.filePath("Links/Media/Rushes")).symLinkTarget(),
                 h.mountFolder("Rushes"));
        QCOMPARE(h.volumes.stablePath(idA), h.home.filePath("Links/Media/Rushes"));
    }

    void folderThatCannotBeMadeIsNotifiedOnce()
    {
        Harness h;
        QFile blocker(h.home.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A folder cannot be created below a regular file, whatever the user's permissions, so
        // this fails even when the tests run as root.
        h.config.volumesFolder = h.home.filePath("file/Volumes");
        h.mount(idA, "Rushes");
        QVERIFY(h.update());
        // The second drive changes the input, so this is a new attempt that fails for the same
        // reason; the count below must still be 1.
        h.mount(idB, "Rushes1");
        QVERIFY(h.update());
        QCOMPARE(h.notifier.posted.size(), 1);
        QCOMPARE(h.notifier.posted[0].first, QStringLiteral("Volumes folder unavailable"));
        QVERIFY2(h.notifier.posted[0].second.contains(h.home.filePath("file") +
                                                      " is a file, not a folder"),
                 qPrintable(h.notifier.posted[0].second));
        QVERIFY(!h.volumes.stablePath(idA));
        // Nothing else changed: no state written, no folder made elsewhere.
        QVERIFY(!QFileInfo::exists(h.volumes.stateFile()));
        // folder() is the harness's default location and not the configured one, so this rules out
        // a silent fallback to it.
        QVERIFY(!QFileInfo::exists(h.folder()));

        // Once the way is clear the links come, and a later failure is told again.
        QVERIFY(QFile::remove(h.home.filePath("file")));
        // Config and drives are the same as in the last update. A failed attempt must therefore
        // not count as settled, or this call would be passed over as unchanged and no link would
        // come.
        QVERIFY(h.update());
        QCOMPARE(h.volumes.stablePath(idA), h.home.filePath("file/Volumes/Rushes"));
        QCOMPARE(h.notifier.posted.size(), 1);
    }

    // A link that could not be put on the list first is not made: a later run would take it
    // for someone else's and never clean it up.
    void noLinkWithoutTheList()
    {
        Harness h;
        QFile blocker(h.home.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The state folder lies below a regular file and cannot be made, while the links folder
        // itself is usable. Saving the list is thus the only step that fails.
        VolumesFolder volumes{h.background, h.notifier, h.home.filePath("file/state")};
        h.mount(idA, "Rushes");
        volumes.update(h.config, h.drives);
        QTRY_VERIFY(!volumes.busy());
        QVERIFY(h.entries().isEmpty());
        QVERIFY(!volumes.stablePath(idA));
        QCOMPARE(h.notifier.posted.size(), 1);
        QVERIFY2(h.notifier.posted[0].second.contains("cannot save the list of its links"),
                 qPrintable(h.notifier.posted[0].second));
    }

    void sharesWithoutALocalFolderGetNoLink()
    {
        Harness h;
        NetworkShare share;
        share.id = QUuid::createUuid();
        // The slash cannot be part of a file name, so the link is expected as "NAS-Media".
        share.name = "NAS/Media";
        h.config.shares = {share};
        Drive gvfs;
        gvfs.id = share.driveID();
        gvfs.name = share.name;
        gvfs.kind = Drive::Kind::network;
        gvfs.mountURL = QUrl("smb://nas.local/media");
        // Set directly, because mount() would name the drive "Rushes" and give it a local folder.
        h.drives = {gvfs};
        QVERIFY(h.update());
        QVERIFY(!h.volumes.stablePath(gvfs.id));
        // The same drive now has a local path, which is all it lacked for a link.
        h.drives[0].mountURL = QUrl::fromLocalFile(h.mountFolder("smb-share"));
        QVERIFY(h.update());
        QCOMPARE(h.volumes.stablePath(gvfs.id), h.link("NAS-Media"));
    }
};

// Provides the event loop that the waits need without requiring a display.
QTEST_GUILESS_MAIN(TestVolumesFolder)
#include "tst_volumesfolder.moc"

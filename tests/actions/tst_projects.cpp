/*
 * Checks projects, which group drive ids under a name so that the drives can be switched on and
 * off together, and the commands that mount or unmount everything. A test plugs drives into its
 * own ActionsBed, keeps their ids for a Project, and then calls the project switch or the drive
 * actions. After settle(), requests() tells what was asked for; the test answers the pending
 * requests and compares the notifications, alerts and opened items. Results appear only once the
 * requests are answered, and some only after the scheduler's time has been moved on as well. Two
 * tests also work on real temporary folders, with background work that has to be waited for.
 */
#include "ActionsBed.h"
#include "platform/SystemWorkspace.h"

#include <QDesktopServices>
#include <QDir>
#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>

namespace
{
// Written in lower case, while drive ids are the same text in upper case; that is why toUpper() is
// used wherever an id is not taken from a Drive.
const QString uuidA = QStringLiteral("0b9c5a3e-1111-4a2b-9c3d-aaaaaaaaaaaa");
const QString uuidB = QStringLiteral("0b9c5a3e-2222-4a2b-9c3d-bbbbbbbbbbbb");
const QString uuidC = QStringLiteral("0b9c5a3e-3333-4a2b-9c3d-cccccccccccc");
const QString uuidD = QStringLiteral("0b9c5a3e-4444-4a2b-9c3d-dddddddddddd");
const QString uuidE = QStringLiteral("0b9c5a3e-5555-4a2b-9c3d-eeeeeeeeeeee");
const QString uuidF = QStringLiteral("0b9c5a3e-6666-4a2b-9c3d-ffffffffffff");

using Posted = QList<std::pair<QString, QString>>;

// Sets only the name and the members; tests that need openAfterMount or avidWhileOn set them on
// the result.
Project makeProject(const QString& name, const QStringList& ids)
{
    Project project;
    project.name = name;
    project.driveIDs = ids;
    return project;
}

// Replaces the whole project list but starts from a copy of the current config, so the drives
// already remembered there are kept.
void storeProjects(ActionsBed& bed, const QList<Project>& projects)
{
    AppConfig config = bed.store.config();
    config.projects = projects;
    bed.store.setConfig(config);
}

// A drive that was seen once and is unplugged now: only its remembered name is left.
QString addGone(ActionsBed& bed, const QString& bsdName, const QString& name, const QString& uuid,
                const QString& wholeDisk)
{
    // The drive has to be added before it is unplugged, since that is how its name comes to be
    // remembered. The id outlives the unplugging and can still be listed in a project.
    const QString id = bed.add(bsdName, name, uuid, wholeDisk, false).id;
    bed.unplug(wholeDisk);
    return id;
}

// The requests waiting in the fake disk service, oldest first, then the shares being mounted or
// unmounted (seen by their labels: a share mount waits for a reachability probe here).
QStringList requests(const ActionsBed& bed)
{
    QStringList found;
    for (const FakeDiskService::Request& request : bed.service.pending)
        found.append((request.kind == FakeDiskService::Request::Kind::mount
                          ? QStringLiteral("mount ")
                          : QStringLiteral("unmount ")) +
                     request.disk);
    QStringList shares;
    const QMap<QString, QString>& inFlight = bed.actions.inFlight();
    // The labels are keyed by drive id, and the prefix picks out the shares. Any label other than
    // mounting is read as an unmount, and the share must still be in the tracker for its name to
    // be looked up.
    for (auto it = inFlight.cbegin(); it != inFlight.cend(); ++it)
        if (it.key().startsWith(QStringLiteral("net:")))
            shares.append((it.value() == DriveActions::mounting
                               ? QStringLiteral("mount share ")
                               : QStringLiteral("unmount share ")) +
                          bed.disks.drive(it.key())->name);
    shares.sort(); // share ids are random
    // Device requests come first, then the shares. As whole strings were sorted, "mount share
    // Share" stands before "unmount share Mounted Share".
    return found + shares;
}

// Present drives written as "A+" (mounted) or "B-" (not mounted); the id is the letter.
QList<Drive> presentDrives(const QStringList& written)
{
    QList<Drive> drives;
    for (const QString& w : written) {
        Drive drive;
        // Only the first character becomes the id, so "A+" gives drive A at /media/test/A, and
        // "B-" gives drive B with no mount URL, which is what makes it unmounted.
        drive.id = w.left(1);
        drive.name = w.left(1);
        if (w.endsWith(u'+'))
            drive.mountURL = QUrl::fromLocalFile(QStringLiteral("/media/test/") + drive.name);
        drives.append(drive);
    }
    return drives;
}

// Receives what the desktop is asked to open, in place of the desktop's handler.
class DesktopHandler : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
    // Filled in step with opened, so equal indexes belong to the same call. The pointers are only
    // compared, not followed.
    QList<QThread*> threads;

public Q_SLOTS:
    // QDesktopServices calls this through the meta-object system by the name given to
    // setUrlHandler(), so it must stay invokable, keep its name and take a single QUrl.
    void open(const QUrl& url)
    {
        opened.append(url);
        threads.append(QThread::currentThread());
    }
};

} // namespace

class TestProjects : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stateRule_data()
    {
        QTest::addColumn<QStringList>("driveIDs");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("connected");
        QTest::addColumn<ProjectState>("state");

        // C is present and unmounted but not a member, so it does not pull the state down to
        // partly mounted.
        QTest::newRow("every member mounted")
            << QStringList{"A", "B"} << QStringList{"A+", "B+", "C-"} << QStringList{"A", "B"}
            << ProjectState::allMounted;
        QTest::newRow("unplugged members do not count")
            << QStringList{"X", "A"} << QStringList{"A+"} << QStringList{"A"}
            << ProjectState::allMounted;
        QTest::newRow("one of two mounted, in the project's order")
            << QStringList{"B", "A"} << QStringList{"A+", "B-"} << QStringList{"B", "A"}
            << ProjectState::partlyMounted;
        QTest::newRow("connected, none mounted")
            << QStringList{"A", "B", "X"} << QStringList{"A-", "B-"} << QStringList{"A", "B"}
            << ProjectState::noneMounted;
        QTest::newRow("everything unplugged") << QStringList{"X", "Y"} << QStringList{"A+"}
                                              << QStringList{} << ProjectState::noneConnected;
        // A project without members ends in the same state as one whose drives are all away,
        // because in both cases the list of connected drives is empty.
        QTest::newRow("no members")
            << QStringList{} << QStringList{"A+"} << QStringList{} << ProjectState::noneConnected;
        QTest::newRow("ids are exact text") << QStringList{"a"} << QStringList{"A+"}
                                            << QStringList{} << ProjectState::noneConnected;
    }

    void stateRule()
    {
        QFETCH(QStringList, driveIDs);
        QFETCH(QStringList, present);
        QFETCH(QStringList, connected);
        QFETCH(ProjectState, state);

        // The rule works in two steps: connectedDrives() picks the members that are present, in
        // the project's order, and of() judges that list without knowing who is missing.
        const QList<Drive> found =
            ProjectStates::connectedDrives(makeProject("Edit", driveIDs), presentDrives(present));
        QCOMPARE(idsOf(found), connected);
        QCOMPARE(ProjectStates::of(found), state);
    }

    void toggleFollowsTheState_data()
    {
        QTest::addColumn<QStringList>("members"); // names of drives set up below
        QTest::addColumn<QStringList>("requests");

        // Alpha is mounted and Bravo is not, so the toggle completes the project: only Bravo is
        // requested and Alpha is left as it is.
        QTest::newRow("partly mounted: on, not off")
            << QStringList{"Alpha", "Bravo"} << QStringList{"mount sdc1"};
        QTest::newRow("none mounted: on")
            << QStringList{"Bravo", "Gone"} << QStringList{"mount sdc1"};
        QTest::newRow("all mounted: off")
            << QStringList{"Alpha", "Gone"} << QStringList{"unmount sdb1"};
        // The unmounted share makes this project partly mounted, so it is turned on. Were the
        // share ignored, Alpha alone would count as all mounted and the request would be "unmount
        // sdb1".
        QTest::newRow("a share counts as connected, mounted or not")
            << QStringList{"Alpha", "Share"} << QStringList{"mount share Share"};
    }

    void toggleFollowsTheState()
    {
        QFETCH(QStringList, members);
        QFETCH(QStringList, requests);

        ActionsBed bed;
        QHash<QString, QString> ids;
        ids.insert("Alpha", bed.add("sdb1", "Alpha", uuidA, "sdb", true).id);
        ids.insert("Bravo", bed.add("sdc1", "Bravo", uuidB, "sdc", false).id);
        ids.insert("Gone", addGone(bed, "sdd1", "Gone", uuidC, "sdd"));
        ids.insert("Share", bed.addShare("Share", false).id);
        QStringList driveIDs;
        for (const QString& member : members)
            driveIDs.append(ids.value(member));

        bed.projects.toggle(makeProject("Edit", driveIDs));
        bed.settle();
        // The leading :: reaches the helper function, which the fetched column of the same name
        // hides here.
        QCOMPARE(::requests(bed), requests);
        QVERIFY(bed.alerts.shown.isEmpty());
    }

    void toggleWithNothingConnected_data()
    {
        QTest::addColumn<int>("members"); // how many of the unplugged drives belong
        QTest::addColumn<QString>("info");

        // The third member has an id that was never plugged in, so there is no name to remember
        // and the general wording takes its place.
        QTest::newRow("remembered names, in the project's order")
            << 3 << "Plug in: Gone One, Gone Two, Unknown drive";
        QTest::newRow("no drives") << 0 << "Add drives to this project in Settings.";
    }

    void toggleWithNothingConnected()
    {
        QFETCH(int, members);
        QFETCH(QString, info);

        ActionsBed bed;
        // Connected but not a member, so it must not keep the alert from appearing.
        bed.add("sdb1", "Alpha", uuidA, "sdb", false);
        const QStringList gone = {addGone(bed, "sdc1", "Gone One", uuidB, "sdc"),
                                  addGone(bed, "sdd1", "Gone Two", uuidC, "sdd"),
                                  uuidD.toUpper()}; // never seen
        int dismissed = 0;
        bed.actions.dismissMenu = [&] { ++dismissed; };

        // A count of 0 gives an empty member list and 3 gives all of them, which selects between
        // the two texts.
        bed.projects.toggle(makeProject("Edit", gone.mid(0, members)));
        QCOMPARE(bed.alerts.shown.size(), 1);
        QCOMPARE(bed.alerts.shown.first().title,
                 QStringLiteral("None of Edit's drives are connected."));
        QCOMPARE(bed.alerts.shown.first().info, info);
        // There is nothing to choose, so no buttons of its own are expected and no answer is
        // prepared for the alert.
        QVERIFY(bed.alerts.shown.first().buttons.isEmpty());
        QCOMPARE(dismissed, 1);
        bed.settle();
        QVERIFY(bed.service.pending.isEmpty());
        QVERIFY(bed.notifier.posted.isEmpty());
    }

    void turnOnNotifications_data()
    {
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QStringList>("failing"); // devices whose mount fails
        QTest::addColumn<int>("atOnce");          // posted before any mount has finished
        QTest::addColumn<Posted>("posted");

        // Bravo is requested before Charlie but answered after it, hence "Charlie, Bravo". The
        // first notice is the one expected at once, as atOnce is 1.
        QTest::newRow("one drive missing, told before the mounts finish")
            << QStringList{"Bravo", "Gone One", "Charlie"} << QStringList{} << 1
            << Posted{{"Edit: 1 drive not connected", "Gone One"},
                      {"Edit is on", "Mounted Charlie, Bravo"}};
        QTest::newRow("two drives missing")
            << QStringList{"Gone Two", "Bravo", "Gone One"} << QStringList{} << 1
            << Posted{{"Edit: 2 drives not connected", "Gone Two, Gone One"},
                      {"Edit is on", "Mounted Bravo"}};
        // No member is missing, so nothing is posted at once, and the failed sdc1 leaves Charlie
        // as the only name.
        QTest::newRow("only what mounted is named")
            << QStringList{"Bravo", "Charlie"} << QStringList{"sdc1"} << 0
            << Posted{{"Edit is on", "Mounted Charlie"}};
        // Turning on is announced only if at least one mount succeeded; here the user gets just
        // the alert about the failure.
        QTest::newRow("nothing mounted: not on")
            << QStringList{"Bravo"} << QStringList{"sdc1"} << 0 << Posted{};
        // With nothing to mount the batch ends inside the call, before the missing are counted.
        QTest::newRow("all mounted already: no on notification")
            << QStringList{"Alpha", "Gone One"} << QStringList{} << 1
            << Posted{{"Edit: 1 drive not connected", "Gone One"}};
    }

    void turnOnNotifications()
    {
        QFETCH(QStringList, members);
        QFETCH(QStringList, failing);
        QFETCH(int, atOnce);
        QFETCH(Posted, posted);

        ActionsBed bed;
        QHash<QString, QString> ids;
        ids.insert("Alpha", bed.add("sdb1", "Alpha", uuidA, "sdb", true).id);
        ids.insert("Bravo", bed.add("sdc1", "Bravo", uuidB, "sdc", false).id);
        ids.insert("Charlie", bed.add("sdd1", "Charlie", uuidC, "sdd", false).id);
        ids.insert("Gone One", addGone(bed, "sde1", "Gone One", uuidD, "sde"));
        ids.insert("Gone Two", addGone(bed, "sdf1", "Gone Two", uuidE, "sdf"));
        QStringList driveIDs;
        for (const QString& member : members)
            driveIDs.append(ids.value(member));

        bed.projects.turnOn(makeProject("Edit", driveIDs));
        // The missing drives are told at once; the mounts are still running.
        QCOMPARE(bed.notifier.posted, posted.mid(0, atOnce));
        bed.settle();
        // Answered in reverse order: the names come in the order the mounts finished.
        while (!bed.service.pending.isEmpty()) {
            // Copied by value because answering takes the request out of pending, which is also
            // what lets the loop end.
            const QString disk = bed.service.pending.last().disk;
            bed.answer(disk, failing.contains(disk)
                                 ? std::optional(DiskError{DiskError::Kind::other, "Failed", "No"})
                                 : std::nullopt);
        }
        bed.settle();
        QCOMPARE(bed.notifier.posted, posted);
        // Only a failed mount raises an alert; missing drives are told by notification alone.
        QCOMPARE(bed.alerts.shown.size(), failing.isEmpty() ? 0 : 1);
    }

    void openAfterMount_data()
    {
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<bool>("oneFails");
        QTest::addColumn<std::optional<QString>>("path");
        QTest::addColumn<bool>("opened");

        const std::optional<QString> path = QStringLiteral("/media/test/Bravo/Edit.avp");
        QTest::newRow("every drive mounted")
            << QStringList{"Bravo", "Charlie"} << false << path << true;
        // The path lies on Bravo, which does mount. Charlie's failure is still enough to hold the
        // item back, so the whole batch counts and not just the drive with the item.
        QTest::newRow("a drive failed") << QStringList{"Bravo", "Charlie"} << true << path << false;
        QTest::newRow("nothing to mount") << QStringList{"Alpha"} << false << path << true;
        QTest::newRow("nothing connected: nothing to mount either")
            << QStringList{"Gone"} << false << path << true;
        QTest::newRow("a missing drive does not hold it back")
            << QStringList{"Alpha", "Gone"} << false << path << true;
        // An optional can hold an empty string, so this differs from the row without a path, yet
        // both must open nothing.
        QTest::newRow("empty path")
            << QStringList{"Bravo"} << false << std::optional<QString>("") << false;
        QTest::newRow("no path") << QStringList{"Bravo"} << false << std::optional<QString>()
                                 << false;
    }

    void openAfterMount()
    {
        QFETCH(QStringList, members);
        QFETCH(bool, oneFails);
        QFETCH(std::optional<QString>, path);
        QFETCH(bool, opened);

        ActionsBed bed;
        QHash<QString, QString> ids;
        ids.insert("Alpha", bed.add("sdb1", "Alpha", uuidA, "sdb", true).id);
        ids.insert("Bravo", bed.add("sdc1", "Bravo", uuidB, "sdc", false).id);
        ids.insert("Charlie", bed.add("sdd1", "Charlie", uuidC, "sdd", false).id);
        ids.insert("Gone", addGone(bed, "sde1", "Gone", uuidD, "sde"));
        Project project = makeProject("Edit", {});
        for (const QString& member : members)
            project.driveIDs.append(ids.value(member));
        project.openAfterMount = path;

        bed.projects.turnOn(project);
        bed.settle();
        // Asked for first because some rows have no such request. Charlie is answered before
        // Bravo, so in the failing row the last result is a success and the earlier failure must
        // still count.
        if (bed.request("sdd1"))
            bed.answer("sdd1", oneFails ? std::optional(ActionsBed::busy()) : std::nullopt);
        if (bed.request("sdc1"))
            bed.answer("sdc1");
        QVERIFY(bed.service.pending.isEmpty());
        // The item is opened 500 ms after the mounts are done: nothing at 499, and the next
        // millisecond brings it.
        bed.scheduler.advance(std::chrono::milliseconds(499));
        QVERIFY(bed.workspace.opened.isEmpty());
        bed.scheduler.advance(std::chrono::milliseconds(1));
        // The path is dereferenced only where opening is expected, so the row without a path never
        // reads an empty optional.
        QCOMPARE(bed.workspace.opened, opened ? QStringList{*path} : QStringList());
        // Five more seconds show that the item is opened once and not again.
        bed.scheduler.advance(std::chrono::seconds(5));
        QCOMPARE(bed.workspace.opened.size(), opened ? 1 : 0);
    }

    // The desktop's handler gets the item on the main thread; a missing item never reaches it,
    // and neither shows anything.
    void openAfterMountThroughTheDesktop_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("item there") << true;
        QTest::newRow("item missing") << false;
    }

    void openAfterMountThroughTheDesktop()
    {
        QFETCH(bool, exists);

        ActionsBed bed;
        // The bed's own project switch opens items through its recording workspace, so a second
        // set is built around the real one. Each object is declared after those it is given, so
        // they are destroyed in the opposite order.
        SystemWorkspace desktop(bed.background);
        DriveActions actions(bed.disks, bed.scheduler, bed.background, bed.alerts, bed.notifier,
                             desktop, bed.media);
        ProjectSwitch projects(actions, bed.disks, bed.store, bed.scheduler, desktop, bed.media);
        DesktopHandler handler;
        QDesktopServices::setUrlHandler("file", &handler, "open");
        // Declared after handler, so the registration ends before the handler is destroyed, even
        // when a failing check returns early. The registration is process-wide and would otherwise
        // outlast this test.
        const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler("file"); });

        QTemporaryDir volume;
        // A bare "#" starts the fragment of a URL, so this name arrives whole only if the path is
        // converted as a local file and not parsed as URL text.
        const QString item = volume.filePath("Cut #1 (final).avp");
        if (exists) {
            QFile file(item);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Already mounted, so there is no request to answer and only the delay stands before the
        // opening.
        const Drive alpha = bed.add("sdb1", "Alpha", uuidA, "sdb", true);
        Project project = makeProject("Edit", {alpha.id});
        project.openAfterMount = item;

        projects.turnOn(project);
        bed.scheduler.advance(std::chrono::milliseconds(500));
        QVERIFY(handler.opened.isEmpty()); // never inside the timer: the item is looked at first
        if (exists) {
            // QTRY_COMPARE keeps the event loop running while it waits, which the main thread
            // needs to receive what the background work sends back.
            QTRY_COMPARE(handler.opened, QList<QUrl>{QUrl::fromLocalFile(item)});
            QCOMPARE(handler.threads.first(), QThread::currentThread());
        } else {
            // An absence cannot be waited for directly. The background work is finished first and
            // its queued answers are delivered after that; only then does an empty list mean that
            // the item was not passed on.
            QVERIFY(bed.background.waitForDone(10000));
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QVERIFY(handler.opened.isEmpty());
        }
        QVERIFY(bed.alerts.shown.isEmpty());
        QVERIFY(bed.notifier.posted.isEmpty());
    }

    // Avid media follows the project: shown at once on mounted members and as the others mount
    // (whatever their own policy), hidden before the unmount. No warning while Avid runs.
    void avidWhileOn_data()
    {
        QTest::addColumn<bool>("avidWhileOn");
        QTest::newRow("switched with the project") << true;
        QTest::newRow("left alone") << false;
    }

    void avidWhileOn()
    {
        QFETCH(bool, avidWhileOn);

        ActionsBed bed;
        bed.workspace.mediaComposerRunning = true;
        QTemporaryDir volumes;
        QDir root(volumes.path());
        // Real folders in the hidden state, since the switches rename what is on disk.
        for (const char* name : {"Alpha", "Bravo"})
            QVERIFY(root.mkpath(QString(name) + "/Avid MediaFiles OFF"));
        // Makes the fake service mount below the temporary folder, so that Bravo's mount point is
        // the directory prepared for it above.
        bed.service.mountRoot = volumes.path();
        // Added by hand so that its mount point can be the prepared folder; Alpha is thus mounted
        // from the start, while Bravo is still to be mounted.
        FakeDiskService::Disk disk = FakeDiskService::volume("sdb1", "Alpha", uuidA, "sdb");
        disk.description->volumePath = QUrl::fromLocalFile(root.filePath("Alpha"));
        bed.service.add("sdb1", disk);
        bed.settle();
        const QString alpha = uuidA.toUpper();
        const QString bravo = bed.add("sdc1", "Bravo", uuidB, "sdc", false).id;
        const QString gone = addGone(bed, "sdd1", "Gone", uuidC, "sdd");
        AppConfig config = bed.store.config();
        for (KnownDrive& known : config.knownDrives)
            if (known.id == bravo)
                known.avid = AvidPolicy::inactive; // the project overrules it
        bed.store.setConfig(config);
        Project project = makeProject("Edit", {alpha, bravo, gone});
        project.avidWhileOn = avidWhileOn;
        // Reads the disk afresh on each call. Each volume holds one folder, so a single name is
        // expected, and a second folder left behind by a rename would show up after a comma.
        const auto folders = [&](const char* volume) {
            return QDir(root.filePath(volume))
                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                .join(",");
        };
        const QString on = "Avid MediaFiles";
        const QString off = "Avid MediaFiles OFF";

        // The switches rename on the volumes in the background; their answers come back queued.
        const auto switched = [&] {
            // The wait has to come first: events processed earlier could miss an answer that a
            // worker had not posted yet.
            QVERIFY(bed.background.waitForDone(10'000));
            QCoreApplication::processEvents();
        };
        bed.projects.turnOn(project);
        switched();
        QCOMPARE(folders("Alpha"), avidWhileOn ? on : off);
        QCOMPARE(folders("Bravo"), off);
        // Bravo cannot be switched before it is mounted, so it is marked for later. The unplugged
        // member gets no mark, because turning the project on does not mount it.
        QCOMPARE(bed.media.avidActivateOnMount().contains(bravo), avidWhileOn);
        QVERIFY(!bed.media.avidActivateOnMount().contains(gone));
        bed.settle();
        bed.answer("sdc1");
        QVERIFY(bed.disks.drive(bravo)->isMounted());
        QCOMPARE(folders("Bravo"), avidWhileOn ? on : off);
        // The mark is used up by the mount, so a later mount of Bravo is not affected by this one.
        QVERIFY(bed.media.avidActivateOnMount().isEmpty());

        bed.projects.turnOff(project);
        bed.settle();
        if (avidWhileOn) // no unmount before the media are hidden
            QCOMPARE(::requests(bed), QStringList());
        switched();
        QCOMPARE(folders("Alpha"), off);
        QCOMPARE(folders("Bravo"), off);
        bed.settle();
        // Both unmounts are requested only now, after the renames have finished and their answers
        // were handled. When the media are left alone, the same two requests are expected in the
        // end.
        QCOMPARE(::requests(bed), QStringList({"unmount sdb1", "unmount sdc1"}));
        QVERIFY(bed.alerts.shown.isEmpty());
    }

    // Another project that is fully on keeps a shared drive mounted; one that is only partly
    // mounted protects nothing. The project being turned off never protects its own drives.
    void turnOffKeepsSharedDrives_data()
    {
        QTest::addColumn<QStringList>("mounted");
        QTest::addColumn<QString>("busy"); // a device that refuses to unmount (offer cancelled)
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<Posted>("posted");

        // Grade holds Shared and Bravo, both mounted, so it is on and keeps Shared. Sound also
        // holds Shared, but its Shared 2 is unmounted, so Sound is not on and is not named.
        QTest::newRow("kept for a project that is on")
            << QStringList{"Alpha", "Shared", "Bravo"} << "" << QStringList{"unmount sdb1"}
            << Posted{{"Cut is off", "Unmounted Alpha\nKept: Shared \u2014 also used by Grade"}};
        // Bravo is unmounted, which leaves Grade partly mounted, and Sound lacks Shared 2. Nothing
        // protects Shared, so it goes too, and it is named first because the last request is
        // answered first.
        QTest::newRow("a partly mounted project protects nothing")
            << QStringList{"Alpha", "Shared"} << "" << QStringList{"unmount sdb1", "unmount sdd1"}
            << Posted{{"Cut is off", "Unmounted Shared, Alpha"}};
        // Grade and Sound are both on and both hold Shared; Grade is stored first and gets named
        // for it. Shared 2 belongs to Sound alone. Cut is fully mounted here as well but does not
        // count.
        QTest::newRow("two kept, each by the first project that is on")
            << QStringList{"Alpha", "Shared", "Shared 2", "Bravo"} << ""
            << QStringList{"unmount sdb1"}
            << Posted{{"Cut is off", "Unmounted Alpha\nKept: Shared \u2014 also used by Grade; "
                                     "Shared 2 \u2014 also used by Sound"}};
        // Alpha is not mounted, so nothing is left to request and the kept drives are listed one
        // per line under a different title.
        QTest::newRow("only kept drives: nothing to unmount")
            << QStringList{"Shared", "Shared 2", "Bravo"} << "" << QStringList{}
            << Posted{{"Nothing to unmount", "Shared \u2014 also used by Grade\nShared 2 \u2014 "
                                             "also used by Sound"}};
        QTest::newRow("nothing mounted: nothing said")
            << QStringList{} << "" << QStringList{} << Posted{};
        // Alpha was asked to unmount and refused, so there is no success to announce and only the
        // alert is expected.
        QTest::newRow("nothing unmounted: nothing said")
            << QStringList{"Alpha"} << "sdb1" << QStringList{"unmount sdb1"} << Posted{};
    }

    void turnOffKeepsSharedDrives()
    {
        QFETCH(QStringList, mounted);
        QFETCH(QString, busy);
        QFETCH(QStringList, requests);
        QFETCH(Posted, posted);

        ActionsBed bed;
        // Plugs in every drive, mounted or not according to the row, so the members are always
        // connected and only the mounted set varies.
        const auto add = [&](const char* bsd, const QString& name, const QString& uuid,
                             const char* whole) {
            return bed.add(bsd, name, uuid, whole, mounted.contains(name)).id;
        };
        const QString alpha = add("sdb1", "Alpha", uuidA, "sdb");
        const QString bravo = add("sdc1", "Bravo", uuidB, "sdc");
        const QString shared = add("sdd1", "Shared", uuidC, "sdd");
        const QString shared2 = add("sde1", "Shared 2", uuidD, "sde");
        const Project cut = makeProject("Cut", {alpha, shared, shared2});
        const Project grade = makeProject("Grade", {shared, bravo});
        const Project sound = makeProject("Sound", {shared2, shared});
        // The stored order matters, as it decides which project is named when several keep the
        // same drive.
        storeProjects(bed, {cut, grade, sound});

        bed.projects.turnOff(cut);
        bed.settle();
        QCOMPARE(::requests(bed), requests);
        while (!bed.service.pending.isEmpty()) {
            // Answering the newest request first fixes the order of the names in the notification,
            // which follows the order of finishing.
            const QString disk = bed.service.pending.last().disk;
            bed.answer(disk, disk == busy ? std::optional(ActionsBed::busy()) : std::nullopt);
        }
        bed.settle();
        QCOMPARE(bed.notifier.posted, posted);
        QCOMPARE(bed.alerts.shown.size(), busy.isEmpty() ? 0 : 1);
    }

    void mountAllAndUnmountAll()
    {
        ActionsBed bed;
        bed.add("sdb1", "Alpha", uuidA, "sdb", true);
        bed.add("sdc1", "Bravo", uuidB, "sdc", false);
        bed.addShare("Mounted Share", true);
        bed.addShare("Share", false);
        storeProjects(bed, {makeProject("Cut", {uuidA.toUpper()})}); // projects play no part

        bed.actions.mountAll();
        bed.settle();
        // Alpha and Mounted Share are mounted already, so neither is requested again.
        QCOMPARE(::requests(bed), QStringList({"mount sdc1", "mount share Share"}));
        // Only Bravo is answered; the mount of Share stays in flight on purpose, for the unmount
        // that follows.
        bed.answer("sdc1");

        bed.actions.unmountAll();
        bed.settle();
        // Bravo is included because it has just been mounted. Share is still being mounted, so its
        // mount label remains and no unmount is started for it.
        QCOMPARE(::requests(bed), QStringList({"unmount sdb1", "unmount sdc1", "mount share Share",
                                               "unmount share Mounted Share"}));
        QVERIFY(bed.alerts.shown.isEmpty());
        QVERIFY(bed.notifier.posted.isEmpty());
    }

    // Nothing to do is not an error: nothing is asked, labelled or shown.
    void nothingToMountOrUnmount_data()
    {
        QTest::addColumn<bool>("mounted");
        QTest::newRow("mount all when everything is mounted") << true;
        QTest::newRow("unmount all when nothing is mounted") << false;
    }

    void nothingToMountOrUnmount()
    {
        QFETCH(bool, mounted);

        ActionsBed bed;
        bed.add("sdb1", "Alpha", uuidA, "sdb", mounted);
        bed.addShare("Share", mounted);
        int labelChanges = 0;
        // Connected after the drives were added, so only label changes caused by the command
        // itself are counted.
        connect(&bed.actions, &DriveActions::inFlightChanged, this, [&] { ++labelChanges; });
        // The same flag sets the drives' state and picks the command, so that the command finds
        // nothing to do in either row.
        if (mounted)
            bed.actions.mountAll();
        else
            bed.actions.unmountAll();
        bed.settle();
        QVERIFY(::requests(bed).isEmpty());
        QCOMPARE(labelChanges, 0);
        QVERIFY(bed.alerts.shown.isEmpty());
        QVERIFY(bed.notifier.posted.isEmpty());
    }
};

// No GUI application is created; the one test that goes through the desktop service has its file
// URLs delivered to DesktopHandler. The moc include serves both Q_OBJECT classes above.
QTEST_GUILESS_MAIN(TestProjects)
#include "tst_projects.moc"

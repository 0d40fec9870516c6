/*
 * Checks the titles, status lines, icons, buttons and enabled flags that the control model derives
 * from drives, projects and free-space figures. Text and icon rules are mostly tested by table: a
 * _data slot adds rows, and the slot of the same name runs once per row. The other tests either
 * fill an EngineSnapshot by hand, or set up a local ActionsBed with drives and settings and then
 * evaluate its snapshot. A model shows one moment, so a test that changes the state evaluates
 * again to see the effect. The tests share only constants and helpers, so their order does not
 * matter.
 */
#include "ActionsBed.h"
#include "control/ControlModel.h"

#include <QSignalSpy>
#include <QTest>

// Qt Test keeps table cells as meta-type values, so these types have to be declared before
// addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(ProjectState)
Q_DECLARE_METATYPE(DriveRowModel::AvidSwitch)
Q_DECLARE_METATYPE(std::optional<AvidMedia::State>)

namespace
{
const QString uuidA = QStringLiteral("0b9c5a3e-1111-4a2b-9c3d-aaaaaaaaaaaa");
const QString uuidB = QStringLiteral("0b9c5a3e-2222-4a2b-9c3d-bbbbbbbbbbbb");
const QString uuidC = QStringLiteral("0b9c5a3e-3333-4a2b-9c3d-cccccccccccc");
// Decimal, like the units in the expected texts: 5 * GB reads as 5.0 GB, while 5 * 2^30 bytes
// would come to 5.4.
constexpr qint64 GB = 1'000'000'000;

Project makeProject(const QString& name, const QStringList& ids)
{
    Project project;
    project.name = name;
    project.driveIDs = ids;
    return project;
}

void storeProjects(ActionsBed& bed, const QList<Project>& projects)
{
    // Reading the stored config first keeps its other settings; a fresh AppConfig would reset them
    // along with the project list.
    AppConfig config = bed.store.config();
    config.projects = projects;
    bed.store.setConfig(config);
}

// Drives written as "A+" (mounted) or "B-" (not mounted); id and name are the letter.
QList<Drive> drivesOf(const QStringList& written)
{
    QList<Drive> drives;
    for (const QString& w : written) {
        Drive drive;
        // Only the first character is used, so ids are distinct only while a table row uses each
        // letter once.
        drive.id = w.left(1);
        drive.name = w.left(1);
        // The mount URL alone marks a drive as mounted: "A+" gets /media/test/A, while another
        // ending leaves it unset.
        if (w.endsWith(u'+'))
            drive.mountURL = QUrl::fromLocalFile(QStringLiteral("/media/test/") + drive.name);
        drives.append(drive);
    }
    return drives;
}

// The model once the free-space figures the first evaluation asked for have arrived.
ControlModel settledModel(ActionsBed& bed)
{
    // The spy has to exist before the first evaluation, or a signal sent during it would be
    // missed.
    QSignalSpy read(&bed.engine.space, &VolumeSpace::changed);
    // Evaluated for its side effect only, which is to make the engine ask for the figures; the
    // result is dropped.
    ControlModel::of(bed.engine.snapshot());
    // isEmpty() comes first because wait() returns true only for a further signal, so a signal
    // that already came would cost the full five seconds. After a timeout the model is still
    // returned, and the caller's comparisons show what is missing.
    if (read.isEmpty() && !read.wait(5000))
        qWarning("no free-space figures arrived");
    return ControlModel::of(bed.engine.snapshot());
}
} // namespace

// The control window's content, as computed from the engine's state.
class TestControlModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void summary_data()
    {
        QTest::addColumn<QStringList>("connected");
        QTest::addColumn<bool>("hasDrives");
        QTest::addColumn<QString>("summary");
        // A lone drive gets no count: the text is "Mounted", not "All 1 mounted".
        QTest::newRow("one, mounted") << QStringList{"A+"} << true << "Mounted";
        QTest::newRow("three, mounted") << QStringList{"A+", "B+", "C+"} << true << "All 3 mounted";
        QTest::newRow("one of two") << QStringList{"A-", "B+"} << true << "1 of 2 mounted";
        QTest::newRow("one, not mounted") << QStringList{"A-"} << true << "Not mounted";
        QTest::newRow("two, none mounted")
            << QStringList{"A-", "B-"} << true << "2 drives, none mounted";
        // The connected list is empty in this row and the next; hasDrives alone tells a project
        // whose drives are unplugged from one that names none.
        QTest::newRow("none connected") << QStringList{} << true << "No drives connected";
        QTest::newRow("no drives at all")
            << QStringList{} << false << "No drives \u2014 add some in Settings";
    }

    void summary()
    {
        QFETCH(QStringList, connected);
        QFETCH(bool, hasDrives);
        QFETCH(QString, summary);
        const QList<Drive> drives = drivesOf(connected);
        // The state comes from the same list that is counted, so the two agree: A- and B+ are
        // partly mounted and read "1 of 2 mounted".
        QCOMPARE(ProjectCardModel::summary(ProjectStates::of(drives), drives, hasDrives), summary);
    }

    void stateIcon_data()
    {
        QTest::addColumn<ProjectState>("state");
        QTest::addColumn<QString>("icon");
        // Tint is not declared as a meta type above, so it travels through the table as an int.
        QTest::addColumn<int>("tint");
        using T = ProjectCardModel::Tint;
        QTest::newRow("all") << ProjectState::allMounted << "emblem-ok-symbolic" << int(T::green);
        QTest::newRow("partly") << ProjectState::partlyMounted << "radio-mixed-symbolic"
                                << int(T::orange);
        QTest::newRow("none mounted")
            << ProjectState::noneMounted << "radio-symbolic" << int(T::secondary);
        QTest::newRow("none connected")
            << ProjectState::noneConnected << "action-unavailable-symbolic" << int(T::secondary);
    }

    void stateIcon()
    {
        QFETCH(ProjectState, state);
        QFETCH(QString, icon);
        QFETCH(int, tint);
        QCOMPARE(ProjectCardModel::iconOf(state), icon);
        QCOMPARE(int(ProjectCardModel::tintOf(state)), tint);
    }

    void detail_data()
    {
        QTest::addColumn<bool>("mounted");
        QTest::addColumn<bool>("network");
        QTest::addColumn<qint64>("free");
        QTest::addColumn<qint64>("total"); // 0: space not known
        QTest::addColumn<bool>("showFreeSpace");
        QTest::addColumn<QString>("detail");
        // Each figure picks its own decimal unit and shows one decimal: 1'500'000'000 bytes read
        // as 1.5 GB, 2'000'000'000'000 as 2.0 TB.
        QTest::newRow("mounted, space known")
            << true << false << 1'500'000'000LL << 2'000'000'000'000LL << true
            << "1.5 GB free of 2.0 TB";
        QTest::newRow("mounted, free space hidden")
            << true << false << 1'500'000'000LL << 2'000'000'000'000LL << false << "Mounted";
        QTest::newRow("mounted, space not known")
            << true << false << 0LL << 0LL << true << "Mounted";
        QTest::newRow("share, mounted")
            << true << true << 5LL * GB << 10LL * GB << true << "5.0 GB free of 10.0 GB";
        // The share has a size too, since detail() sets one for every row, but the text names its
        // kind instead.
        QTest::newRow("share, not mounted")
            << false << true << 0LL << 0LL << true << "Not mounted \u00b7 network share";
        QTest::newRow("local, not mounted")
            << false << false << 0LL << 0LL << true << "Not mounted \u00b7 999.9 GB";
    }

    void detail()
    {
        QFETCH(bool, mounted);
        QFETCH(bool, network);
        QFETCH(qint64, free);
        QFETCH(qint64, total);
        QFETCH(bool, showFreeSpace);
        QFETCH(QString, detail);
        Drive drive = drivesOf({mounted ? "A+" : "A-"}).first();
        drive.kind = network ? Drive::Kind::network : Drive::Kind::local;
        drive.size = 999'900'000'000;
        // The total decides whether the space is known, because a free value of 0 is also what a
        // full volume has.
        const std::optional<VolumeSpace::Space> space =
            total > 0 ? std::optional(VolumeSpace::Space{free, total}) : std::nullopt;
        QCOMPARE(DriveRowModel::detailOf(drive, space, showFreeSpace), detail);
    }

    void lockedDetail()
    {
        Drive drive = drivesOf({"A-"}).first();
        drive.size = 999'900'000'000;
        drive.encrypted = true;
        drive.locked = true;
        // "Locked" takes the place of "Not mounted" while the size stays, and the button of the
        // same drive offers to unlock it instead of mounting it.
        QCOMPARE(DriveRowModel::detailOf(drive, std::nullopt, true), "Locked \u00b7 999.9 GB");
        QCOMPARE(DriveRowModel::of(drive, 0, EngineSnapshot{}).button, "Unlock\u2026");
    }

    void label_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("bsdName");
        QTest::addColumn<QString>("otherName");
        QTest::addColumn<QString>("label");
        QTest::newRow("unique") << "Rushes"
                                << "sdb1"
                                << "Media"
                                << "Rushes";
        QTest::newRow("name shared") << "Rushes"
                                     << "sdb1"
                                     << "Rushes"
                                     << "Rushes (sdb1)";
        QTest::newRow("case differs: not the same name") << "Rushes"
                                                         << "sdb1"
                                                         << "rushes"
                                                         << "Rushes";
        // Without a device name there is nothing to tell the two apart by, so the label stays bare
        // instead of ending in empty brackets.
        QTest::newRow("name shared, no device (a share)") << "Rushes"
                                                          << ""
                                                          << "Rushes"
                                                          << "Rushes";
        // A tab becomes the visible symbol U+2409 and a newline U+240A, so such a name cannot
        // break the label over two lines.
        QTest::newRow("control characters shown, not obeyed") << "Rush\tes\n"
                                                              << "sdb1"
                                                              << "Media"
                                                              << "Rush\u2409es\u240a";
    }

    void label()
    {
        QFETCH(QString, name);
        QFETCH(QString, bsdName);
        QFETCH(QString, otherName);
        QFETCH(QString, label);
        Drive drive;
        drive.id = QStringLiteral("A");
        drive.name = name;
        drive.bsdName = bsdName;
        Drive other;
        other.id = QStringLiteral("B");
        other.name = otherName;
        other.bsdName = QStringLiteral("sdc1");
        // The list contains the drive itself. It must not count as its own namesake, or the
        // "unique" row would read "Rushes (sdb1)".
        QCOMPARE(DriveRowModel::labelOf(drive, {drive, other}), label);
    }

    // The badge and the menu's switch follow the drive's Avid state.
    void avid_data()
    {
        using S = AvidMedia::State;
        using A = DriveRowModel::AvidSwitch;
        QTest::addColumn<std::optional<S>>("state");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<A>("avidSwitch");
        QTest::newRow("on") << std::optional(S::active()) << "Avid on" << A::deactivate;
        QTest::newRow("off") << std::optional(S::inactive("Avid MediaFiles OFF")) << "Avid off"
                             << A::activate;
        // With both folders present the badge still shows, but the menu offers neither direction.
        QTest::newRow("both folders") << std::optional(S::conflict()) << "Avid ?!" << A::none;
        QTest::newRow("no media folder") << std::optional(S::none()) << "" << A::none;
        // An empty optional gives the same row as S::none(): no badge, and no switch offered
        // before the state is known.
        QTest::newRow("not read yet") << std::optional<S>() << "" << A::none;
    }

    void avid()
    {
        QFETCH(std::optional<AvidMedia::State>, state);
        QFETCH(QString, badge);
        QFETCH(DriveRowModel::AvidSwitch, avidSwitch);
        EngineSnapshot sources;
        sources.drives = drivesOf({"A+"});
        // The state reaches the row through a callback, so the table's value goes in without media
        // folders on a disk. The drive argument is ignored, as there is only one drive.
        sources.avid = [state](const Drive&) { return state; };
        const DriveRowModel row = DriveRowModel::of(sources.drives.first(), 0, sources);
        QCOMPARE(row.badge, badge);
        QCOMPARE(row.avid, avidSwitch);
    }

    // A share whose server stopped answering keeps its row and says so.
    void deadServerRow()
    {
        EngineSnapshot sources;
        sources.drives = drivesOf({"A+"});
        // The drive keeps its mount URL in both halves of the test, so the callback alone changes
        // the status: "Not responding" wins over "Mounted".
        sources.responding = [](const QUrl&) { return false; };
        QCOMPARE(DriveRowModel::of(sources.drives.first(), 0, sources).status, "Not responding");
        sources.responding = [](const QUrl&) { return true; };
        QCOMPARE(DriveRowModel::of(sources.drives.first(), 0, sources).status, "Mounted");
    }

    // A project of three drives of which one is connected and mounted: one indented row, and
    // the other two named from what the configuration remembers.
    void projectWithMissingDrives()
    {
        ActionsBed bed;
        const Drive a = bed.add("sdb1", "Alpha", uuidA, "sdb", true);
        const Drive b = bed.add("sdc1", "Bravo", uuidB, "sdc", false);
        // Bravo has to be added before it is unplugged, so that its name can be remembered; uuidC
        // is never added and ends up as "Unknown drive". The argument is the disk, sdc, not the
        // partition sdc1.
        bed.unplug("sdc");
        storeProjects(bed, {makeProject("Feature", {b.id, a.id, uuidC.toUpper()})});

        const ControlModel model = ControlModel::of(bed.engine.snapshot());
        QCOMPARE(model.cards.size(), 1);
        const ProjectCardModel& card = model.cards.first();
        QCOMPARE(card.title, "Feature");
        // Only connected drives count towards the state: one connected and one mounted make
        // allMounted, although the project names three.
        QCOMPARE(card.state, ProjectState::allMounted);
        QCOMPARE(card.subtitle, "Mounted");
        QCOMPARE(card.rows.size(), 1);
        QCOMPARE(card.rows.first().drive, a);
        QCOMPARE(card.rows.first().indent, DriveRowModel::projectIndent);
        QCOMPARE(card.missing, "Not connected: Bravo, Unknown drive");
        // No connected drive is left to mount, and the two missing ones do not enable the button.
        QVERIFY(!card.mountEnabled);
        QVERIFY(card.unmountEnabled);
        // Alpha belongs to the project, so there is no drive left over and the optional card stays
        // unset.
        QVERIFY(!model.others);
        QVERIFY(!model.empty);
    }

    void projectWithoutDrives()
    {
        ActionsBed bed;
        bed.add("sdb1", "Alpha", uuidA, "sdb", false);
        storeProjects(bed, {makeProject(QString(), {})});

        const ControlModel model = ControlModel::of(bed.engine.snapshot());
        const ProjectCardModel& card = model.cards.first();
        QCOMPARE(card.title, "Untitled");
        // The project names no drives at all, so the text points to Settings; it does not say "No
        // drives connected", although Alpha is present but belongs elsewhere.
        QCOMPARE(card.subtitle, "No drives \u2014 add some in Settings");
        QVERIFY(!card.mountEnabled);
        QVERIFY(!card.unmountEnabled);
        QVERIFY(card.rows.isEmpty());
        QCOMPARE(card.missing, QString());
        // QVERIFY leaves the test on failure, so the dereference below is reached only when the
        // card exists.
        QVERIFY(model.others);
        // One project is enough for this title, even one without drives. With no project the card
        // is called "Drives", as the footer table shows.
        QCOMPARE(model.others->title, "Other Drives");
    }

    // While one drive of a project mounts, card and row show its progress and offer nothing;
    // the rest of the project's rows stay usable.
    void busyDrive()
    {
        ActionsBed bed;
        const Drive a = bed.add("sdb1", "Alpha", uuidA, "sdb", false);
        const Drive b = bed.add("sdc1", "Bravo", uuidB, "sdc", false);
        storeProjects(bed, {makeProject("Feature", {a.id, b.id})});
        // The mount stays pending until answer() is called for sdc1, which leaves a steady moment
        // between request and result to look at.
        bed.actions.mountBatch({b});
        bed.settle();

        ControlModel model = ControlModel::of(bed.engine.snapshot());
        const ProjectCardModel& card = model.cards.first();
        QCOMPARE(card.subtitle, DriveActions::mounting);
        QVERIFY(card.busy);
        // One drive in progress disables both buttons of the card, although Alpha is idle and not
        // mounted.
        QVERIFY(!card.mountEnabled);
        QVERIFY(!card.unmountEnabled);
        QCOMPARE(card.rows.size(), 2);
        QVERIFY(!card.rows[0].busy);
        QCOMPARE(card.rows[0].status, "Not mounted \u00b7 1.0 GB");
        QVERIFY(card.rows[1].busy);
        QCOMPARE(card.rows[1].status, DriveActions::mounting);
        // The button keeps its label during the mount and turns to "Unmount" only after the answer
        // below.
        QCOMPARE(card.rows[1].button, "Mount");
        QVERIFY(model.busy);

        bed.answer("sdc1");
        // The assignment replaces the cards that the reference card points into, so it must not be
        // used from here on; the checks below go through model again.
        model = ControlModel::of(bed.engine.snapshot());
        QVERIFY(!model.busy);
        QVERIFY(!model.cards.first().busy);
        QCOMPARE(model.cards.first().subtitle, "1 of 2 mounted");
        QCOMPARE(model.cards.first().rows[1].button, "Unmount");
    }

    // The bar shows the used share of the volume; red below a tenth free, and none at all
    // when the free space is not to be shown.
    void freeSpaceBar_data()
    {
        QTest::addColumn<qint64>("free");
        QTest::addColumn<bool>("showFreeSpace");
        QTest::addColumn<QString>("status");
        QTest::addColumn<double>("used"); // < 0: no bar
        QTest::addColumn<bool>("low");
        QTest::newRow("5 % free") << 5LL * GB << true << "5.0 GB free of 100.0 GB" << 0.95 << true;
        // Exactly a tenth free is not low yet: 10 of 100 GB leaves the flag off, 5 of 100 sets it.
        QTest::newRow("10 % free")
            << 10LL * GB << true << "10.0 GB free of 100.0 GB" << 0.9 << false;
        QTest::newRow("half free")
            << 50LL * GB << true << "50.0 GB free of 100.0 GB" << 0.5 << false;
        // The used share would be 1 - 120/100 = -0.2; it is held at 0, while the text still shows
        // the figures as they came.
        QTest::newRow("more free than total")
            << 120LL * GB << true << "120.0 GB free of 100.0 GB" << 0.0 << false;
        // The same 5 GB set the flag in the first row; hiding the figures takes the warning away
        // together with the bar.
        QTest::newRow("free space hidden") << 5LL * GB << false << "Mounted" << -1.0 << false;
    }

    void freeSpaceBar()
    {
        QFETCH(qint64, free);
        QFETCH(bool, showFreeSpace);
        QFETCH(QString, status);
        QFETCH(double, used);
        QFETCH(bool, low);
        ActionsBed bed;
        const Drive a = bed.add("sdb1", "Alpha", uuidA, "sdb", true);
        // The figures belong to a mount URL and have to be in place before settledModel() starts
        // the read. The dereference relies on the drive having been added as mounted.
        bed.setSpace(*a.mountURL, {free, 100 * GB});
        AppConfig config = bed.store.config();
        config.showFreeSpace = showFreeSpace;
        bed.store.setConfig(config);

        const ControlModel model = settledModel(bed);
        // No project is stored, so the single drive is found on the card for the others.
        const DriveRowModel& row = model.others->rows.first();
        QCOMPARE(row.status, status);
        QCOMPARE(row.usedShare.has_value(), used >= 0);
        if (row.usedShare)
            QCOMPARE(*row.usedShare, used);
        QCOMPARE(row.lowSpace, low);
    }

    // The row menu's "Copy Stable Path" copies the drive's link, offered only while mounted.
    void stablePathInTheRowMenu()
    {
        ActionsBed bed;
        const Drive mounted = bed.add("sdb1", "Alpha", uuidA, "sdb", true);
        // A local copy, so its callbacks can be replaced and the next row built from it without
        // changing the engine.
        EngineSnapshot state = bed.engine.snapshot();
        // The return type is spelled out because the string expression alone would not be deduced
        // as an optional.
        state.stablePath = [](const QString& id) -> std::optional<QString> {
            return "/home/editor/Volumes/" + id;
        };
        const DriveRowModel with = DriveRowModel::of(mounted, 0, state);
        QCOMPARE(with.stablePath, "/home/editor/Volumes/" + mounted.id);
        Drive unmounted = mounted;
        unmounted.mountURL.reset();
        // The callback would still give a link for this id; the unset mount URL alone has to
        // suppress it.
        QCOMPARE(DriveRowModel::of(unmounted, 0, state).stablePath, QString());
        state.stablePath = [](const QString&) { return std::optional<QString>(); };
        // Here the drive is mounted but has no link, and the row turns the empty optional into an
        // empty string.
        QCOMPARE(DriveRowModel::of(mounted, 0, state).stablePath, QString());
    }

    // A share: its own icon, no power-down, and a detail of its own while unmounted.
    void networkDrive()
    {
        ActionsBed bed;
        const Drive share = bed.addShare("Studio", false);
        // Added after the share but expected before it, so the rows do not simply follow the order
        // of arrival.
        const Drive local = bed.add("sdb1", "Alpha", uuidA, "sdb", false);
        const ControlModel model = ControlModel::of(bed.engine.snapshot());
        QCOMPARE(model.others->rows.size(), 2);
        const DriveRowModel& alpha = model.others->rows[0];
        const DriveRowModel& studio = model.others->rows[1];
        QCOMPARE(studio.drive.id, share.id);
        QCOMPARE(studio.icon, "network-server-symbolic");
        QVERIFY(!studio.eject);
        // An unmounted share has no local folder that a file manager could open.
        QVERIFY(!studio.showInFileManager);
        QCOMPARE(studio.status, "Not mounted \u00b7 network share");
        QCOMPARE(alpha.drive.id, local.id);
        QCOMPARE(alpha.icon, "drive-removable-media-symbolic");
        QVERIFY(alpha.eject);
    }

    // Projects by name as a file manager sorts (case ignored, numbers by value, equal names in
    // stored order); drives no project names go to a card of their own.
    void sortingAndOtherDrives()
    {
        ActionsBed bed;
        const Drive a = bed.add("sdb1", "Alpha", uuidA, "sdb", true);
        const Drive b = bed.add("sdc1", "Bravo", uuidB, "sdc", false);
        const Drive c = bed.add("sdd1", "Charlie", uuidC, "sdd", false);
        // These names differ only in case and so compare as equal; their stored order, first
        // before second, has to survive the sort.
        Project first = makeProject("Same", {a.id});
        Project second = makeProject("same", {});
        // With digits compared as text and case ignored, "disk 10" would come before "Disk 9",
        // since 1 sorts before 9; by value, 9 comes first. Charlie is named by two projects.
        storeProjects(bed, {makeProject("disk 10", {c.id}), first, makeProject("Disk 9", {}),
                            second, makeProject("alpha", {c.id})});

        const ControlModel model = ControlModel::of(bed.engine.snapshot());
        QStringList titles;
        for (const ProjectCardModel& card : model.cards)
            titles.append(card.title);
        QCOMPARE(titles, (QStringList{"alpha", "Disk 9", "disk 10", "Same", "same"}));
        QCOMPARE(model.cards[3].project.id, first.id);
        QCOMPARE(model.cards[4].project.id, second.id);
        QCOMPARE(model.others->title, "Other Drives");
        // Alpha and Charlie are claimed by projects, which leaves Bravo alone. Its row is not
        // indented, unlike the rows of a project card.
        QCOMPARE(model.others->rows.size(), 1);
        QCOMPARE(model.others->rows.first().drive, b);
        QCOMPARE(model.others->rows.first().indent, 0);
    }

    // The footer's buttons and the empty state, from what is present.
    void footer_data()
    {
        QTest::addColumn<QStringList>("drives");
        QTest::addColumn<bool>("withProject");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QString>("othersTitle");
        QTest::addColumn<bool>("mountAll");
        QTest::addColumn<bool>("unmountAll");
        QTest::addColumn<bool>("ejectAll");
        // The empty state needs both no drives and no projects; the next row shows that a project
        // alone ends it.
        QTest::newRow("nothing") << QStringList{} << false << true << "" << false << false << false;
        QTest::newRow("a project, no drives")
            << QStringList{} << true << false << "" << false << false << false;
        QTest::newRow("all mounted")
            << QStringList{"A+", "B+"} << false << false << "Drives" << false << true << true;
        QTest::newRow("none mounted")
            << QStringList{"A-", "B-"} << false << false << "Drives" << true << false << true;
        // Mounting all needs an unmounted drive and unmounting all a mounted one, so A- with B+
        // enables both. Ejecting all is enabled in each row that has a drive, mounted or not.
        QTest::newRow("some mounted, with a project")
            << QStringList{"A-", "B+"} << true << false << "Other Drives" << true << true << true;
    }

    void footer()
    {
        QFETCH(QStringList, drives);
        QFETCH(bool, withProject);
        QFETCH(bool, empty);
        QFETCH(QString, othersTitle);
        QFETCH(bool, mountAll);
        QFETCH(bool, unmountAll);
        QFETCH(bool, ejectAll);
        // Only drives and projects are filled in; the callbacks that other tests replace keep
        // their defaults, and no bed is needed.
        EngineSnapshot sources;
        sources.drives = drivesOf(drives);
        if (withProject)
            sources.config.projects.append(makeProject("P", {}));
        const ControlModel model = ControlModel::of(sources);
        QCOMPARE(model.empty, empty);
        // An empty title in the table stands for no card at all, and the check avoids
        // dereferencing an unset optional.
        QCOMPARE(model.others ? model.others->title : QString(), othersTitle);
        QCOMPARE(model.mountAllEnabled, mountAll);
        QCOMPARE(model.unmountAllEnabled, unmountAll);
        QCOMPARE(model.ejectAllEnabled, ejectAll);
        QVERIFY(!model.busy);
    }
};

// settledModel() waits for a signal, which needs an application object with an event loop. No
// windows are created, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestControlModel)
#include "tst_controlmodel.moc"

/*
 * Turns one snapshot of the engine's state into the status menu's plain entries and the width its
 * rows need. build() measures the rows, picks the grouped or the flat layout, appends the foot and
 * then widens the menu for the alternates. Both layouts go through projectRow(), driveRow() and
 * alternates(); the two rows take text, mark and enabled state from the Detail helpers, which
 * rowWidth() measures as well. Nothing is remembered between calls, so a later build is compared
 * with the shown one through sameEntries().
 */
#include "menu/StatusMenuModel.h"

#include "actions/DriveActions.h"
#include "actions/ProjectState.h"
#include "config/HotKeyText.h"
#include "platform/ByteCount.h"
#include "platform/NameOrder.h"

#include <QSet>

namespace
{

using Kind = MenuItem::Kind;
using Action = MenuItem::Action;
using Mark = MenuItem::Mark;

const QString dot = QStringLiteral(" \u00b7 ");
constexpr int groupIndent = 18;

// What a row shows beside its title. `enabled` is false only while an operation runs on the row's
// drive or, for a project, on one of its connected drives.
struct Detail {
    QString text;
    Mark mark = Mark::none;
    bool enabled = true;
};

MenuItem plain(Kind kind, const QString& title = {})
{
    MenuItem item;
    item.kind = kind;
    item.title = title;
    // Headers and placeholders start disabled, the other kinds enabled. Rows and commands
    // overwrite this with their own state afterwards.
    item.enabled = kind != Kind::placeholder && kind != Kind::header;
    return item;
}

// Missing drives are the configured ones that are not connected: 3 of 5 gives "3 drives · 2
// missing", 1 of 1 just "1 drive".
QString driveCount(qsizetype connected, qsizetype configured)
{
    QString text =
        connected == 1 ? QStringLiteral("1 drive") : QStringLiteral("%1 drives").arg(connected);
    if (connected < configured)
        text += dot + QStringLiteral("%1 missing").arg(configured - connected);
    return text;
}

// The first connected drive with an operation in flight decides the text: its progress label
// replaces both the count and the hot key, and the row is disabled. The mark still tells the mount
// state of all connected drives together.
Detail projectDetail(const EngineSnapshot& state, const Project& project)
{
    const QList<Drive> connected = ProjectStates::connectedDrives(project, state.drives);
    const ProjectState projectState = ProjectStates::of(connected);
    for (const Drive& drive : connected) {
        const auto label = state.inFlight.constFind(drive.id);
        if (label == state.inFlight.cend())
            continue;
        const Mark mark = projectState == ProjectState::allMounted      ? Mark::check
                          : projectState == ProjectState::partlyMounted ? Mark::mixed
                                                                        : Mark::none;
        return {*label, mark, false};
    }
    Detail detail;
    switch (projectState) {
    case ProjectState::allMounted:
        detail = {driveCount(connected.size(), project.driveIDs.size()), Mark::check};
        break;
    case ProjectState::partlyMounted: {
        // Both figures cover connected drives only: with 4 configured, 3 connected and 1 of them
        // mounted, the row reads "1 of 3 mounted" and does not mention the missing one.
        const auto mounted = std::count_if(connected.cbegin(), connected.cend(),
                                           [](const Drive& d) { return d.isMounted(); });
        detail = {QStringLiteral("%1 of %2 mounted").arg(mounted).arg(connected.size()),
                  Mark::mixed};
        break;
    }
    case ProjectState::noneMounted:
        detail = {driveCount(connected.size(), project.driveIDs.size()), Mark::none};
        break;
    case ProjectState::noneConnected:
        detail = {project.driveIDs.isEmpty() ? QStringLiteral("no drives")
                                             : QStringLiteral("not connected"),
                  Mark::none};
        break;
    }
    // ExportedMenu rebuilds this suffix to cut it off again. The three spaces and the use of
    // HotKeyText::of() must stay the same in both places, or an exported label would keep the hot
    // key that is also its shortcut.
    if (project.hotKey)
        detail.text += QStringLiteral("   ") + HotKeyText::of(*project.hotKey);
    return detail;
}

// A prefix brings its own dot, so the caller can put it straight before the figures ("Avid off ·
// mounted"). An unknown state and a drive without Avid media both give an empty string.
QString avidPrefix(const std::optional<AvidMedia::State>& avid)
{
    if (!avid)
        return {};
    switch (avid->kind()) {
    case AvidMedia::State::Kind::active:
        return QStringLiteral("Avid \u2713") + dot;
    case AvidMedia::State::Kind::conflict:
        return QStringLiteral("Avid ?!") + dot;
    case AvidMedia::State::Kind::inactive:
        return QStringLiteral("Avid off") + dot;
    case AvidMedia::State::Kind::none:
        break;
    }
    return {};
}

// The first case that fits wins: an operation in flight, then locked, then not mounted, then
// mounted. The order also protects `mountURL`, which is dereferenced only after isMounted() has
// held.
Detail driveDetail(const EngineSnapshot& state, const Drive& drive)
{
    const auto label = state.inFlight.constFind(drive.id);
    if (label != state.inFlight.cend())
        return {*label, drive.isMounted() ? Mark::check : Mark::none, false};
    if (drive.locked)
        return {QStringLiteral("locked") + dot + ByteCount::text(drive.size), Mark::none};
    if (!drive.isMounted())
        return {QStringLiteral("not mounted") + dot +
                    (drive.kind == Drive::Kind::network ? QStringLiteral("network")
                                                        : ByteCount::text(drive.size)),
                Mark::none};
    const QString prefix = avidPrefix(state.avid ? state.avid(drive) : std::nullopt);
    // The lookups may be empty functions, so each is tested before it is called. Space is asked
    // for only when the setting wants it; without figures the row just says "mounted", and "not
    // responding" takes precedence over figures that are known.
    const std::optional<VolumeSpace::Space> space =
        state.config.showFreeSpace && state.space ? state.space(*drive.mountURL) : std::nullopt;
    // A share whose server died still reads as mounted: the row says why nothing works.
    const bool responding = !state.responding || state.responding(*drive.mountURL);
    const QString figures =
        !responding ? QStringLiteral("not responding")
        : space     ? QStringLiteral("%1 free of %2")
                      .arg(ByteCount::text(space->free), ByteCount::text(space->total))
                : QStringLiteral("mounted");
    return {prefix + figures, Mark::check};
}

void addDriveRows(QList<MenuItem>& items, const EngineSnapshot& state, const QList<Drive>& drives,
                  int indent)
{
    for (const Drive& drive : drives) {
        // A drive's alternates must come right after its row, because an alternate replaces the
        // row before it and the exported menu places actions by the last row seen.
        items.append(StatusMenuModel::driveRow(state, drive, indent));
        items.append(StatusMenuModel::alternates(state, drive, indent));
    }
}

// A global hot key is stored twice, as text in `detail` and as the combination in `hotKey`. An
// application shortcut goes into `keys` alone.
MenuItem command(const QString& title, Action action, bool enabled,
                 const std::optional<HotKeyCombo>& hotKey = std::nullopt, const QString& keys = {})
{
    MenuItem item = plain(Kind::command, title);
    item.action = action;
    item.enabled = enabled;
    if (hotKey)
        item.detail = HotKeyText::of(*hotKey);
    item.hotKey = hotKey;
    item.keys = keys;
    return item;
}

void addFoot(QList<MenuItem>& items, const EngineSnapshot& state)
{
    const AppConfig& config = state.config;
    items.append(plain(Kind::separator));
    items.append(command(QStringLiteral("Mount All"), Action::mountAll,
                         StatusMenuModel::mountAllEnabled(state.drives), config.mountAllHotKey));
    items.append(command(QStringLiteral("Unmount All"), Action::unmountAll,
                         StatusMenuModel::unmountAllEnabled(state.drives),
                         config.unmountAllHotKey));
    // Needs only a connected drive, mounted or not, while the two commands above depend on the
    // mount states.
    items.append(command(QStringLiteral("Eject All (safe to unplug)"), Action::ejectAll,
                         !state.drives.isEmpty(), config.ejectAllHotKey));
    items.append(plain(Kind::separator));
    items.append(command(QStringLiteral("Open Berthline Window"), Action::openWindow, true,
                         config.showWindowHotKey));
    items.append(command(QStringLiteral("Settings\u2026"), Action::openSettings, true, {},
                         QStringLiteral("Ctrl+,")));
    items.append(command(QStringLiteral("Quit Berthline"), Action::quit, true, {},
                         QStringLiteral("Ctrl+Q")));
}

// A drive that belongs to two projects is listed under both. `shown` only keeps drives that
// already have a row out of "Other Drives".
void addGrouped(QList<MenuItem>& items, const EngineSnapshot& state)
{
    // Sorts a copy: the configured order, which addFlat() shows, is not touched.
    QList<Project> projects = state.config.projects;
    NameOrder::sort(projects, &Project::name);
    QSet<QString> shown;
    for (const Project& project : projects) {
        // Compares addresses rather than names, so each project but the first gets its separator
        // even when two have the same name.
        if (&project != &projects.constFirst())
            items.append(plain(Kind::separator));
        items.append(StatusMenuModel::projectRow(state, project));
        QList<Drive> members;
        // Going through the state's drives, not the project's ids, keeps the members in the
        // state's order and leaves out ids with no connected drive.
        for (const Drive& drive : state.drives)
            if (project.driveIDs.contains(drive.id))
                members.append(drive);
        addDriveRows(items, state, members, groupIndent);
        for (const Drive& drive : members)
            shown.insert(drive.id);
    }
    QList<Drive> others;
    for (const Drive& drive : state.drives)
        if (!shown.contains(drive.id))
            others.append(drive);
    // Returning here keeps a separator and a heading with nothing below them out of the menu.
    if (others.isEmpty())
        return;
    items.append(plain(Kind::separator));
    items.append(plain(Kind::header, QStringLiteral("Other Drives")));
    addDriveRows(items, state, others, 0);
}

// Projects and drives keep the order the state gives them, and a drive has one row however many
// projects list it. An empty section gets a placeholder under its heading.
void addFlat(QList<MenuItem>& items, const EngineSnapshot& state)
{
    items.append(plain(Kind::header, QStringLiteral("Projects")));
    if (state.config.projects.isEmpty())
        items.append(
            plain(Kind::placeholder, QStringLiteral("No projects yet \u2014 add one in Settings")));
    for (const Project& project : state.config.projects)
        items.append(StatusMenuModel::projectRow(state, project));
    items.append(plain(Kind::separator));
    items.append(plain(Kind::header, QStringLiteral("Drives")));
    if (state.drives.isEmpty())
        items.append(plain(Kind::placeholder, QStringLiteral("No external drives connected")));
    addDriveRows(items, state, state.drives, 0);
}

} // namespace

namespace StatusMenuModel
{

Menu build(const EngineSnapshot& state, const RowWidth::Measure& measure)
{
    Menu menu;
    menu.width = rowWidth(state, measure);
    // Without projects the grouped layout falls back to the flat one, whose placeholder tells the
    // user where to add one.
    if (state.config.menuLayout == MenuLayout::grouped && !state.config.projects.isEmpty())
        addGrouped(menu.items, state);
    else
        addFlat(menu.items, state);
    addFoot(menu.items, state);
    // An alternate is drawn in the row it replaces: the row makes room for it, so that holding
    // a key changes what the row shows and nothing else.
    for (const MenuItem& item : std::as_const(menu.items))
        if (item.kind == Kind::alternate)
            menu.width = std::max(menu.width, RowWidth::twoPartWidthNeeded(item.title, item.detail,
                                                                           item.indent, measure));
    return menu;
}

MenuItem projectRow(const EngineSnapshot& state, const Project& project)
{
    const Detail detail = projectDetail(state, project);
    MenuItem row = plain(Kind::projectRow, project.name);
    row.action = Action::toggleProject;
    row.id = project.id.toString();
    row.detail = detail.text;
    row.mark = detail.mark;
    row.enabled = detail.enabled;
    row.hotKey = project.hotKey;

    const QList<Drive> connected = ProjectStates::connectedDrives(project, state.drives);
    // One running operation on a connected drive blocks both pills. Otherwise a pill is enabled
    // when at least one drive would change, so a partly mounted project offers both.
    const bool blocked =
        connected.isEmpty() || std::any_of(connected.cbegin(), connected.cend(),
                                           [&](auto& d) { return state.inFlight.contains(d.id); });
    // rowWidth() measures its own copy of these two titles. Change them together, or a row may get
    // too narrow for its pills.
    row.pills = {
        {QStringLiteral("Mount"), !blocked && mountAllEnabled(connected), Action::turnOn},
        {QStringLiteral("Unmount"), !blocked && unmountAllEnabled(connected), Action::turnOff},
    };
    return row;
}

MenuItem driveRow(const EngineSnapshot& state, const Drive& drive, int indent)
{
    const Detail detail = driveDetail(state, drive);
    MenuItem row = plain(Kind::driveRow, driveLabel(state.drives, drive));
    row.action = Action::toggleDrive;
    row.id = drive.id;
    row.detail = detail.text;
    row.mark = detail.mark;
    row.enabled = detail.enabled;
    row.indent = indent;
    return row;
}

// May return an empty list, for example for a share whose Avid state is unknown. Eject is offered
// for local drives only.
QList<MenuItem> alternates(const EngineSnapshot& state, const Drive& drive, int indent)
{
    const QString label = driveLabel(state.drives, drive);
    const auto alternate = [&](Action action, MenuItem::Modifier modifier, const QString& title,
                               const QString& secondary) {
        MenuItem item = plain(Kind::alternate, title);
        item.action = action;
        item.id = drive.id;
        item.detail = secondary;
        item.modifier = modifier;
        item.indent = indent;
        return item;
    };
    QList<MenuItem> items;
    if (drive.kind == Drive::Kind::local)
        items.append(alternate(Action::eject, MenuItem::Modifier::alt,
                               QStringLiteral("Eject ") + label,
                               QStringLiteral("power down \u00b7 safe to unplug")));
    const std::optional<AvidMedia::State> avid = state.avid ? state.avid(drive) : std::nullopt;
    // Both directions carry the same action and differ only in their texts. A conflict, like a
    // drive without Avid media, gets no switch.
    if (avid && avid->kind() == AvidMedia::State::Kind::active)
        items.append(alternate(Action::toggleAvid, MenuItem::Modifier::control,
                               QStringLiteral("Deactivate Avid media on ") + label,
                               QStringLiteral("rename folder so Avid ignores it")));
    else if (avid && avid->kind() == AvidMedia::State::Kind::inactive)
        items.append(alternate(Action::toggleAvid, MenuItem::Modifier::control,
                               QStringLiteral("Activate Avid media on ") + label,
                               QStringLiteral("rename folder back for Avid")));
    return items;
}

// The count includes the drive itself, so more than one means a namesake: two drives named MEDIA
// become "MEDIA (sdb1)" and "MEDIA (sdc1)". Callers pass the full list, not a project's members,
// so that namesakes in different projects are told apart too. An empty `bsdName` leaves the plain
// name.
QString driveLabel(const QList<Drive>& drives, const Drive& drive)
{
    const auto sameName = std::count_if(drives.cbegin(), drives.cend(),
                                        [&](const Drive& d) { return d.name == drive.name; });
    if (sameName > 1 && !drive.bsdName.isEmpty())
        return QStringLiteral("%1 (%2)").arg(drive.name, drive.bsdName);
    return drive.name;
}

// Never less than the minimum width. Alternates are not covered here; build() adds them once the
// entries exist.
qreal rowWidth(const EngineSnapshot& state, const RowWidth::Measure& measure)
{
    qreal width = RowWidth::minimumWidth;
    const QStringList pills{QStringLiteral("Mount"), QStringLiteral("Unmount")};
    // The unmounting label is measured beside the present text, since it takes that text's place
    // during an operation and may be wider.
    for (const Project& project : state.config.projects)
        for (const QString& detail : {projectDetail(state, project).text, DriveActions::unmounting})
            width = std::max(width, RowWidth::widthNeeded(project.name, detail, pills, 0, measure));
    // Every drive is measured in its longest label form and with the widest detail it may show,
    // so that the menu keeps its width while operations run and figures arrive.
    const int indent = state.config.menuLayout == MenuLayout::grouped ? groupIndent : 0;
    const QString sample =
        QStringLiteral("Avid off") + dot + QStringLiteral("999.9 GB free of 999.9 GB");
    for (const Drive& drive : state.drives) {
        const QString title = QStringLiteral("%1 (%2)").arg(drive.name, drive.bsdName);
        for (const QString& detail : {driveDetail(state, drive).text, sample})
            width = std::max(width, RowWidth::widthNeeded(title, detail, {}, indent, measure));
    }
    return width;
}

// False for an empty list. The foot passes all drives, a project row only its connected ones.
bool mountAllEnabled(const QList<Drive>& drives)
{
    return std::any_of(drives.cbegin(), drives.cend(),
                       [](const Drive& d) { return !d.isMounted(); });
}

bool unmountAllEnabled(const QList<Drive>& drives)
{
    return std::any_of(drives.cbegin(), drives.cend(),
                       [](const Drive& d) { return d.isMounted(); });
}

// Tells whether the built menu has the same entries in the same places as the shown one, whatever
// its rows now say. A drive whose mark and detail changed still matches; a new or reordered drive,
// or an alternate with another title, does not.
bool sameEntries(const QList<MenuItem>& shown, const QList<MenuItem>& built)
{
    // Takes the list by value, so blanking fields leaves the caller's entries alone. Rows are
    // reduced to kind, id and indent; the other entries are compared whole.
    const auto skeleton = [](QList<MenuItem> items) {
        for (MenuItem& item : items) {
            if (item.kind == Kind::projectRow || item.kind == Kind::driveRow) {
                MenuItem bare;
                bare.kind = item.kind;
                bare.id = item.id;
                bare.indent = item.indent;
                item = bare;
            } else if (item.action == Action::mountAll || item.action == Action::unmountAll) {
                // Mounting or unmounting a drive can flip these two, so their enabled state must
                // not count as a difference.
                item.enabled = true;
            }
        }
        return items;
    };
    return skeleton(shown) == skeleton(built);
}

// Both keys held together select no alternate, just like neither, so the two kinds never compete
// for the same row.
MenuItem::Modifier heldAlternate(bool alt, bool control)
{
    if (alt && !control)
        return MenuItem::Modifier::alt;
    if (control && !alt)
        return MenuItem::Modifier::control;
    return MenuItem::Modifier::none;
}

} // namespace StatusMenuModel

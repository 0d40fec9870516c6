/*
 * Builds a project's card from the project and one engine snapshot, with no state kept between
 * calls. The connected drives are picked out once, and the state, busy check, buttons and rows all
 * work from that one list, so they agree with each other. The state then selects the icon, the
 * tint and, when no drive is busy, the subtitle. Missing drives are found separately, by looking
 * up the project's ids among all drives of the snapshot.
 */
#include "control/ProjectCardModel.h"

#include "platform/DisplayName.h"

#include <algorithm>

ProjectCardModel ProjectCardModel::of(const Project& project, const EngineSnapshot& sources)
{
    ProjectCardModel card;
    card.project = project;
    const QList<Drive> connected = ProjectStates::connectedDrives(project, sources.drives);
    card.state = ProjectStates::of(connected);
    card.icon = iconOf(card.state);
    card.tint = tintOf(card.state);
    card.title =
        project.name.isEmpty() ? QStringLiteral("Untitled") : DisplayName::oneLine(project.name);

    for (const Drive& drive : connected) {
        // The first busy drive in list order supplies the subtitle; with two in flight, the
        // second's label is not shown on the card.
        if (const auto label = sources.inFlight.constFind(drive.id);
            label != sources.inFlight.cend()) {
            card.busy = true;
            card.subtitle = *label;
            break;
        }
    }
    if (!card.busy)
        card.subtitle = summary(card.state, connected, !project.driveIDs.isEmpty());

    const auto mounted = [](const Drive& drive) { return drive.isMounted(); };
    // With no connected drives all_of is true and any_of is false, so both buttons are off. With
    // one of three mounted, both are on.
    card.mountEnabled = !card.busy && !std::all_of(connected.cbegin(), connected.cend(), mounted);
    card.unmountEnabled = !card.busy && std::any_of(connected.cbegin(), connected.cend(), mounted);

    for (const Drive& drive : connected)
        card.rows.append(DriveRowModel::of(drive, DriveRowModel::projectIndent, sources));

    QStringList missing;
    for (const QString& id : project.driveIDs) {
        const bool present = std::any_of(sources.drives.cbegin(), sources.drives.cend(),
                                         [&id](const Drive& drive) { return drive.id == id; });
        // Without a knownName callback the raw id stands in for the name.
        if (!present)
            missing.append(DisplayName::oneLine(sources.knownName ? sources.knownName(id) : id));
    }
    if (!missing.isEmpty())
        card.missing = QStringLiteral("Not connected: ") + missing.join(QStringLiteral(", "));
    return card;
}

QString ProjectCardModel::iconOf(ProjectState state)
{
    switch (state) {
    case ProjectState::allMounted:
        return QStringLiteral("emblem-ok-symbolic");
    case ProjectState::partlyMounted:
        return QStringLiteral("radio-mixed-symbolic");
    case ProjectState::noneMounted:
        return QStringLiteral("radio-symbolic");
    case ProjectState::noneConnected:
        break;
    }
    return QStringLiteral("action-unavailable-symbolic");
}

ProjectCardModel::Tint ProjectCardModel::tintOf(ProjectState state)
{
    switch (state) {
    case ProjectState::allMounted:
        return Tint::green;
    case ProjectState::partlyMounted:
        return Tint::orange;
    case ProjectState::noneMounted:
    case ProjectState::noneConnected:
        break;
    }
    return Tint::secondary;
}

QString ProjectCardModel::summary(ProjectState state, const QList<Drive>& connected, bool hasDrives)
{
    const qsizetype n = connected.size();
    // With three connected drives, one of them mounted, n is 3 and m is 1, giving "1 of 3
    // mounted". Drives that are not connected count in neither number.
    const qsizetype m = std::count_if(connected.cbegin(), connected.cend(),
                                      [](const Drive& drive) { return drive.isMounted(); });
    switch (state) {
    case ProjectState::allMounted:
        return n == 1 ? QStringLiteral("Mounted") : QStringLiteral("All %1 mounted").arg(n);
    case ProjectState::partlyMounted:
        return QStringLiteral("%1 of %2 mounted").arg(m).arg(n);
    case ProjectState::noneMounted:
        return n == 1 ? QStringLiteral("Not mounted")
                      : QStringLiteral("%1 drives, none mounted").arg(n);
    case ProjectState::noneConnected:
        break;
    }
    // An empty connected list has two causes, and hasDrives tells them apart.
    return hasDrives ? QStringLiteral("No drives connected")
                     : QStringLiteral("No drives \u2014 add some in Settings");
}

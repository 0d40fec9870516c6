/*
 * Turns one engine snapshot into the control window's model. Sorted projects become cards, drives
 * that no project names share one further card, and the footer flags are computed over all drives,
 * whichever card they are on.
 */
#include "control/ControlModel.h"

#include "platform/NameOrder.h"

#include <QSet>
#include <algorithm>

ControlModel ControlModel::of(const EngineSnapshot& sources)
{
    ControlModel model;
    const QList<Project>& projects = sources.config.projects;
    model.empty = projects.isEmpty() && sources.drives.isEmpty();
    for (const Project& project : sortedProjects(projects))
        model.cards.append(ProjectCardModel::of(project, sources));

    const QList<Drive> others = otherDrives(sources.drives, projects);
    // Without leftover drives the optional stays unset, so there is never a card without rows.
    if (!others.isEmpty()) {
        Others card;
        card.title = projects.isEmpty() ? QStringLiteral("Drives") : QStringLiteral("Other Drives");
        for (const Drive& drive : others)
            card.rows.append(DriveRowModel::of(drive, 0, sources));
        model.others = card;
    }

    const auto mounted = [](const Drive& drive) { return drive.isMounted(); };
    // all_of is true for an empty list, so without drives mounting is disabled too. With one of
    // three drives mounted, both buttons are enabled.
    model.mountAllEnabled = !std::all_of(sources.drives.cbegin(), sources.drives.cend(), mounted);
    model.unmountAllEnabled = std::any_of(sources.drives.cbegin(), sources.drives.cend(), mounted);
    model.ejectAllEnabled = !sources.drives.isEmpty();
    model.busy = !sources.inFlight.isEmpty();
    return model;
}

QList<Project> ControlModel::sortedProjects(const QList<Project>& projects)
{
    // The sort works on a copy; the snapshot keeps its stored order.
    QList<Project> sorted = projects;
    NameOrder::sort(sorted, &Project::name);
    return sorted;
}

QList<Drive> ControlModel::otherDrives(const QList<Drive>& drives, const QList<Project>& projects)
{
    QSet<QString> members;
    for (const Project& project : projects)
        for (const QString& id : project.driveIDs)
            members.insert(id);
    QList<Drive> others;
    for (const Drive& drive : drives)
        if (!members.contains(drive.id))
            others.append(drive);
    return others;
}

#pragma once

#include "config/Project.h"
#include "model/Drive.h"

#include <QList>
#include <algorithm>

// How much of a project is up, derived from the drives present at the moment of asking; never
// stored, so a project counts as on however its drives came to be mounted.
enum class ProjectState {
    allMounted,    // something is connected and all of it is mounted
    partlyMounted, // some connected drives are mounted, some are not
    noneMounted,   // something is connected and none of it is mounted
    noneConnected, // no drive of the project is present (also: a project without drives)
};

namespace ProjectStates
{

// The project's drives among `present`, in the project's order; ids naming no present drive are
// left out.
inline QList<Drive> connectedDrives(const Project& project, const QList<Drive>& present)
{
    QList<Drive> connected;
    for (const QString& id : project.driveIDs) {
        for (const Drive& drive : present) {
            if (drive.id == id) {
                connected.append(drive);
                break;
            }
        }
    }
    return connected;
}

// The state of a project whose connected drives are `connected`.
inline ProjectState of(const QList<Drive>& connected)
{
    if (connected.isEmpty())
        return ProjectState::noneConnected;
    const qsizetype mounted = std::count_if(connected.cbegin(), connected.cend(),
                                            [](const Drive& drive) { return drive.isMounted(); });
    if (mounted == 0)
        return ProjectState::noneMounted;
    return mounted == connected.size() ? ProjectState::allMounted : ProjectState::partlyMounted;
}

} // namespace ProjectStates

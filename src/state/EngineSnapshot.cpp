/*
 * Looks up drives and projects by id, scanning the snapshot's own lists and returning a copy of
 * the first match.
 */
#include "state/EngineSnapshot.h"

std::optional<Drive> EngineSnapshot::drive(const QString& id) const
{
    for (const Drive& drive : drives)
        if (drive.id == id)
            return drive;
    return std::nullopt;
}

std::optional<Project> EngineSnapshot::project(const QUuid& id) const
{
    // A null id finds nothing, even if a project has one.
    if (id.isNull())
        return std::nullopt;
    for (const Project& project : config.projects)
        if (project.id == id)
            return project;
    return std::nullopt;
}

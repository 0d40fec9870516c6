#include "settings/ProjectEdits.h"

namespace ProjectEdits
{

QString rowTitle(const Project& project)
{
    // A name of blanks alone would leave an empty-looking row that cannot be told apart.
    return project.name.trimmed().isEmpty() ? QStringLiteral("Untitled") : project.name;
}

QString placeholder(const AppConfig& config)
{
    return config.projects.isEmpty() ? QStringLiteral("Click + to create your first project.")
                                     : QStringLiteral("Select a project.");
}

std::optional<Project> find(const AppConfig& config, const QUuid& id)
{
    for (const Project& project : config.projects)
        if (project.id == id)
            return project;
    return std::nullopt;
}

// GCC 12 at -O2 and above takes the disengaged optional<QString> members of a local Project
// for uninitialised when it destroys them (a false positive; clang and -O0 say nothing).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
AppConfig added(AppConfig config, const QUuid& id)
{
    Project project;
    project.id = id;
    project.name = QStringLiteral("New Project");
    config.projects.append(project);
    return config;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

Removal removed(AppConfig config, const std::optional<QUuid>& selected)
{
    if (!selected)
        return {std::move(config), std::nullopt};
    config.projects.removeIf([&](const Project& project) { return project.id == *selected; });
    // Chosen after the removal, so it cannot be the removed project, and copied out before the
    // configuration is moved into the result.
    std::optional<QUuid> next;
    if (!config.projects.isEmpty())
        next = config.projects.first().id;
    return {std::move(config), next};
}

AppConfig replaced(AppConfig config, const Project& project)
{
    for (Project& existing : config.projects)
        if (existing.id == project.id) {
            // Assigning in place keeps the project's position in the list.
            existing = project;
            break;
        }
    return config;
}

void setMember(Project& project, const QString& driveID, bool member)
{
    if (!member)
        project.driveIDs.removeAll(driveID);
    else if (!project.driveIDs.contains(driveID))
        project.driveIDs.append(driveID);
}

} // namespace ProjectEdits

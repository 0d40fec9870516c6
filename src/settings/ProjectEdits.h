#pragma once

#include "config/AppConfig.h"

#include <QUuid>
#include <optional>

// The edits of the projects list and editor, as changes of a configuration: each result is
// assigned to the store at once, one change per edit.
namespace ProjectEdits
{

// The list row of a project: its name, or "Untitled" when the name is empty or blank.
QString rowTitle(const Project& project);

// What the editor's side shows when no project is selected.
QString placeholder(const AppConfig& config);

// The project with `id`, if the configuration has one.
std::optional<Project> find(const AppConfig& config, const QUuid& id);

// Appends "New Project" (no members, no shortcut, nothing to open) under `id`.
AppConfig added(AppConfig config, const QUuid& id);

struct Removal {
    AppConfig config;
    std::optional<QUuid> selection; // the first remaining project, or none
};
// Removes every project with the selected id; with nothing selected nothing changes.
Removal removed(AppConfig config, const std::optional<QUuid>& selected);

// Puts `project` in the place of the project with its id; a project removed meanwhile is not
// brought back.
AppConfig replaced(AppConfig config, const Project& project);

// Ticking adds the drive id once, at the end; unticking removes every occurrence.
void setMember(Project& project, const QString& driveID, bool member);

} // namespace ProjectEdits

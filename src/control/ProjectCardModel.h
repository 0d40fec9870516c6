#pragma once

#include "actions/ProjectState.h"
#include "control/DriveRowModel.h"

#include <QList>
#include <QString>

// One project's card in the control window: its state, the line under its name, its buttons, a
// row for each of its connected drives and the names of the missing ones.
struct ProjectCardModel {
    // The state icon's colour.
    enum class Tint { green, orange, secondary };

    Project project;
    ProjectState state = ProjectState::noneConnected;
    QString icon; // freedesktop icon name
    Tint tint = Tint::secondary;
    QString title;
    QString subtitle; // the first busy drive's progress label, else the summary
    bool busy = false;
    bool mountEnabled = false;
    bool unmountEnabled = false;
    QList<DriveRowModel> rows; // the connected drives, in the project's order
    QString missing;           // "Not connected: …", empty when nothing is missing

    static ProjectCardModel of(const Project& project, const EngineSnapshot& sources);

    // The rules, each on its own.
    static QString iconOf(ProjectState state);
    static Tint tintOf(ProjectState state);
    // `connected`: the project's drives present now; `hasDrives`: whether the project names any.
    static QString summary(ProjectState state, const QList<Drive>& connected, bool hasDrives);

    friend bool operator==(const ProjectCardModel&, const ProjectCardModel&) = default;
};

#pragma once

#include "control/ProjectCardModel.h"

#include <QList>
#include <QString>
#include <optional>

// The whole control window at one moment: the empty state, the project cards in name order, the
// card of drives that belong to no project, and the footer's buttons. Recomputed from the engine
// at every change; the window draws the difference between two of them.
struct ControlModel {
    // The card of drives no project names.
    struct Others {
        QString title; // "Other Drives", or "Drives" when there are no projects
        QList<DriveRowModel> rows;
        friend bool operator==(const Others&, const Others&) = default;
    };

    bool empty = false; // no projects and no drives: the empty state
    QList<ProjectCardModel> cards;
    std::optional<Others> others;
    bool mountAllEnabled = false;
    bool unmountAllEnabled = false;
    bool ejectAllEnabled = false;
    bool busy = false; // anything in flight: the footer's spinner

    static ControlModel of(const EngineSnapshot& sources);

    // The projects by name, equal names in their stored order.
    static QList<Project> sortedProjects(const QList<Project>& projects);
    // The drives, in their order, that no project names.
    static QList<Drive> otherDrives(const QList<Drive>& drives, const QList<Project>& projects);

    friend bool operator==(const ControlModel&, const ControlModel&) = default;
};

#pragma once

#include "actions/ProjectState.h"
#include "model/Drive.h"

#include <QObject>
#include <chrono>

class ConfigStore;
class DiskManager;
class DriveActions;
class MediaSettings;
class Scheduler;
class Workspace;

// Projects switched on and off as a unit: their connected drives mounted or unmounted through the
// drive actions' batches, their Avid media following, their open-after-mount item opened, and
// what happened told in one notification. Main thread only.
class ProjectSwitch : public QObject
{
    Q_OBJECT
public:
    // How long after a project's drives are up its open-after-mount item is opened.
    static constexpr std::chrono::milliseconds openDelay{500};

    ProjectSwitch(DriveActions& actions, DiskManager& disks, ConfigStore& config,
                  Scheduler& scheduler, Workspace& workspace, MediaSettings& media,
                  QObject* parent = nullptr);

    // The project's drives that are present now, in the project's order.
    QList<Drive> connectedDrives(const Project& project) const;
    ProjectState state(const Project& project) const;
    // Turns a project on, or off when all its connected drives are mounted; explains when none
    // of them is connected.
    void toggle(const Project& project);
    // Mounts the project's connected drives, shows its Avid media when it asks for that, and
    // opens its open-after-mount item once every drive came up.
    void turnOn(const Project& project);
    // Unmounts the project's mounted drives, except those another project that is on still uses.
    void turnOff(const Project& project);

private:
    DriveActions& m_actions;
    DiskManager& m_disks;
    ConfigStore& m_config;
    Scheduler& m_scheduler;
    Workspace& m_workspace;
    MediaSettings& m_media;
};

#pragma once

#include "config/Project.h"
#include "model/Drive.h"

#include <functional>

class DriveActions;
class Workspace;

// What the control window's buttons and menus do, each handed to the drive actions (which report
// their own failures) or to the desktop.
class ControlCommands
{
public:
    ControlCommands(DriveActions& actions, Workspace& workspace,
                    std::function<void()> showSettings);

    // The row's button: unmounts a mounted drive, mounts one that is not.
    void mountOrUnmount(const Drive& drive);
    void showInFileManager(const Drive& drive);
    void eject(const Drive& drive);
    void setAvid(bool active, const Drive& drive);
    void turnOn(const Project& project);
    void turnOff(const Project& project);
    void mountAll();
    void unmountAll();
    // Asks first; ejects only when the user says "Eject All".
    void ejectAll();
    void showSettings();

private:
    DriveActions& m_actions;
    Workspace& m_workspace;
    std::function<void()> m_showSettings;
};

#pragma once

#include "commands/DriveCommand.h"

#include <functional>
#include <optional>

class DriveActions;
class ProjectSwitch;
class StateFeed;
class Workspace;
struct Drive;
struct Project;

// Carries out commands for every way in. What a command names is looked up at the moment it runs:
// a project deleted or a drive unplugged meanwhile makes it do nothing. The drive actions report
// their own failures.
class CommandDispatcher
{
public:
    // The ways into the windows and out of the program, given by the desktop application.
    struct Windows {
        std::function<void()> showWindow;
        std::function<void()> toggleWindow;
        std::function<void()> showSettings;
        std::function<void()> quit;
    };

    CommandDispatcher(DriveActions& actions, ProjectSwitch& projects, Workspace& workspace,
                      const StateFeed& state, Windows windows = {});

    // False when the command did nothing: its project or drive is gone, or there is no window
    // to open.
    bool run(const DriveCommand& command, CommandOrigin origin) const;

    // A way in that always sends from the same place.
    std::function<void(const DriveCommand&)> sender(CommandOrigin origin) const;

private:
    bool runOn(const Project& project, DriveCommand::Verb verb) const;
    bool runOn(const Drive& drive, DriveCommand::Verb verb) const;
    bool runAll(DriveCommand::Verb verb, CommandOrigin origin) const;

    DriveActions& m_actions;
    ProjectSwitch& m_projects;
    Workspace& m_workspace;
    const StateFeed& m_state;
    Windows m_windows;
};

/*
 * Forwards the control window's commands to the drive actions, the workspace or a settings
 * callback. The actions and the workspace are held by reference, so both must outlive this object.
 */
#include "control/ControlCommands.h"

#include "actions/DriveActions.h"
#include "platform/Workspace.h"

ControlCommands::ControlCommands(DriveActions& actions, Workspace& workspace,
                                 std::function<void()> showSettings)
    : m_actions(actions), m_workspace(workspace), m_showSettings(std::move(showSettings))
{
}

void ControlCommands::mountOrUnmount(const Drive& drive)
{
    // The mounted state is read from the drive passed in, so the caller's copy decides the
    // direction. Either way the batch call gets a list of one.
    if (drive.isMounted())
        m_actions.unmountBatch({drive});
    else
        m_actions.mountBatch({drive});
}

void ControlCommands::showInFileManager(const Drive& drive)
{
    // A drive without a mount URL has no folder to open and is ignored.
    if (drive.mountURL)
        m_workspace.open(drive.mountURL->toLocalFile());
}

void ControlCommands::eject(const Drive& drive)
{
    m_actions.eject(drive);
}

void ControlCommands::setAvid(bool active, const Drive& drive)
{
    m_actions.setAvid(active, drive);
}

void ControlCommands::turnOn(const Project& project)
{
    m_actions.turnOn(project);
}

void ControlCommands::turnOff(const Project& project)
{
    m_actions.turnOff(project);
}

void ControlCommands::mountAll()
{
    m_actions.mountAll();
}

void ControlCommands::unmountAll()
{
    m_actions.unmountAll();
}

void ControlCommands::ejectAll()
{
    m_actions.confirmEjectAll();
}

void ControlCommands::showSettings()
{
    // Calling an empty std::function would throw.
    if (m_showSettings)
        m_showSettings();
}

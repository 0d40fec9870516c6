/*
 * Routes each command by the kind of target its verb has: a project, a drive, or none. The first
 * two are looked up by id in a fresh state snapshot and passed to the matching runOn(); the rest
 * go to runAll(). The work itself is done by the drive actions, the project switch, the workspace
 * or the window callbacks, and the returned bool only tells whether something was called, not
 * whether it succeeded.
 */
#include "commands/CommandDispatcher.h"

#include "actions/DriveActions.h"
#include "actions/ProjectSwitch.h"
#include "commands/CommandRules.h"
#include "commands/CommandsLog.h"
#include "platform/Workspace.h"
#include "state/StateFeed.h"

using Verb = DriveCommand::Verb;

CommandDispatcher::CommandDispatcher(DriveActions& actions, ProjectSwitch& projects,
                                     Workspace& workspace, const StateFeed& state, Windows windows)
    : m_actions(actions), m_projects(projects), m_workspace(workspace), m_state(state),
      m_windows(std::move(windows))
{
}

// The returned function holds a plain pointer to this dispatcher, which must therefore outlive it.
std::function<void(const DriveCommand&)> CommandDispatcher::sender(CommandOrigin origin) const
{
    return [this, origin](const DriveCommand& command) { run(command, origin); };
}

bool CommandDispatcher::run(const DriveCommand& command, CommandOrigin origin) const
{
    switch (CommandRules::targetOf(command.verb)) {
    case CommandRules::Target::project:
        // The target travels as text and is parsed back here; text that is no UUID gives a null
        // id, which is looked up like any other.
        if (const auto project = m_state.snapshot().project(QUuid(command.target)))
            return runOn(*project, command.verb);
        break;
    case CommandRules::Target::drive:
        if (const auto drive = m_state.snapshot().drive(command.target))
            return runOn(*drive, command.verb);
        break;
    case CommandRules::Target::none:
        return runAll(command.verb, origin);
    }
    // Reached only when the lookup found nothing. It is a debug message, below the level the
    // category prints by default.
    qCDebug(lcCommands).noquote() << "Nothing to do:" << command.target
                                  << "is no longer there for command" << int(command.verb);
    return false;
}

bool CommandDispatcher::runOn(const Project& project, Verb verb) const
{
    switch (verb) {
    case Verb::turnOn:
        m_projects.turnOn(project);
        return true;
    case Verb::turnOff:
        m_projects.turnOff(project);
        return true;
    case Verb::toggleProject:
        m_projects.toggle(project);
        return true;
    // Cannot be reached through run(), as the rules give a project target to the three verbs above
    // only.
    default:
        return false;
    }
}

bool CommandDispatcher::runOn(const Drive& drive, Verb verb) const
{
    switch (verb) {
    case Verb::toggleDrive:
        // Turned into a definite verb by the state the lookup just found, then sent through this
        // switch once more.
        return runOn(drive, drive.isMounted() ? Verb::unmount : Verb::mount);
    case Verb::mount:
        m_actions.mountBatch({drive});
        return true;
    case Verb::unmount:
        m_actions.unmountBatch({drive});
        return true;
    case Verb::eject:
        m_actions.eject(drive);
        return true;
    case Verb::toggleAvid: {
        const EngineSnapshot state = m_state.snapshot();
        // With no Avid state for the drive, or a kind other than active, the toggle counts it as
        // off and switches it on.
        const auto avid = state.avid ? state.avid(drive) : std::nullopt;
        m_actions.setAvid(!(avid && avid->kind() == AvidMedia::State::Kind::active), drive);
        return true;
    }
    case Verb::avidOn:
    case Verb::avidOff:
        m_actions.setAvid(verb == Verb::avidOn, drive);
        return true;
    case Verb::showInFileManager: {
        // A drive that is not mounted has no folder to show.
        if (!drive.mountURL)
            return false;
        // The path the user's projects name the drive by, when the Volumes folder has one.
        const std::optional<QString> stable = m_state.snapshot().stablePathOf(drive.id);
        m_workspace.open(stable.value_or(drive.mountURL->toLocalFile()));
        return true;
    }
    default:
        return false;
    }
}

bool CommandDispatcher::runAll(Verb verb, CommandOrigin origin) const
{
    // A window callback may be unset, as `windows` defaults to an empty struct; calling an empty
    // std::function would throw.
    const auto call = [](const std::function<void()>& f) {
        if (!f)
            return false;
        f();
        return true;
    };
    switch (verb) {
    case Verb::mountAll:
        m_actions.mountAll();
        return true;
    case Verb::unmountAll:
        m_actions.unmountAll();
        return true;
    case Verb::ejectAll:
        // From the tray menu or a window this goes through confirmEjectAll(); from a URL or a hot
        // key the drives of the current snapshot are ejected at once.
        if (CommandRules::asksFirst(verb, origin))
            m_actions.confirmEjectAll();
        else
            m_actions.ejectBatch(m_state.snapshot().drives);
        return true;
    case Verb::openWindow:
        return call(m_windows.showWindow);
    case Verb::toggleWindow:
        return call(m_windows.toggleWindow);
    case Verb::openSettings:
        return call(m_windows.showSettings);
    case Verb::quit:
        return call(m_windows.quit);
    default:
        return false;
    }
}

/*
 * Turns a menu entry's action and id into a call on the engine or on one of the window callbacks.
 * Actions on a project or drive first resolve the id to a copy of the current object and end
 * quietly when nothing matches. The all-drives actions and the window callbacks ignore the id.
 */
#include "menu/MenuCommands.h"

#include "app/Engine.h"

MenuCommands::MenuCommands(Engine& engine, Windows windows)
    : m_engine(engine), m_windows(std::move(windows))
{
}

std::optional<Project> MenuCommands::project(const QString& id) const
{
    // Text that is not a uuid parses to the null QUuid, which is turned away before it can match a
    // project with a null id.
    const QUuid uuid(id);
    if (uuid.isNull())
        return std::nullopt;
    for (const Project& project : m_engine.store.config().projects)
        if (project.id == uuid)
            return project;
    return std::nullopt;
}

std::optional<Drive> MenuCommands::drive(const QString& id) const
{
    return m_engine.disks.drive(id);
}

void MenuCommands::run(MenuItem::Action action, const QString& id) const
{
    using Action = MenuItem::Action;
    DriveActions& actions = m_engine.actions;
    // Calling an empty std::function throws, so a callback left unset makes its entry do nothing.
    const auto call = [](const std::function<void()>& f) {
        if (f)
            f();
    };
    switch (action) {
    case Action::toggleProject:
        if (const auto found = project(id))
            actions.toggle(*found);
        return;
    case Action::turnOn:
        if (const auto found = project(id))
            actions.turnOn(*found);
        return;
    case Action::turnOff:
        if (const auto found = project(id))
            actions.turnOff(*found);
        return;
    case Action::toggleDrive:
        if (const auto found = drive(id)) {
            // The direction follows the drive as just looked up, which may differ from what the
            // menu showed when it was built.
            if (found->isMounted())
                actions.unmountBatch({*found});
            else
                actions.mountBatch({*found});
        }
        return;
    case Action::eject:
        if (const auto found = drive(id))
            actions.eject(*found);
        return;
    case Action::avid:
        if (const auto found = drive(id)) {
            const auto state = m_engine.media.avidState(*found);
            // Only a known active state asks for off. An unknown state, none, inactive and
            // conflict all ask for on.
            actions.setAvid(!(state && state->kind() == AvidMedia::State::Kind::active), *found);
        }
        return;
    case Action::mountAll:
        actions.mountAll();
        return;
    case Action::unmountAll:
        actions.unmountAll();
        return;
    case Action::ejectAll:
        actions.confirmEjectAll();
        return;
    case Action::openWindow:
        call(m_windows.openWindow);
        return;
    case Action::openSettings:
        call(m_windows.openSettings);
        return;
    case Action::quit:
        call(m_windows.quit);
        return;
    case Action::none:
        return;
    }
}

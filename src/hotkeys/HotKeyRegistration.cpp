/*
 * Turns the shortcuts set in a configuration into commands, then into bindings the manager can
 * register. List order matters, since the manager derives each id from a binding's position.
 */
#include "hotkeys/HotKeyRegistration.h"

QList<HotKeyRegistration> HotKeyRegistration::fromConfig(const AppConfig& config)
{
    using Verb = DriveCommand::Verb;
    // The table holds references, so a combination is copied only when a set one is appended
    // below.
    const std::pair<const std::optional<HotKeyCombo>&, Verb> globals[] = {
        {config.mountAllHotKey, Verb::mountAll},
        {config.unmountAllHotKey, Verb::unmountAll},
        {config.ejectAllHotKey, Verb::ejectAll},
        {config.showWindowHotKey, Verb::toggleWindow},
    };
    QList<HotKeyRegistration> result;
    for (const auto& [combo, verb] : globals) {
        if (combo)
            result.append({*combo, DriveCommand::of(verb)});
    }
    for (const Project& project : config.projects) {
        if (project.hotKey)
            result.append(
                {*project.hotKey, DriveCommand::project(Verb::toggleProject, project.id)});
    }
    return result;
}

QList<HotKeyManager::Binding>
HotKeyRegistration::bindings(const QList<HotKeyRegistration>& registrations,
                             const DriveCommand::Send& run)
{
    QList<HotKeyManager::Binding> result;
    // Each lambda owns copies of `run` and its command, so the bindings do not depend on the list
    // passed in.
    for (const HotKeyRegistration& registration : registrations)
        result.append(
            {registration.combo, [run, command = registration.command]() { run(command); }});
    return result;
}

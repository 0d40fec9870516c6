/*
 * Flattens the configuration's optional shortcuts into a list of commands, then turns that list
 * into manager bindings, whose position decides the id each is registered under.
 */
#include "hotkeys/HotKeyRegistration.h"

QList<HotKeyRegistration> HotKeyRegistration::fromConfig(const AppConfig& config)
{
    using Kind = HotKeyCommand::Kind;
    // The pairs hold references into `config`, so no combo is copied until one is found set.
    const std::pair<const std::optional<HotKeyCombo>&, Kind> globals[] = {
        {config.mountAllHotKey, Kind::mountAll},
        {config.unmountAllHotKey, Kind::unmountAll},
        {config.ejectAllHotKey, Kind::ejectAll},
        {config.showWindowHotKey, Kind::showWindow},
    };
    QList<HotKeyRegistration> result;
    for (const auto& [combo, kind] : globals) {
        if (combo)
            result.append({*combo, {kind, {}}});
    }
    for (const Project& project : config.projects) {
        if (project.hotKey)
            result.append({*project.hotKey, {Kind::toggleProject, project.id}});
    }
    return result;
}

QList<HotKeyManager::Binding>
HotKeyRegistration::bindings(const QList<HotKeyRegistration>& registrations,
                             const std::function<void(const HotKeyCommand&)>& run)
{
    QList<HotKeyManager::Binding> result;
    // Each closure owns copies of `run` and its command, so the bindings may outlive both
    // arguments.
    for (const HotKeyRegistration& registration : registrations)
        result.append(
            {registration.combo, [run, command = registration.command]() { run(command); }});
    return result;
}

/*
 * Maps each editable shortcut to its place in AppConfig, so that a recorder can read, name and
 * change it without knowing which member holds it. A field keeps its kind and, for a project, the
 * project's id; it never holds a combo or a pointer into a configuration. Each call therefore
 * looks the project up again in the configuration it is given, and a field may outlive its
 * project.
 */
#include "settings/ShortcutField.h"

ShortcutField ShortcutField::project(const QUuid& id)
{
    ShortcutField field(Kind::project);
    field.m_project = id;
    return field;
}

QList<ShortcutField> ShortcutField::globals()
{
    return {ShortcutField(Kind::mountAll), ShortcutField(Kind::unmountAll),
            ShortcutField(Kind::ejectAll), ShortcutField(Kind::showWindow)};
}

// Every project field answers "projects", so a lock on that key covers the shortcuts of all
// projects at once.
QString ShortcutField::configKey() const
{
    switch (m_kind) {
    case Kind::mountAll:
        return QStringLiteral("mountAllHotKey");
    case Kind::unmountAll:
        return QStringLiteral("unmountAllHotKey");
    case Kind::ejectAll:
        return QStringLiteral("ejectAllHotKey");
    case Kind::showWindow:
        return QStringLiteral("showWindowHotKey");
    case Kind::project:
        break;
    }
    return QStringLiteral("projects");
}

QString ShortcutField::label(const AppConfig& config) const
{
    switch (m_kind) {
    case Kind::mountAll:
        return QStringLiteral("Mount All");
    case Kind::unmountAll:
        return QStringLiteral("Unmount All");
    case Kind::ejectAll:
        return QStringLiteral("Eject All");
    case Kind::showWindow:
        return QStringLiteral("Show Berthline Window");
    case Kind::project:
        for (const Project& project : config.projects)
            if (project.id == m_project)
                return project.name;
    }
    return {};
}

// None has two meanings here: the field has no shortcut, or its project is not in this
// configuration.
std::optional<HotKeyCombo> ShortcutField::get(const AppConfig& config) const
{
    switch (m_kind) {
    case Kind::mountAll:
        return config.mountAllHotKey;
    case Kind::unmountAll:
        return config.unmountAllHotKey;
    case Kind::ejectAll:
        return config.ejectAllHotKey;
    case Kind::showWindow:
        return config.showWindowHotKey;
    case Kind::project:
        for (const Project& project : config.projects)
            if (project.id == m_project)
                return project.hotKey;
    }
    return std::nullopt;
}

// Works on its own copy and returns it, so the caller has to store the result for the change to
// count. An empty combo clears the shortcut.
AppConfig ShortcutField::with(AppConfig config, const std::optional<HotKeyCombo>& combo) const
{
    switch (m_kind) {
    case Kind::mountAll:
        config.mountAllHotKey = combo;
        break;
    case Kind::unmountAll:
        config.unmountAllHotKey = combo;
        break;
    case Kind::ejectAll:
        config.ejectAllHotKey = combo;
        break;
    case Kind::showWindow:
        config.showWindowHotKey = combo;
        break;
    case Kind::project:
        for (Project& project : config.projects)
            if (project.id == m_project) {
                project.hotKey = combo;
                break;
            }
        break;
    }
    return config;
}

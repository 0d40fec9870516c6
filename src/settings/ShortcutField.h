#pragma once

#include "config/AppConfig.h"

#include <QUuid>

// One shortcut of the configuration that a recorder edits: one of the four global ones or a
// project's. The recorders of the hot-keys tab and of the project editor that name the same
// field edit the same value.
class ShortcutField
{
public:
    enum class Kind { mountAll, unmountAll, ejectAll, showWindow, project };

    explicit ShortcutField(Kind kind) : m_kind(kind) {}
    static ShortcutField project(const QUuid& id);

    // The four global shortcuts in the order the hot-keys tab lists them.
    static QList<ShortcutField> globals();
    // "Mount All", "Unmount All", "Eject All", "Show Berthline Window"; a project's stored name.
    QString label(const AppConfig& config) const;

    Kind kind() const { return m_kind; }
    // The configuration file's top-level key that holds the field ("projects" for a project's),
    // which the studio may lock.
    QString configKey() const;
    std::optional<HotKeyCombo> get(const AppConfig& config) const;
    // The configuration with this field set; a project that no longer exists is not brought back.
    AppConfig with(AppConfig config, const std::optional<HotKeyCombo>& combo) const;

    friend bool operator==(const ShortcutField&, const ShortcutField&) = default;

private:
    Kind m_kind;
    QUuid m_project;
};

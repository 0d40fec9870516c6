#pragma once

#include "config/ConfigOrigin.h"

#include <QString>
#include <QUuid>
#include <optional>

// What the settings window lets the user do with what the studio's files set: a locked setting
// is shown but cannot be changed; a studio share or project stays in the list.
namespace StudioRights
{

// The tool tip of every control of a locked setting.
QString lockedToolTip();

// What the user may do with one entry of the shares or projects list.
struct Entry {
    bool editable = true;
    bool removable = true;
    std::optional<QString> note; // why not, for the editor's side and the remove button

    friend bool operator==(const Entry&, const Entry&) = default;
};

// The rules in order: a locked list is the administrator's (every entry of it is the
// studio's); an unlocked studio entry may be edited (the user's copy then stands in for it on
// this desk) but not removed, as it would come back from the studio's file; the user's own
// entries are the user's.
Entry share(const ConfigOrigin& origin, const QUuid& id);
Entry project(const ConfigOrigin& origin, const QUuid& id);

// Whether the list takes new entries: not when the studio locks it.
bool canAdd(const ConfigOrigin& origin, const QString& listKey);

// A list row's title, marked when the entry comes from the studio.
QString rowTitle(const QString& title, bool fromStudio);

} // namespace StudioRights

#pragma once

#include "config/HotKeyCombo.h"

#include <QList>
#include <optional>

// What the hot-keys tab says about the desktop's side of the shortcuts. The shortcuts are
// recorded all the same: the configuration file moves between desktops.
namespace HotKeyNotes
{

// The line over the shortcuts: "Global shortcuts are not available on this desktop: " and the
// reason, as one sentence; empty while the desktop may offer them (no reason).
QString availability(const QString& unavailable);

// The note beside a shortcut: "taken by another program" when the display server refused its
// combination (the same key and modifiers, however it is shown); empty for a free one or none.
QString note(const std::optional<HotKeyCombo>& combo, const QList<HotKeyCombo>& taken);

} // namespace HotKeyNotes

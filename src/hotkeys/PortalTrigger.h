#pragma once

#include "config/HotKeyCombo.h"

#include <QString>
#include <optional>

// The desktop portal names a shortcut's keys the way the XDG shortcuts format does: the
// modifiers CTRL, ALT, SHIFT and LOGO, then the key's xkb keysym name, joined by "+" (for
// example "CTRL+SHIFT+m"). This is the trigger we propose for a stored shortcut; the user may
// still pick another in the desktop's dialog.
namespace PortalTrigger
{

// None for key codes that name no key on a US layout (the same keys the X11 grabs refuse).
std::optional<QString> fromCombo(const HotKeyCombo& combo);

} // namespace PortalTrigger

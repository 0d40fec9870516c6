#pragma once

#include "config/HotKeyCombo.h"

#include <QString>

// A global shortcut as Linux desktops write one: "Ctrl+Shift+M", modifiers in the order Ctrl,
// Alt, Shift, Super, then the key as Qt's menus name it ("F5", "Space", "Left", "Num+1"). The
// menus, the exported menu and the Hotkeys tab all show this form; the symbols of the file's
// `display` field (⌃⇧M) belong to the other platform's menus and stay in the file only.
namespace HotKeyText
{

QString of(const HotKeyCombo& combo);

} // namespace HotKeyText

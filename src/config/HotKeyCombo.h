#pragma once

#include <QString>

// One global shortcut, in the portable encoding of the configuration file: a US-layout virtual
// key code and the modifier mask command 0x100, shift 0x200, option 0x800, control 0x1000.
struct HotKeyCombo {
    quint32 keyCode = 0;
    quint32 modifiers = 0;
    QString display; // e.g. "⇧⌘M"

    friend bool operator==(const HotKeyCombo&, const HotKeyCombo&) = default;
};

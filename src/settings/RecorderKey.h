#pragma once

#include "config/HotKeyCombo.h"

#include <Qt>
#include <optional>

// What one key press means to the shortcut recorder. Keys are read as Qt reports them (the key and
// the modifiers held) and stored in the file's portable encoding: the US-layout virtual key code
// of the key and the modifier bits control 0x1000, option 0x800, shift 0x200, command 0x100, with
// Control as control, Alt as option and Super (Qt's Meta) as command.
namespace RecorderKey
{

enum class Verdict {
    ignore, // a modifier key on its own: the combination is still being pressed
    cancel, // Escape: recording ends and the shortcut stays as it was
    refuse, // not a shortcut: a beep, and recording goes on
    accept, // `combo` is the new shortcut
};

struct Outcome {
    Verdict verdict = Verdict::refuse;
    HotKeyCombo combo; // set only when accepted

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// An F-key is accepted with any modifiers; any other key needs at least one of Control, Alt or
// Super (Shift alone is not enough). Keys without a place in the portable encoding (letters of
// other alphabets, keys a US keyboard lacks) are refused: they could not be registered.
Outcome judge(int key, Qt::KeyboardModifiers modifiers);

// The name a key shows in a shortcut's display text ("F5", "Space", "←", "M"); none for keys
// that cannot be part of a shortcut.
std::optional<QString> keyName(int key, Qt::KeyboardModifiers modifiers);

} // namespace RecorderKey

/*
 * Decides whether a key press can become a hot key, and how it is written. Both public functions
 * resolve the Qt key through the same ordered search of constant tables, so they agree on which
 * keys exist and what they are called. The verdict function also filters out Escape, lone
 * modifiers and chords without a strong enough modifier, then builds the combo from the table's
 * code, the modifier bits and the display text.
 */
#include "settings/RecorderKey.h"

#include <QChar>
#include <array>

namespace
{

// One table entry. The code is copied unchanged into the combo's keyCode, and entries may share
// one: 1 and "!" both have 0x12.
struct Key {
    int qtKey;
    quint32 code;
    const char16_t* name; // null: the key's own character
};

// The 19 function keys, accepted without modifiers.
constexpr std::array<Key, 19> functionKeys{{
    {Qt::Key_F1, 122, u"F1"},   {Qt::Key_F2, 120, u"F2"},   {Qt::Key_F3, 99, u"F3"},
    {Qt::Key_F4, 118, u"F4"},   {Qt::Key_F5, 96, u"F5"},    {Qt::Key_F6, 97, u"F6"},
    {Qt::Key_F7, 98, u"F7"},    {Qt::Key_F8, 100, u"F8"},   {Qt::Key_F9, 101, u"F9"},
    {Qt::Key_F10, 109, u"F10"}, {Qt::Key_F11, 103, u"F11"}, {Qt::Key_F12, 111, u"F12"},
    {Qt::Key_F13, 105, u"F13"}, {Qt::Key_F14, 107, u"F14"}, {Qt::Key_F15, 113, u"F15"},
    {Qt::Key_F16, 106, u"F16"}, {Qt::Key_F17, 64, u"F17"},  {Qt::Key_F18, 79, u"F18"},
    {Qt::Key_F19, 80, u"F19"},
}};

// Keys without a printable character of their own, shown by a symbol. Shift+Tab arrives as
// Backtab: it is the Tab key.
constexpr std::array<Key, 13> specialKeys{{
    {Qt::Key_Space, 49, u"Space"},
    {Qt::Key_Return, 36, u"↩"},
    {Qt::Key_Tab, 48, u"⇥"},
    {Qt::Key_Backtab, 48, u"⇥"},
    {Qt::Key_Backspace, 51, u"⌫"},
    {Qt::Key_Left, 123, u"←"},
    {Qt::Key_Right, 124, u"→"},
    {Qt::Key_Up, 126, u"↑"},
    {Qt::Key_Down, 125, u"↓"},
    {Qt::Key_Home, 115, u"↖"},
    {Qt::Key_End, 119, u"↘"},
    {Qt::Key_PageUp, 116, u"⇞"},
    {Qt::Key_PageDown, 121, u"⇟"},
}};

// The character keys of a US keyboard. Qt reports a shifted key by the character it types ("!"
// for Shift+1), so the shifted characters name the same key as their base character.
constexpr std::array<Key, 68> characterKeys{{
    {Qt::Key_A, 0x00, nullptr},
    {Qt::Key_B, 0x0B, nullptr},
    {Qt::Key_C, 0x08, nullptr},
    {Qt::Key_D, 0x02, nullptr},
    {Qt::Key_E, 0x0E, nullptr},
    {Qt::Key_F, 0x03, nullptr},
    {Qt::Key_G, 0x05, nullptr},
    {Qt::Key_H, 0x04, nullptr},
    {Qt::Key_I, 0x22, nullptr},
    {Qt::Key_J, 0x26, nullptr},
    {Qt::Key_K, 0x28, nullptr},
    {Qt::Key_L, 0x25, nullptr},
    {Qt::Key_M, 0x2E, nullptr},
    {Qt::Key_N, 0x2D, nullptr},
    {Qt::Key_O, 0x1F, nullptr},
    {Qt::Key_P, 0x23, nullptr},
    {Qt::Key_Q, 0x0C, nullptr},
    {Qt::Key_R, 0x0F, nullptr},
    {Qt::Key_S, 0x01, nullptr},
    {Qt::Key_T, 0x11, nullptr},
    {Qt::Key_U, 0x20, nullptr},
    {Qt::Key_V, 0x09, nullptr},
    {Qt::Key_W, 0x0D, nullptr},
    {Qt::Key_X, 0x07, nullptr},
    {Qt::Key_Y, 0x10, nullptr},
    {Qt::Key_Z, 0x06, nullptr},
    {Qt::Key_0, 0x1D, nullptr},
    {Qt::Key_1, 0x12, nullptr},
    {Qt::Key_2, 0x13, nullptr},
    {Qt::Key_3, 0x14, nullptr},
    {Qt::Key_4, 0x15, nullptr},
    {Qt::Key_5, 0x17, nullptr},
    {Qt::Key_6, 0x16, nullptr},
    {Qt::Key_7, 0x1A, nullptr},
    {Qt::Key_8, 0x1C, nullptr},
    {Qt::Key_9, 0x19, nullptr},
    {Qt::Key_ParenRight, 0x1D, nullptr},
    {Qt::Key_Exclam, 0x12, nullptr},
    {Qt::Key_At, 0x13, nullptr},
    {Qt::Key_NumberSign, 0x14, nullptr},
    {Qt::Key_Dollar, 0x15, nullptr},
    {Qt::Key_Percent, 0x17, nullptr},
    {Qt::Key_AsciiCircum, 0x16, nullptr},
    {Qt::Key_Ampersand, 0x1A, nullptr},
    {Qt::Key_Asterisk, 0x1C, nullptr},
    {Qt::Key_ParenLeft, 0x19, nullptr},
    {Qt::Key_Equal, 0x18, nullptr},
    {Qt::Key_Plus, 0x18, nullptr},
    {Qt::Key_Minus, 0x1B, nullptr},
    {Qt::Key_Underscore, 0x1B, nullptr},
    {Qt::Key_BracketRight, 0x1E, nullptr},
    {Qt::Key_BraceRight, 0x1E, nullptr},
    {Qt::Key_BracketLeft, 0x21, nullptr},
    {Qt::Key_BraceLeft, 0x21, nullptr},
    {Qt::Key_Apostrophe, 0x27, nullptr},
    {Qt::Key_QuoteDbl, 0x27, nullptr},
    {Qt::Key_Semicolon, 0x29, nullptr},
    {Qt::Key_Colon, 0x29, nullptr},
    {Qt::Key_Backslash, 0x2A, nullptr},
    {Qt::Key_Bar, 0x2A, nullptr},
    {Qt::Key_Comma, 0x2B, nullptr},
    {Qt::Key_Less, 0x2B, nullptr},
    {Qt::Key_Slash, 0x2C, nullptr},
    {Qt::Key_Question, 0x2C, nullptr},
    {Qt::Key_Period, 0x2F, nullptr},
    {Qt::Key_Greater, 0x2F, nullptr},
    {Qt::Key_QuoteLeft, 0x32, nullptr},
    {Qt::Key_AsciiTilde, 0x32, nullptr},
}};

// The keypad's own keys, told apart from the main block by the keypad modifier.
constexpr std::array<Key, 16> keypadKeys{{
    {Qt::Key_0, 0x52, nullptr},
    {Qt::Key_1, 0x53, nullptr},
    {Qt::Key_2, 0x54, nullptr},
    {Qt::Key_3, 0x55, nullptr},
    {Qt::Key_4, 0x56, nullptr},
    {Qt::Key_5, 0x57, nullptr},
    {Qt::Key_6, 0x58, nullptr},
    {Qt::Key_7, 0x59, nullptr},
    {Qt::Key_8, 0x5B, nullptr},
    {Qt::Key_9, 0x5C, nullptr},
    {Qt::Key_Period, 0x41, nullptr},
    {Qt::Key_Asterisk, 0x43, nullptr},
    {Qt::Key_Plus, 0x45, nullptr},
    {Qt::Key_Slash, 0x4B, nullptr},
    {Qt::Key_Minus, 0x4E, nullptr},
    {Qt::Key_Equal, 0x51, nullptr},
}};

// Returns a pointer into a constant table of static lifetime, so callers may keep it. A plain scan
// that stops at the first match, which is enough for tables this small.
template <std::size_t N> const Key* find(const std::array<Key, N>& table, int qtKey)
{
    for (const Key& key : table)
        if (key.qtKey == qtKey)
            return &key;
    return nullptr;
}

// Finds the table entry for a key; null when no table has it. The order of the searches matters,
// because digits and some signs stand in both the keypad and the character table.
const Key* lookUp(int qtKey, Qt::KeyboardModifiers modifiers)
{
    if (const Key* key = find(functionKeys, qtKey))
        return key;
    if (const Key* key = find(specialKeys, qtKey))
        return key;
    // Must come before the character table: 1 with the keypad modifier gives 0x53, without it
    // 0x12. A keypad key missing from this table, such as a comma, falls through to the character
    // table.
    if (modifiers & Qt::KeypadModifier)
        if (const Key* key = find(keypadKeys, qtKey))
            return key;
    return find(characterKeys, qtKey);
}

// These keys are in none of the tables, so without this test judge would refuse the chord as soon
// as its first modifier went down.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

QString name(const Key& key)
{
    if (key.name)
        return QString::fromUtf16(key.name);
    // For the entries without a name, Qt's key value is the character's own code, so Key_A (0x41)
    // gives "A". A shifted key shows the character it types: Key_Exclam gives "!", not "1".
    return QString(QChar(key.qtKey)).toUpper();
}

} // namespace

namespace RecorderKey
{

// Gives only the key's name, without modifier symbols and without judging the chord. Of the
// modifiers, only the keypad one affects the search.
std::optional<QString> keyName(int key, Qt::KeyboardModifiers modifiers)
{
    if (const Key* found = lookUp(key, modifiers))
        return name(*found);
    return std::nullopt;
}

// The tests run from cancel to ignore to refuse, and only a chord that passes them all carries a
// filled combo.
Outcome judge(int key, Qt::KeyboardModifiers modifiers)
{
    // Tested before the modifiers, so Escape cancels even when pressed together with Ctrl or Alt.
    if (key == Qt::Key_Escape)
        return {Verdict::cancel, {}};
    if (isModifierKey(key))
        return {Verdict::ignore, {}};
    const Key* found = lookUp(key, modifiers);
    // A missing key is told by the null pointer and not by its code, since code 0x00 belongs to A.
    if (!found)
        return {Verdict::refuse, {}};
    // F5 is accepted alone, while other keys need Ctrl, Alt or Meta. Shift does not count, as
    // Shift+A is ordinary typing: it is refused, and Ctrl+Shift+A is accepted.
    const bool functionKey = find(functionKeys, key) != nullptr;
    if (!functionKey && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return {Verdict::refuse, {}};

    // The display text lists the modifiers in this order, whatever order they were pressed in.
    HotKeyCombo combo;
    combo.keyCode = found->code;
    QString prefix;
    // Each modifier adds its bit and its symbol together, so the two cannot disagree. Ctrl+Shift+A
    // adds 0x1000 and 0x200, together 0x1200, and builds the prefix "⌃⇧".
    if (modifiers & Qt::ControlModifier) {
        combo.modifiers |= 0x1000;
        prefix += u'⌃';
    }
    if (modifiers & Qt::AltModifier) {
        combo.modifiers |= 0x800;
        prefix += u'⌥';
    }
    if (modifiers & Qt::ShiftModifier) {
        combo.modifiers |= 0x200;
        prefix += u'⇧';
    }
    if (modifiers & Qt::MetaModifier) {
        combo.modifiers |= 0x100;
        prefix += u'⌘';
    }
    // The keypad modifier leaves neither a bit nor a symbol. Ctrl with keypad 1 reads "⌃1" just
    // like the main 1, and only keyCode tells them apart.
    combo.display = prefix + name(*found);
    return {Verdict::accept, combo};
}

} // namespace RecorderKey

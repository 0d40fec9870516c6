/*
 * Translates a stored shortcut, a US-layout virtual key code plus modifier bits, into the terms of
 * X11 and of Qt menus. One table maps key codes to keysyms, and keysym() searches it.
 * keyCombination() starts from that keysym and turns it into a Qt key by range or through a second
 * table. Modifier bits are tested one by one, so unknown bits drop out. The functions keep no
 * state and can be called in any order.
 */
#include "hotkeys/KeyTranslation.h"

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/XF86keysym.h>
#include <X11/keysymdef.h>
#include <array>
#include <utility>

namespace
{

// The keys of a US keyboard by their virtual key code. Modifier keys and the keys of ISO and JIS
// keyboards are not listed.
constexpr std::array<std::pair<quint32, quint32>, 103> usKeys{{
    // letters
    {0x00, XK_a},
    {0x0B, XK_b},
    {0x08, XK_c},
    {0x02, XK_d},
    {0x0E, XK_e},
    {0x03, XK_f},
    {0x05, XK_g},
    {0x04, XK_h},
    {0x22, XK_i},
    {0x26, XK_j},
    {0x28, XK_k},
    {0x25, XK_l},
    {0x2E, XK_m},
    {0x2D, XK_n},
    {0x1F, XK_o},
    {0x23, XK_p},
    {0x0C, XK_q},
    {0x0F, XK_r},
    {0x01, XK_s},
    {0x11, XK_t},
    {0x20, XK_u},
    {0x09, XK_v},
    {0x0D, XK_w},
    {0x07, XK_x},
    {0x10, XK_y},
    {0x06, XK_z},
    // digits of the main block
    {0x1D, XK_0},
    {0x12, XK_1},
    {0x13, XK_2},
    {0x14, XK_3},
    {0x15, XK_4},
    {0x17, XK_5},
    {0x16, XK_6},
    {0x1A, XK_7},
    {0x1C, XK_8},
    {0x19, XK_9},
    // punctuation
    {0x18, XK_equal},
    {0x1B, XK_minus},
    {0x1E, XK_bracketright},
    {0x21, XK_bracketleft},
    {0x27, XK_apostrophe},
    {0x29, XK_semicolon},
    {0x2A, XK_backslash},
    {0x2B, XK_comma},
    {0x2C, XK_slash},
    {0x2F, XK_period},
    {0x32, XK_grave},
    // editing and navigation; the Help key sits where PC keyboards have Insert
    {0x24, XK_Return},
    {0x30, XK_Tab},
    {0x31, XK_space},
    {0x33, XK_BackSpace},
    {0x35, XK_Escape},
    {0x75, XK_Delete},
    {0x72, XK_Insert},
    {0x73, XK_Home},
    {0x77, XK_End},
    {0x74, XK_Page_Up},
    {0x79, XK_Page_Down},
    {0x7B, XK_Left},
    {0x7C, XK_Right},
    {0x7D, XK_Down},
    {0x7E, XK_Up},
    // function keys
    {0x7A, XK_F1},
    {0x78, XK_F2},
    {0x63, XK_F3},
    {0x76, XK_F4},
    {0x60, XK_F5},
    {0x61, XK_F6},
    {0x62, XK_F7},
    {0x64, XK_F8},
    {0x65, XK_F9},
    {0x6D, XK_F10},
    {0x67, XK_F11},
    {0x6F, XK_F12},
    {0x69, XK_F13},
    {0x6B, XK_F14},
    {0x71, XK_F15},
    {0x6A, XK_F16},
    {0x40, XK_F17},
    {0x4F, XK_F18},
    {0x50, XK_F19},
    {0x5A, XK_F20},
    // keypad; Clear sits where PC keyboards have Num Lock, which is a lock and no shortcut key
    {0x52, XK_KP_0},
    {0x53, XK_KP_1},
    {0x54, XK_KP_2},
    {0x55, XK_KP_3},
    {0x56, XK_KP_4},
    {0x57, XK_KP_5},
    {0x58, XK_KP_6},
    {0x59, XK_KP_7},
    {0x5B, XK_KP_8},
    {0x5C, XK_KP_9},
    {0x41, XK_KP_Decimal},
    {0x43, XK_KP_Multiply},
    {0x45, XK_KP_Add},
    {0x4B, XK_KP_Divide},
    {0x4C, XK_KP_Enter},
    {0x4E, XK_KP_Subtract},
    {0x51, XK_KP_Equal},
    {0x47, XK_Clear},
    // media keys
    {0x48, XF86XK_AudioRaiseVolume},
    {0x49, XF86XK_AudioLowerVolume},
    {0x4A, XF86XK_AudioMute},
}};

} // namespace

namespace KeyTranslation
{

// Code 0x00 is a real entry, the letter a, so a zero key code is looked up like any other and does
// not mean "no key".
std::optional<quint32> keysym(quint32 macKeyCode)
{
    for (const auto& [code, sym] : usKeys) {
        if (code == macKeyCode)
            return sym;
    }
    return std::nullopt;
}

// Example: command with shift is 0x100 | 0x200 = 0x300, which gives superMask | shiftMask = 0x40 |
// 0x01 = 0x41.
quint16 modifierMask(quint32 carbonModifiers)
{
    quint16 mask = 0;
    if (carbonModifiers & 0x100)
        mask |= superMask;
    if (carbonModifiers & 0x200)
        mask |= shiftMask;
    if (carbonModifiers & 0x800)
        mask |= altMask;
    if (carbonModifiers & 0x1000)
        mask |= controlMask;
    return mask;
}

QList<quint16> lockVariants()
{
    // In numbers: 0x00, 0x02, 0x10 and 0x12. The `|` promotes its operands to int, and the cast
    // brings the result back to quint16.
    return {0, lockMask, numLockMask, quint16(lockMask | numLockMask)};
}

// Example: key code 0x00 with modifiers 0x100 gives XK_a (0x61), which is printable and becomes
// 0x41 in upper case, so the result is Meta+A.
std::optional<QKeyCombination> keyCombination(const HotKeyCombo& combo)
{
    const std::optional<quint32> sym = keysym(combo.keyCode);
    if (!sym)
        return std::nullopt;
    // The same four bits as in modifierMask(), in Qt's terms; a further modifier has to be added
    // in both places.
    Qt::KeyboardModifiers modifiers;
    if (combo.modifiers & 0x100)
        modifiers |= Qt::MetaModifier;
    if (combo.modifiers & 0x200)
        modifiers |= Qt::ShiftModifier;
    if (combo.modifiers & 0x800)
        modifiers |= Qt::AltModifier;
    if (combo.modifiers & 0x1000)
        modifiers |= Qt::ControlModifier;
    // Printable keys: Qt's key codes are their upper-case Latin-1 codes.
    if (*sym >= XK_space && *sym <= XK_asciitilde)
        return QKeyCombination(modifiers, Qt::Key(QChar(char16_t(*sym)).toUpper().unicode()));
    // Both ranges are contiguous, so the offset carries over: XK_F5 is 4 past XK_F1 and gives
    // Qt::Key_F5.
    if (*sym >= XK_F1 && *sym <= XK_F20)
        return QKeyCombination(modifiers, Qt::Key(Qt::Key_F1 + int(*sym - XK_F1)));
    // Qt gives keypad digits the key codes of the main block and tells them apart by
    // KeypadModifier: XK_KP_7 becomes Qt::Key_7 with that modifier.
    if (*sym >= XK_KP_0 && *sym <= XK_KP_9)
        return QKeyCombination(modifiers | Qt::KeypadModifier,
                               Qt::Key(Qt::Key_0 + int(*sym - XK_KP_0)));
    // Keys with no usable offset between the X and Qt codes. The row count is part of the type:
    // too small a number does not compile, too large a one leaves zero-filled rows.
    static constexpr std::array<std::pair<quint32, Qt::Key>, 22> named{{
        {XK_Return, Qt::Key_Return},
        {XK_Tab, Qt::Key_Tab},
        {XK_BackSpace, Qt::Key_Backspace},
        {XK_Escape, Qt::Key_Escape},
        {XK_Delete, Qt::Key_Delete},
        {XK_Insert, Qt::Key_Insert},
        {XK_Home, Qt::Key_Home},
        {XK_End, Qt::Key_End},
        {XK_Page_Up, Qt::Key_PageUp},
        {XK_Page_Down, Qt::Key_PageDown},
        {XK_Left, Qt::Key_Left},
        {XK_Right, Qt::Key_Right},
        {XK_Up, Qt::Key_Up},
        {XK_Down, Qt::Key_Down},
        {XK_Clear, Qt::Key_Clear},
        {XK_KP_Enter, Qt::Key_Enter},
        {XK_KP_Add, Qt::Key_Plus},
        {XK_KP_Subtract, Qt::Key_Minus},
        {XK_KP_Multiply, Qt::Key_Asterisk},
        {XK_KP_Divide, Qt::Key_Slash},
        {XK_KP_Decimal, Qt::Key_Period},
        {XK_KP_Equal, Qt::Key_Equal},
    }};
    for (const auto& [key, qtKey] : named) {
        if (key == *sym) {
            // The keypad keysyms form one block, so a range test marks the last seven rows.
            // XK_Clear lies outside that block and gets no keypad modifier.
            const bool keypad = key >= XK_KP_Space && key <= XK_KP_Equal;
            return QKeyCombination(keypad ? modifiers | Qt::KeypadModifier : modifiers, qtKey);
        }
    }
    // Of the keys in usKeys, just the three media keys get this far.
    return std::nullopt;
}

} // namespace KeyTranslation

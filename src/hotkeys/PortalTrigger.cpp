/*
 * Turns a stored key combination into the trigger text proposed to the portal. The key code goes
 * through KeyTranslation to an X11 keysym and from there through a fixed table to its xkb name,
 * while the modifier bits become prefixes in front of it. PortalHotKeyBackend also compares these
 * texts to find duplicates, so equal combinations must give equal text.
 */
#include "hotkeys/PortalTrigger.h"

#include "hotkeys/KeyTranslation.h"

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/XF86keysym.h>
#include <X11/keysymdef.h>
#include <array>
#include <utility>

namespace
{

// The xkb names of every keysym that KeyTranslation gives, as xkbcommon spells them.
constexpr std::array<std::pair<quint32, const char*>, 103> keysymNames{{
    {XK_0, "0"},
    {XK_1, "1"},
    {XK_2, "2"},
    {XK_3, "3"},
    {XK_4, "4"},
    {XK_5, "5"},
    {XK_6, "6"},
    {XK_7, "7"},
    {XK_8, "8"},
    {XK_9, "9"},
    {XK_BackSpace, "BackSpace"},
    {XK_Clear, "Clear"},
    {XK_Delete, "Delete"},
    {XK_Down, "Down"},
    {XK_End, "End"},
    {XK_Escape, "Escape"},
    {XK_F1, "F1"},
    {XK_F10, "F10"},
    {XK_F11, "F11"},
    {XK_F12, "F12"},
    {XK_F13, "F13"},
    {XK_F14, "F14"},
    {XK_F15, "F15"},
    {XK_F16, "F16"},
    {XK_F17, "F17"},
    {XK_F18, "F18"},
    {XK_F19, "F19"},
    {XK_F2, "F2"},
    {XK_F20, "F20"},
    {XK_F3, "F3"},
    {XK_F4, "F4"},
    {XK_F5, "F5"},
    {XK_F6, "F6"},
    {XK_F7, "F7"},
    {XK_F8, "F8"},
    {XK_F9, "F9"},
    {XK_Home, "Home"},
    {XK_Insert, "Insert"},
    {XK_KP_0, "KP_0"},
    {XK_KP_1, "KP_1"},
    {XK_KP_2, "KP_2"},
    {XK_KP_3, "KP_3"},
    {XK_KP_4, "KP_4"},
    {XK_KP_5, "KP_5"},
    {XK_KP_6, "KP_6"},
    {XK_KP_7, "KP_7"},
    {XK_KP_8, "KP_8"},
    {XK_KP_9, "KP_9"},
    {XK_KP_Add, "KP_Add"},
    {XK_KP_Decimal, "KP_Decimal"},
    {XK_KP_Divide, "KP_Divide"},
    {XK_KP_Enter, "KP_Enter"},
    {XK_KP_Equal, "KP_Equal"},
    {XK_KP_Multiply, "KP_Multiply"},
    {XK_KP_Subtract, "KP_Subtract"},
    {XK_Left, "Left"},
    {XK_Page_Down, "Page_Down"},
    {XK_Page_Up, "Page_Up"},
    {XK_Return, "Return"},
    {XK_Right, "Right"},
    {XK_Tab, "Tab"},
    {XK_Up, "Up"},
    {XK_a, "a"},
    {XK_apostrophe, "apostrophe"},
    {XK_b, "b"},
    {XK_backslash, "backslash"},
    {XK_bracketleft, "bracketleft"},
    {XK_bracketright, "bracketright"},
    {XK_c, "c"},
    {XK_comma, "comma"},
    {XK_d, "d"},
    {XK_e, "e"},
    {XK_equal, "equal"},
    {XK_f, "f"},
    {XK_g, "g"},
    {XK_grave, "grave"},
    {XK_h, "h"},
    {XK_i, "i"},
    {XK_j, "j"},
    {XK_k, "k"},
    {XK_l, "l"},
    {XK_m, "m"},
    {XK_minus, "minus"},
    {XK_n, "n"},
    {XK_o, "o"},
    {XK_p, "p"},
    {XK_period, "period"},
    {XK_q, "q"},
    {XK_r, "r"},
    {XK_s, "s"},
    {XK_semicolon, "semicolon"},
    {XK_slash, "slash"},
    {XK_space, "space"},
    {XK_t, "t"},
    {XK_u, "u"},
    {XK_v, "v"},
    {XK_w, "w"},
    {XK_x, "x"},
    {XK_y, "y"},
    {XK_z, "z"},
    {XF86XK_AudioRaiseVolume, "XF86AudioRaiseVolume"},
    {XF86XK_AudioLowerVolume, "XF86AudioLowerVolume"},
    {XF86XK_AudioMute, "XF86AudioMute"},
}};

// Searches the table from the start. A new key in KeyTranslation needs a row here, with the
// array's size raised to match; without one its shortcuts are refused.
const char* keysymName(quint32 keysym)
{
    for (const auto& [sym, name] : keysymNames)
        if (sym == keysym)
            return name;
    // Null tells fromCombo() to give no trigger.
    return nullptr;
}

} // namespace

namespace PortalTrigger
{

std::optional<QString> fromCombo(const HotKeyCombo& combo)
{
    const std::optional<quint32> keysym = KeyTranslation::keysym(combo.keyCode);
    // Either lookup can fail, and both failures end in the one null check below.
    const char* name = keysym ? keysymName(*keysym) : nullptr;
    if (!name)
        return std::nullopt;
    // By the bits in KeyTranslation.h, control 0x1000 with shift 0x200 gives 0x0004 | 0x0001 =
    // 0x0005, and the M key then yields "CTRL+SHIFT+m".
    const quint16 mask = KeyTranslation::modifierMask(combo.modifiers);
    QStringList parts;
    // The order of these tests fixes the order in the text; registerKey() relies on it being the
    // same for each call.
    if (mask & KeyTranslation::controlMask)
        parts << QStringLiteral("CTRL");
    if (mask & KeyTranslation::altMask)
        parts << QStringLiteral("ALT");
    if (mask & KeyTranslation::shiftMask)
        parts << QStringLiteral("SHIFT");
    if (mask & KeyTranslation::superMask)
        parts << QStringLiteral("LOGO");
    // The key comes last, and without modifiers it stands alone, as in "F5". The names are plain
    // ASCII, so Latin-1 decoding is exact.
    parts << QString::fromLatin1(name);
    return parts.join(u'+');
}

} // namespace PortalTrigger

#pragma once

#include "config/HotKeyCombo.h"

#include <QKeyCombination>
#include <QList>
#include <QtGlobal>
#include <optional>

// The configuration stores shortcuts as US-layout virtual key codes with the modifier bits
// command 0x100, shift 0x200, option 0x800, control 0x1000, so that files stay portable. These
// functions give the X11 counterparts: the keysym of the key and the X modifier mask
// (command = Super, option = Alt, control = Control, shift = Shift).
namespace KeyTranslation
{

// X core modifier bits as the usual keymaps assign them (Num Lock on Mod2, Super on Mod4).
constexpr quint16 shiftMask = 0x0001;
constexpr quint16 lockMask = 0x0002;
constexpr quint16 controlMask = 0x0004;
constexpr quint16 altMask = 0x0008;     // Mod1
constexpr quint16 numLockMask = 0x0010; // Mod2
constexpr quint16 superMask = 0x0040;   // Mod4

// The modifiers a shortcut can carry; the lock bits are not among them.
constexpr quint16 shortcutMask = shiftMask | controlMask | altMask | superMask;

// The keysym of the key with that virtual key code on a US layout; none for codes that name no
// key there and for modifier keys, which cannot be a shortcut on their own.
std::optional<quint32> keysym(quint32 macKeyCode);

// The X modifier mask of the configuration's modifier bits; other bits (caps lock) are ignored.
quint16 modifierMask(quint32 carbonModifiers);

// The lock states in which a shortcut must still work: X matches grabs on the exact modifier
// state, so each shortcut is grabbed once per combination of Caps Lock and Num Lock.
QList<quint16> lockVariants();

// The shortcut as Qt names keys (command = Meta, option = Alt), for a menu that shows it; none
// for a key Qt's menus cannot name (media keys).
std::optional<QKeyCombination> keyCombination(const HotKeyCombo& combo);

} // namespace KeyTranslation

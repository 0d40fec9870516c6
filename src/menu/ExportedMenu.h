#pragma once

#include "menu/MenuItem.h"

#include <QList>
#include <QString>

// The status menu as a desktop's tray host draws it when the program cannot pop up its own
// (Wayland, where hosts show a menu exported over D-Bus): plain entries only, no custom rows.
// Projects and drives become checkable entries carrying their mark, with their detail in the
// label; a click on one does what a click on the rich row does; its pills and its modifier
// alternates follow it as entries of their own, named with the row's title (no submenus: hosts
// place them badly, Plasma off the screen beside a tray at the right edge); the foot entries and
// the projects carry their shortcuts as the entry's shortcut, not in the label.
struct ExportedEntry {
    enum class Kind { command, text, separator, submenu };
    enum class Toggle { none, off, on, mixed };

    Kind kind = Kind::command;
    // Stays the same while the entry stands for the same thing (the same project, drive or
    // command in the same place), so that a host updates the entry in place.
    QString key;
    QString text;
    bool enabled = true;
    Toggle toggle = Toggle::none;
    DriveCommand command;
    QString shortcut;                  // a key sequence text, or empty
    std::optional<HotKeyCombo> hotKey; // a global shortcut, shown as the entry's shortcut
    QList<ExportedEntry> children;     // of a submenu

    friend bool operator==(const ExportedEntry&, const ExportedEntry&) = default;
};

namespace ExportedMenu
{

QList<ExportedEntry> of(const QList<MenuItem>& items);

// How many entries (separators aside) a host's menu shows on the smallest screen we cater for:
// GNOME's extension draws 36 pixels an entry, and a 1280 x 800 screen less its bar holds about
// twenty of them.
inline constexpr int rowBudget = 18;

// The menu made to fit `budget` entries, separators aside, folding what matters least first:
// the drives' own commands (eject, the Avid switch: the drive's row still toggles its mount),
// then the projects' pills (the project's row still toggles it), then the headings and
// placeholders. The common commands and the foot always stay. Drives that still do not fit go
// into one submenu at the end of their list, "More Drives", the one submenu left.
QList<ExportedEntry> fitted(const QList<ExportedEntry>& entries, int budget = rowBudget);

// Whether two menus have the same entries in the same places (only texts, marks, enabled states
// and commands differ): the one shown is then updated in place.
bool sameShape(const QList<ExportedEntry>& shown, const QList<ExportedEntry>& built);

} // namespace ExportedMenu

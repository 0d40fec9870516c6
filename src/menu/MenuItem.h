#pragma once

#include "commands/DriveCommand.h"
#include "config/HotKeyCombo.h"

#include <QList>
#include <QString>
#include <optional>

// One entry of the status menu as plain data. The widgets draw it; the click handler resolves
// `id` again when the entry is chosen, so an entry never holds on to a project or a drive.
struct MenuItem {
    enum class Kind {
        projectRow,  // a project with its pills
        driveRow,    // a drive or share
        alternate,   // replaces the row before it while `modifier` is held
        header,      // section title
        placeholder, // disabled text where a section is empty
        separator,
        command, // the all-drives commands and the ways into the windows
    };
    // What choosing the entry does, on its `id`.
    using Action = DriveCommand::Verb;
    enum class Mark { none, check, mixed };
    enum class Modifier { none, alt, control };

    struct Pill {
        QString title;
        bool enabled = false;
        Action action = Action::none;
        friend bool operator==(const Pill&, const Pill&) = default;
    };

    Kind kind = Kind::separator;
    Action action = Action::none;
    QString id; // project uuid text (projectRow) or drive id (driveRow, alternate)
    QString title;
    // Rows: right-aligned dim text. Alternates and commands: the dim second part of a two-part
    // title (for commands, the global hot key when one is set).
    QString detail;
    Mark mark = Mark::none;
    bool enabled = true;
    int indent = 0; // rows: pixels the mark and title move right (0 or 18)
    QList<Pill> pills;
    Modifier modifier = Modifier::none;
    QString keys;                      // application shortcut of a command, as a key sequence text
    std::optional<HotKeyCombo> hotKey; // a command's or project's global shortcut (in `detail`)

    DriveCommand command() const { return {action, id}; }

    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

// The glyph drawn for a row's mark.
inline QString markGlyph(MenuItem::Mark mark)
{
    switch (mark) {
    case MenuItem::Mark::check:
        return QStringLiteral("\u2713");
    case MenuItem::Mark::mixed:
        return QStringLiteral("\u2013"); // an en dash, not a hyphen
    case MenuItem::Mark::none:
        break;
    }
    return {};
}

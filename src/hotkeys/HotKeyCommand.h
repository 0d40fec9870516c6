#pragma once

#include <QUuid>

// What a shortcut asks for. The application turns it into an action when the key is pressed, so
// that the action works on the drives and projects of that moment.
struct HotKeyCommand {
    enum class Kind { mountAll, unmountAll, ejectAll, showWindow, toggleProject };

    Kind kind = Kind::mountAll;
    QUuid project; // only for toggleProject

    friend bool operator==(const HotKeyCommand&, const HotKeyCommand&) = default;
};

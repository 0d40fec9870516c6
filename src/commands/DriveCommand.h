#pragma once

#include <QString>
#include <QUuid>
#include <functional>

// What a user asked for, in one vocabulary for every way in: the tray menu, the control and
// settings windows, berthline:// URLs and global shortcuts. A command names its project or drive
// by id; the dispatcher looks it up again when it runs, so a command never holds on to a drive
// that may be gone by then.
struct DriveCommand {
    enum class Verb {
        none,
        mountAll,
        unmountAll,
        ejectAll,
        turnOn,        // a project
        turnOff,       // a project
        toggleProject, // on when not all of it is mounted, else off
        toggleDrive,   // unmounts a mounted drive, mounts one that is not
        mount,
        unmount,
        eject,
        toggleAvid, // switches the drive's Avid media folder the other way
        avidOn,
        avidOff,
        showInFileManager,
        openWindow,
        toggleWindow, // closes the control window when it is the active one, else shows it
        openSettings,
        quit,
    };

    // A way in that sends commands from one place (see CommandDispatcher::sender).
    using Send = std::function<void(const DriveCommand&)>;

    Verb verb = Verb::none;
    QString target; // the drive id, or the project's id as text; empty for the others

    static DriveCommand of(Verb verb) { return {verb, {}}; }
    static DriveCommand drive(Verb verb, const QString& id) { return {verb, id}; }
    static DriveCommand project(Verb verb, const QUuid& id) { return {verb, id.toString()}; }

    friend bool operator==(const DriveCommand&, const DriveCommand&) = default;
};

// Where a command came from: some commands ask before they act when a person is at the screen
// to answer, and never when a script or a shortcut sent them.
enum class CommandOrigin { trayMenu, window, url, hotKey };

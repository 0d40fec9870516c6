#pragma once

#include "commands/DriveCommand.h"
#include "config/AppConfig.h"
#include "hotkeys/HotKeyManager.h"

#include <QList>
#include <functional>

// One shortcut the program registers and the command it stands for.
struct HotKeyRegistration {
    HotKeyCombo combo;
    DriveCommand command; // read when the key is pressed, on the drives and projects of then

    // In this order, each only when set: mount all, unmount all, eject all, show the control
    // window, then one per project that has a shortcut, in the configuration's order.
    static QList<HotKeyRegistration> fromConfig(const AppConfig& config);

    // The manager's bindings: each press calls `run` with the binding's command.
    static QList<HotKeyManager::Binding> bindings(const QList<HotKeyRegistration>& registrations,
                                                  const DriveCommand::Send& run);

    friend bool operator==(const HotKeyRegistration&, const HotKeyRegistration&) = default;
};

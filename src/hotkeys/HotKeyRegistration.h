#pragma once

#include "config/AppConfig.h"
#include "hotkeys/HotKeyCommand.h"
#include "hotkeys/HotKeyManager.h"

#include <QList>
#include <functional>

// One shortcut the program registers and the command it stands for.
struct HotKeyRegistration {
    HotKeyCombo combo;
    HotKeyCommand command;

    // In this order, each only when set: mount all, unmount all, eject all, show the control
    // window, then one per project that has a shortcut, in the configuration's order.
    static QList<HotKeyRegistration> fromConfig(const AppConfig& config);

    // The manager's bindings: each press calls `run` with the binding's command.
    static QList<HotKeyManager::Binding>
    bindings(const QList<HotKeyRegistration>& registrations,
             const std::function<void(const HotKeyCommand&)>& run);

    friend bool operator==(const HotKeyRegistration&, const HotKeyRegistration&) = default;
};

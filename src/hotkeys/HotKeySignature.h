#pragma once

#include "config/AppConfig.h"

#include <QMap>
#include <QUuid>
#include <array>
#include <optional>

// Every shortcut of a configuration, compared to tell when the registrations must be rebuilt.
// A project's name or members do not enter it; adding or removing a project does.
struct HotKeySignature {
    // mount all, unmount all, eject all, show the control window
    std::array<std::optional<HotKeyCombo>, 4> all;
    // one entry per project, with or without a shortcut
    QMap<QUuid, std::optional<HotKeyCombo>> projects;

    explicit HotKeySignature(const AppConfig& config);

    friend bool operator==(const HotKeySignature&, const HotKeySignature&) = default;
};

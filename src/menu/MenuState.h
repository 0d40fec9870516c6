#pragma once

#include "config/AppConfig.h"
#include "disks/VolumeSpace.h"
#include "media/AvidMedia.h"
#include "model/Drive.h"

#include <QMap>
#include <functional>
#include <optional>

class Engine;

// The engine's state the status menu is made from, read once per build.
struct MenuState {
    using AvidLookup = std::function<std::optional<AvidMedia::State>(const Drive& drive)>;
    using SpaceLookup = std::function<std::optional<VolumeSpace::Space>(const QUrl& mountURL)>;
    using RespondingLookup = std::function<bool(const QUrl& mountURL)>;

    AppConfig config;
    QList<Drive> drives;
    QMap<QString, QString> inFlight; // drive id -> progress label
    AvidLookup avid;                 // none: no state known
    SpaceLookup space;               // none: no figures (yet)
    RespondingLookup responding;     // none: every volume answers

    // The current state of `engine`; the lookups ask the engine at the time they are called.
    static MenuState of(Engine& engine);
};

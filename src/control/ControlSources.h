#pragma once

#include "config/AppConfig.h"
#include "disks/VolumeSpace.h"
#include "media/AvidMedia.h"
#include "model/Drive.h"

#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

class Engine;

// What the control window shows, read from the engine at one moment: the configuration, the
// published drives, the operations in flight, and the lookups that answer from what the engine
// already knows (never from the disk). The lists are copies, so a model built from them stays
// the same whatever the engine does next.
struct ControlSources {
    using SpaceOf = std::function<std::optional<VolumeSpace::Space>(const QUrl& mountURL)>;
    using AvidOf = std::function<std::optional<AvidMedia::State>(const Drive& drive)>;
    using NameOf = std::function<QString(const QString& driveID)>;
    using RespondingOf = std::function<bool(const QUrl& mountURL)>;

    AppConfig config;
    QList<Drive> drives;
    QMap<QString, QString> inFlight; // drive id -> progress label
    SpaceOf space;
    AvidOf avid;
    NameOf knownName;
    RespondingOf responding; // none: every volume answers

    // The engine's state now; the lookups stay bound to the engine.
    static ControlSources of(const Engine& engine);
};

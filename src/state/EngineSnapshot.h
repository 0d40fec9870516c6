#pragma once

#include "config/AppConfig.h"
#include "disks/VolumeSpace.h"
#include "media/AvidMedia.h"
#include "model/Drive.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

// What every view is drawn from: the engine's state read at one moment. The lists are copies, so
// a model built from them stays the same whatever the engine does next; the lookups answer from
// what the engine already knows (never from the disk) at the time they are called.
struct EngineSnapshot {
    using SpaceOf = std::function<std::optional<VolumeSpace::Space>(const QUrl& mountURL)>;
    using AvidOf = std::function<std::optional<AvidMedia::State>(const Drive& drive)>;
    using NameOf = std::function<QString(const QString& driveID)>;
    using RespondingOf = std::function<bool(const QUrl& mountURL)>;
    using StablePathOf = std::function<std::optional<QString>(const QString& driveID)>;

    AppConfig config;
    QList<Drive> drives;
    QMap<QString, QString> inFlight;     // drive id -> progress label
    SpaceOf space;                       // none: no figures (yet)
    AvidOf avid;                         // none: no state known
    NameOf knownName;                    // none: the id stands for the name
    RespondingOf responding;             // none: every volume answers
    StablePathOf stablePath;             // none: no Volumes folder
    QSet<QString> rememberedPassphrases; // drive ids whose passphrase is in the keyring

    // The connected drive with this id, if any.
    std::optional<Drive> drive(const QString& id) const;
    // The drive's link in the Volumes folder while it stands.
    std::optional<QString> stablePathOf(const QString& id) const
    {
        return stablePath ? stablePath(id) : std::nullopt;
    }
    // The project with this id, if the configuration has one.
    std::optional<Project> project(const QUuid& id) const;
};

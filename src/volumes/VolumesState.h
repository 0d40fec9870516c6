#pragma once

#include "volumes/StableNames.h"

#include <QList>
#include <QString>
#include <optional>

// What the Volumes folder keeps between runs, in `volumes.json` beside the window frames (state,
// not configuration): the names given to drives, in the order first given, and every link this
// program made, so that it never touches a link it did not make.
struct VolumesState {
    struct Link {
        QString id;
        QString path;   // the link itself
        QString target; // what it was made to point at

        friend bool operator==(const Link&, const Link&) = default;
    };

    QList<StableNames::Assignment> names;
    QList<Link> links;

    static QString fileIn(const QString& stateFolder);

    // The state in `file`; empty when there is none or it cannot be read (a damaged file only
    // costs the names: links not listed are never touched).
    static VolumesState read(const QString& file);
    // Replaces `file` in one step, creating its folder. False with `error` set when it cannot.
    bool write(const QString& file, QString* error = nullptr) const;

    // Whether `link` stands as this program made it: a symbolic link whose target is exactly
    // the recorded one. Anything else at that path is someone else's.
    static bool stands(const Link& link);

    // The drive's link when it stands and points at `mountPath` (the list mode's stable path).
    std::optional<QString> standingLink(const QString& id, const QString& mountPath) const;

    friend bool operator==(const VolumesState&, const VolumesState&) = default;
};

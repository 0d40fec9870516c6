#pragma once

#include "volumes/StableNames.h"
#include "volumes/VolumesState.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The file-system side of the Volumes folder: makes the folder's links match the mounted drives.
// Blocking (it reads and writes a folder and the state file), so it runs off the main thread.
// It creates, replaces and removes only links that the state file lists as its own and that
// still stand as made (VolumesState::stands); every other entry is left as it is and its name
// is taken.
namespace LinkFolder
{

// A mounted drive or share to link.
struct Mounted {
    QString id;
    QString base;   // its sanitised known name
    QString target; // its local mount folder

    friend bool operator==(const Mounted&, const Mounted&) = default;
};

struct Request {
    QString stateFile;
    QString folder;         // empty: the folder is off, every link of ours goes
    QList<Mounted> mounted; // in the order drives were first seen
    QStringList known;      // drives and shares still configured: their names are kept

    friend bool operator==(const Request&, const Request&) = default;
};

struct Outcome {
    QHash<QString, QString> paths; // drive id -> its link, for the links that stand now
    QString problem;               // why the folder could not be kept, empty when it was
};

// Creates `folder` and the folders above it; empty on success, else the reason.
QString makeFolder(const QString& folder);

Outcome reconcile(const Request& request);

} // namespace LinkFolder

#pragma once

#include "model/Drive.h"

#include <QHash>
#include <QList>
#include <QStringList>

class DiskService;
struct VolumesState;

// `berthline --list`: prints the external volumes the program would manage, with the ids used
// everywhere else, and exits. Needs no display and never touches the configuration.
namespace ListMode
{
// True when any argument is exactly "--list".
bool requested(const QStringList& arguments);
// A field as it is printed: a backslash, tab and line feed become \\, \t and \n; every other C0
// control character (U+0000 to U+001F) and DELETE becomes \x and two lower-case hex digits (\x1b).
// A volume label is outside input and may hold any of these; escaped, each drive stays one line
// of six fields for the scripts that read the list. Fields without them print as they are.
QString escaped(const QString& field);
// One line per drive, six tab-separated fields (each escaped as above), or the single "nothing
// found" line. A drive listed in `stablePaths` shows that path in the mount point's field.
QString render(const QList<Drive>& drives, const QHash<QString, QString>& stablePaths = {});
// The stable path of each mounted drive whose link in the Volumes folder stands now and points
// at its mount point: a path a script can use at once. Drives without one keep their mount point.
QHash<QString, QString> stablePaths(const QList<Drive>& drives, const VolumesState& state);
// Runs the list mode against `service` inside a running QCoreApplication; returns the exit
// status. With `stable`, mount points are given as stable paths from the state in `stateFolder`.
int run(DiskService& service, bool stable = false, const QString& stateFolder = {});
} // namespace ListMode

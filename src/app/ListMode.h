#pragma once

#include "model/Drive.h"

#include <QList>
#include <QStringList>

class DiskService;

// `berthline --list`: prints the external volumes the program would manage, with the ids used
// everywhere else, and exits. Needs no display and never touches the configuration.
namespace ListMode
{
// True when any argument is exactly "--list".
bool requested(const QStringList& arguments);
// One line per drive, six tab-separated fields, or the single "nothing found" line.
QString render(const QList<Drive>& drives);
// Runs the list mode against `service` inside a running QCoreApplication; returns the exit status.
int run(DiskService& service);
} // namespace ListMode

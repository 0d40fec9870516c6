#pragma once

#include "model/Drive.h"

#include <QList>
#include <QUrl>
#include <functional>

class Background;
class QObject;

// Finds the programs that keep the drives of failed unmounts busy. The search runs a tool that
// may take seconds, so it runs on the global thread pool and hands its result back.
namespace BlockingApps
{

// Blocking: names of the programs holding files open on a mounted volume.
using Lookup = std::function<QStringList(const QUrl& mountURL)>;
using Done = std::function<void(const QList<UnmountFailure>& failures)>;

// Replaces the `blockingApps` of each failure whose drive is mounted by `lookup` of its mount
// URL, in the background among the long tools; the others keep theirs. `done` then runs on the
// main thread, with the failures in the same order, unless `context` has been destroyed by then.
void find(Background& background, QObject* context, Lookup lookup,
          const QList<UnmountFailure>& failures, Done done);

} // namespace BlockingApps

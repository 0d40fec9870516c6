#pragma once

#include "model/Drive.h"

#include <QList>
#include <QObject>
#include <functional>
#include <optional>

// The configured network shares as disk tracking sees them: drives listed beside the local
// volumes, mounted and unmounted on request. The share manager is the one in the program;
// disk tracking knows it only through this face.
class ShareDrives : public QObject
{
    Q_OBJECT
public:
    using MountCompletion = std::function<void(bool success, std::optional<QString> message)>;
    using UnmountCompletion = std::function<void(std::optional<UnmountFailure> failure)>;

    using QObject::QObject;

    // Begins watching the mounted shares. Call once.
    virtual void start() = 0;
    // Looks at the mounted volumes again (the configured shares may have changed).
    virtual void rescan() = 0;
    // One drive per configured share, in configuration order, mounted or not.
    virtual QList<Drive> drives() const = 0;
    // Whether `driveID` names a configured share.
    virtual bool hasShare(const QString& driveID) const = 0;
    // Completions run exactly once, on the main thread; possibly inside the call.
    virtual void mount(const QString& driveID, MountCompletion completion) = 0;
    virtual void unmount(const QString& driveID, UnmountCompletion completion) = 0;
    // Mounts the share as soon as its server answers, the way a share that went away by itself
    // is looked for (at every rescan at first, then once a minute), and says so when it is back.
    virtual void mountWhenReachable(const QString& driveID) = 0;

Q_SIGNALS:
    // Which shares are mounted, or where, has changed.
    void onChange();
};

#pragma once

#include "disks/DiskError.h"
#include "disks/DiskService.h"
#include "model/Drive.h"
#include "model/Outcome.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <functional>
#include <optional>

class DriveUnlock;
class PlugInGuard;

// The mount and unmount requests of local drives: a second command for a drive waits for the
// answer to the first instead of asking the service again (which would report the first
// request's success as its own failure); a locked drive is unlocked first, and locked again when
// its mount failed; an unmount closes an encrypted drive again when this program opened it.
// Main thread only.
class DriveRequests final : public QObject
{
    Q_OBJECT
public:
    using MountCompletion = std::function<void(const Outcome& outcome)>;
    // A failed unmount's outcome holds its UnmountFailure.
    using UnmountCompletion = std::function<void(const Outcome& outcome)>;

    // `answered` runs after the completions of every answer (the disk table may have changed).
    DriveRequests(DiskService& service, PlugInGuard& guard, DriveUnlock& unlock,
                  std::function<void()> answered, QObject* parent = nullptr);

    // `drive` is the drive asked for, `current` the same disk as it is now (none when it is not a
    // drive any more); the user closing the passphrase window is a cancelled mount.
    // `readOnly` mounts with `ro` (the way out for a volume that refused a read-write mount).
    void mount(const Drive& drive, const std::optional<Drive>& current, const DiskHandle& disk,
               bool readOnly, MountCompletion completion);
    // The service's error of the drive's last mount, until a mount of it succeeds.
    std::optional<DiskError> mountError(const QString& driveID) const;
    void unmount(const Drive& drive, const DiskHandle& disk, bool force,
                 UnmountCompletion completion);

Q_SIGNALS:
    // An encrypted drive this program opened was unmounted but could not be locked again.
    void notLocked(const Drive& drive, const QString& reason);

private:
    DiskService& m_service;
    PlugInGuard& m_guard;
    DriveUnlock& m_unlock;
    std::function<void()> m_answered;
    // Requests the service has not answered yet, by drive id (and, for unmounts, whether
    // forced).
    QHash<QString, QList<MountCompletion>> m_mountsWaiting;
    QHash<std::pair<QString, bool>, QList<UnmountCompletion>> m_unmountsWaiting;
    QHash<QString, DiskError> m_mountErrors;
};

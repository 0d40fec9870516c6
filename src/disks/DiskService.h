#pragma once

#include "disks/DetachStep.h"
#include "disks/DiskError.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <optional>

// The facts about one disk that decide whether it becomes a drive, in the service's own terms.
// Every entry may be missing; the reader decides what a missing entry means.
struct DiskDescription {
    std::optional<bool> volumeMountable;
    std::optional<bool> deviceInternal;
    std::optional<bool> volumeNetwork;
    std::optional<QString> deviceModel;
    std::optional<QString> deviceProtocol;
    std::optional<QString> volumeName;
    std::optional<QUuid> volumeUUID;
    std::optional<qint64> mediaSize;
    std::optional<QUrl> volumePath; // present while mounted
    std::optional<bool> autoMount;  // false: the system asks that it not be mounted by itself
    // Encrypted volumes: the scheme ("LUKS", "BitLocker", "VeraCrypt"), and whether it is still
    // closed. Name, path and mountability are those of its file system once it is open.
    std::optional<QString> encryption;
    std::optional<bool> locked;

    friend bool operator==(const DiskDescription&, const DiskDescription&) = default;
};

// The service's key for one disk (a whole disk or a partition). Opaque to its users.
using DiskHandle = QString;

// The platform's disk service: reports disks as they appear, change and go, and answers
// questions about them. All signals arrive on the main thread; queries never block (they read
// what the service has already reported).
class DiskService : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // What a connection reports: the disks present at connection only (a one-shot listing need
    // not ask the service to send it every change), or those and every change after.
    enum class Reporting { present, presentAndChanges };

    // Connects to the service and starts reporting. Disks present now are reported as appearing,
    // followed by `enumerated()`. Returns false when there is no way to reach the service at all.
    virtual bool connectToService(Reporting reporting) = 0;

    // The kernel device name (sdb1, loop0p1); empty when the disk has none.
    virtual QString bsdName(const DiskHandle& disk) const = 0;
    virtual std::optional<DiskDescription> description(const DiskHandle& disk) const = 0;
    // The outermost whole disk carrying this disk, following partitions and encryption outwards.
    virtual std::optional<QString> outermostWholeDisk(const DiskHandle& disk) const = 0;
    virtual std::optional<DiskHandle> diskForBsdName(const QString& bsdName) const = 0;
    // True while the disks present at connection (or at the service's return after a restart)
    // are being reported: they were there before, nobody just plugged them in.
    virtual bool reportingPresent() const = 0;
    // False while the service is gone (not reachable, or stopped since): its disks have been
    // reported as disappeared, but nobody knows what became of their mounts.
    virtual bool isRunning() const = 0;

    // Requests. Each completion is called exactly once, on the main thread, never inside the
    // call itself; no error means success.
    using Completion = std::function<void(std::optional<DiskError>)>;
    enum class UnmountMode { normal, force };

    // Mounts the file system at the service's default place.
    virtual void mount(const DiskHandle& disk, Completion completion) = 0;
    virtual void unmount(const DiskHandle& disk, UnmountMode mode, Completion completion) = 0;
    // Makes a whole disk safe to unplug: unmounts every file system on it, then ejects the
    // medium, powers the drive down, or detaches a loop device, whichever the disk allows.
    virtual void eject(const DiskHandle& wholeDisk, Completion completion) = 0;
    // What eject will do to the disk once nothing on it is mounted or open.
    virtual DetachStep::Step detachStep(const DiskHandle& wholeDisk) const = 0;
    // Opens an encrypted volume with its passphrase (a wrong one is `wrongPassphrase`); its file
    // system then belongs to the same disk. The passphrase goes to the service and nowhere else.
    virtual void unlock(const DiskHandle& disk, const QString& passphrase,
                        Completion completion) = 0;
    // Closes an open encrypted volume (its file system must be unmounted); nothing to do for one
    // that is closed.
    virtual void lock(const DiskHandle& disk, Completion completion) = 0;

Q_SIGNALS:
    void diskAppeared(const DiskHandle& disk);
    void diskDisappeared(const DiskHandle& disk);
    void diskDescriptionChanged(const DiskHandle& disk);
    // The disks present when the service (re)appeared have all been reported.
    void enumerated();
    // The service could not be reached; `reason` is its own error text.
    void unavailable(const QString& reason);
};

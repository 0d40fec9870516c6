#pragma once

#include "disks/DiskService.h"

#include <QHash>
#include <QSet>

// A scripted disk service: tests add, change and remove disks and the fake reports them as the
// real service would, synchronously.
class FakeDiskService final : public DiskService
{
    Q_OBJECT
public:
    struct Disk {
        QString bsdName;
        std::optional<DiskDescription> description = DiskDescription{};
        std::optional<QString> wholeDisk;
    };

    struct Request {
        enum class Kind { mount, unmount, eject, unlock, lock };
        Kind kind;
        DiskHandle disk;
        UnmountMode mode = UnmountMode::normal;
        Completion completion;
    };

    bool reachable = true;
    // Set by tests around add() to report disks as the service does after (re)connecting.
    bool present = false;
    // Where answered mounts appear: <mountRoot>/<volume name>.
    QString mountRoot = QStringLiteral("/media/test");
    int connectCount = 0;
    std::optional<Reporting> lastReporting;

    bool connectToService(Reporting reporting) override;
    QString bsdName(const DiskHandle& disk) const override;
    std::optional<DiskDescription> description(const DiskHandle& disk) const override;
    std::optional<QString> outermostWholeDisk(const DiskHandle& disk) const override;
    std::optional<DiskHandle> diskForBsdName(const QString& bsdName) const override;
    bool reportingPresent() const override { return present; }
    // Tests clear it, with the disks removed, to play the service gone.
    bool running = true;
    bool isRunning() const override { return running; }

    void mount(const DiskHandle& disk, Completion completion) override;
    void unmount(const DiskHandle& disk, UnmountMode mode, Completion completion) override;
    void eject(const DiskHandle& wholeDisk, Completion completion) override;
    DetachStep::Step detachStep(const DiskHandle& wholeDisk) const override
    {
        return mediaOnly.contains(wholeDisk) ? DetachStep::Step::ejectMedium
                                             : DetachStep::Step::powerOff;
    }
    // Whole disks whose eject only takes the medium out (a disc drive, a reader's slot).
    QSet<DiskHandle> mediaOnly;
    void unlock(const DiskHandle& disk, const QString& passphrase, Completion completion) override;
    void lock(const DiskHandle& disk, Completion completion) override;

    // Requests not answered yet, oldest first. Tests answer them in any order.
    QList<Request> pending;
    // Answers pending request `index`. On success the effect happens first, as with the real
    // service: a mount gets a mount point, an unmount loses it, an eject removes the disk's
    // volumes. Then the completion runs.
    void answer(int index, std::optional<DiskError> error = std::nullopt);
    // Answers every pending request with success, oldest first (also those that answering adds).
    void answerAll();

    // Adds (or replaces) a disk under `handle` and reports it as appeared.
    void add(const DiskHandle& handle, const Disk& disk);
    void change(const DiskHandle& handle, const Disk& disk);
    void remove(const DiskHandle& handle);

    // Reports the end of the initial enumeration, as the service does after connecting.
    void enumerate() { Q_EMIT enumerated(); }
    // How many receivers the disk-appeared report has.
    int receiverCount() const { return receivers(SIGNAL(diskAppeared(DiskHandle))); }

    // A mountable, external volume with a UUID: the common case that tests vary.
    static Disk volume(const QString& bsdName, const QString& name, const QString& uuid,
                       const QString& wholeDisk = {});

private:
    QHash<DiskHandle, Disk> m_disks;
};

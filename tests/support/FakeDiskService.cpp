/*
 * Keeps a table of disks in memory and plays the disk service over it. Adding, changing or
 * removing a disk updates the table first and emits the matching signal at once, so a receiver
 * that asks back sees the new state. Mount, eject and the other operations do no work when called:
 * they queue a request, and answer() later applies its effect to the table, with the signals that
 * brings, before it runs the completion.
 */
#include "FakeDiskService.h"

bool FakeDiskService::connectToService(Reporting reporting)
{
    ++connectCount;
    lastReporting = reporting;
    return reachable;
}

// An unknown handle yields an empty name, since value() falls back to a default Disk.
QString FakeDiskService::bsdName(const DiskHandle& disk) const
{
    return m_disks.value(disk).bsdName;
}

// None stands for two cases: a handle that is not in the table, and a known disk whose description
// was left empty.
std::optional<DiskDescription> FakeDiskService::description(const DiskHandle& disk) const
{
    auto it = m_disks.constFind(disk);
    return it == m_disks.cend() ? std::nullopt : it->description;
}

std::optional<QString> FakeDiskService::outermostWholeDisk(const DiskHandle& disk) const
{
    return m_disks.value(disk).wholeDisk;
}

std::optional<DiskHandle> FakeDiskService::diskForBsdName(const QString& name) const
{
    for (auto it = m_disks.cbegin(); it != m_disks.cend(); ++it)
        if (it->bsdName == name)
            return it.key();
    return std::nullopt;
}

void FakeDiskService::add(const DiskHandle& handle, const Disk& disk)
{
    m_disks.insert(handle, disk);
    Q_EMIT diskAppeared(handle);
}

void FakeDiskService::change(const DiskHandle& handle, const Disk& disk)
{
    m_disks.insert(handle, disk);
    Q_EMIT diskDescriptionChanged(handle);
}

void FakeDiskService::remove(const DiskHandle& handle)
{
    m_disks.remove(handle);
    Q_EMIT diskDisappeared(handle);
}

FakeDiskService::Disk FakeDiskService::volume(const QString& bsdName, const QString& name,
                                              const QString& uuid, const QString& wholeDisk)
{
    Disk disk;
    disk.bsdName = bsdName;
    DiskDescription& d = *disk.description;
    d.volumeMountable = true;
    d.deviceInternal = false;
    d.volumeNetwork = false;
    // An empty name becomes none, which makes answer() fall back to bsdName for the mount point:
    // "sdb1" would appear at /media/test/sdb1.
    d.volumeName = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    d.volumeUUID = QUuid::fromString(uuid);
    d.mediaSize = 1'000'000'000;
    if (!wholeDisk.isEmpty())
        disk.wholeDisk = wholeDisk;
    return disk;
}

void FakeDiskService::mount(const DiskHandle& disk, Completion completion)
{
    pending.append({Request::Kind::mount, disk, UnmountMode::normal, std::move(completion)});
}

void FakeDiskService::mountReadOnly(const DiskHandle& disk, Completion completion)
{
    pending.append({Request::Kind::mount, disk, UnmountMode::normal, std::move(completion), true});
}

void FakeDiskService::unmount(const DiskHandle& disk, UnmountMode mode, Completion completion)
{
    pending.append({Request::Kind::unmount, disk, mode, std::move(completion)});
}

void FakeDiskService::eject(const DiskHandle& wholeDisk, Completion completion)
{
    pending.append({Request::Kind::eject, wholeDisk, UnmountMode::normal, std::move(completion)});
}

// The passphrase is dropped: whether it was right is decided by the error given to answer().
void FakeDiskService::unlock(const DiskHandle& disk, const QString&, Completion completion)
{
    pending.append({Request::Kind::unlock, disk, UnmountMode::normal, std::move(completion)});
}

void FakeDiskService::lock(const DiskHandle& disk, Completion completion)
{
    pending.append({Request::Kind::lock, disk, UnmountMode::normal, std::move(completion)});
}

void FakeDiskService::answer(int index, std::optional<DiskError> error)
{
    // Taken out of the queue first, so that slots and the completion can queue or answer others
    // without meeting this request again. The index must be valid.
    const Request request = pending.takeAt(index);
    // With an error, or when the disk has left the table meanwhile, only the completion runs.
    if (!error && m_disks.contains(request.disk)) {
        Disk disk = m_disks.value(request.disk);
        switch (request.kind) {
        case Request::Kind::mount:
            if (disk.description) {
                disk.description->volumePath = QUrl::fromLocalFile(
                    mountRoot + u'/' + disk.description->volumeName.value_or(disk.bsdName));
                disk.description->readOnly =
                    request.readOnly || disk.description->mediumReadOnly.value_or(false);
                change(request.disk, disk);
            }
            break;
        case Request::Kind::unmount:
            if (disk.description) {
                disk.description->volumePath.reset();
                change(request.disk, disk);
            }
            break;
        case Request::Kind::unlock:
        case Request::Kind::lock:
            if (disk.description) {
                disk.description->locked = request.kind == Request::Kind::lock;
                disk.description->volumePath.reset();
                change(request.disk, disk);
            }
            break;
        case Request::Kind::eject: {
            const QString whole = disk.bsdName;
            // The keys are copied because remove() alters the hash during the loop. Ejecting "sdb"
            // drops its own handle and each disk whose wholeDisk is "sdb".
            const QList<DiskHandle> handles = m_disks.keys();
            for (const DiskHandle& handle : handles)
                if (handle == request.disk || m_disks.value(handle).wholeDisk == whole)
                    remove(handle);
            break;
        }
        }
    }
    request.completion(error);
}

void FakeDiskService::answerAll()
{
    // A completion that queues another request extends the loop, so one that did so each time
    // would keep it from ending.
    while (!pending.isEmpty())
        answer(0);
}

/*
 * Takes a whole disk down in three stages, each begun when the one before has been answered:
 * unmounting, locking, then power-off, medium eject or loop deletion. The work still to do travels
 * by value in a list that shrinks with each request, so the object holds no state about a running
 * eject. An error from a request ends the chain and goes to the caller's completion. The callbacks
 * capture this, so the sequence has to outlive the requests it has started.
 */
#include "disks/UDisks2EjectSequence.h"

#include "disks/UDisks2Names.h"
#include "disks/UDisks2Requests.h"
#include "disks/UDisks2Tracker.h"

#include <algorithm>

UDisks2EjectSequence::UDisks2EjectSequence(const UDisks2Tracker& tracker, UDisks2Requests& requests)
    : m_tracker(tracker), m_requests(requests)
{
}

void UDisks2EjectSequence::eject(const QString& wholeDisk, Completion completion)
{
    QStringList mounted;
    for (const QString& disk : m_tracker.disksOn(m_tracker.bsdName(wholeDisk))) {
        const QStringList points =
            m_tracker.cache()
                .property(m_tracker.filesystemOf(disk), UDisks2::filesystemInterface, "MountPoints")
                .toStringList();
        // The mount points belong to the file system object, which for an open encrypted disk can
        // differ from the disk. The disk itself is listed all the same, because unmount() makes
        // that translation again.
        if (!points.isEmpty())
            mounted.append(disk);
    }
    unmountAll(mounted, wholeDisk, std::move(completion));
}

void UDisks2EjectSequence::unmountAll(QStringList mounted, const QString& wholeDisk,
                                      Completion completion)
{
    // One after the other, stopping at the first refusal: a disk with a busy volume stays
    // powered, and its other volumes are not left half-handled by parallel requests.
    if (mounted.isEmpty()) {
        // Then every open encrypted volume is closed: a drive powered down under an open
        // cleartext device leaves a dead mapping behind, and its data unsynced.
        QStringList open;
        // Looked up only after the last unmount, because a cleartext device with a mounted file
        // system is still in use and would refuse the lock.
        for (const QString& disk : m_tracker.disksOn(m_tracker.bsdName(wholeDisk)))
            if (m_tracker.cleartextOf(disk))
                open.append(disk);
        lockAll(open, wholeDisk, std::move(completion));
        return;
    }
    // Taken out before the lambda copies the list, so the copy holds only the rest: from [sdb1,
    // sdb2], sdb1 is requested and [sdb2] carried on, then [] leads to the locking.
    const QString next = mounted.takeFirst();
    // Normal mode sends no force option, so a volume in use comes back as an error and ends the
    // eject.
    m_requests.unmount(next, DiskService::UnmountMode::normal,
                       [this, mounted, wholeDisk, completion](std::optional<DiskError> error) {
                           if (error)
                               completion(error);
                           else
                               unmountAll(mounted, wholeDisk, completion);
                       });
}

void UDisks2EjectSequence::lockAll(QStringList open, const QString& wholeDisk,
                                   Completion completion)
{
    if (open.isEmpty()) {
        detach(wholeDisk, std::move(completion));
        return;
    }
    const QString next = open.takeFirst();
    // A volume closed by someone else meanwhile is answered as a success and does not stop the
    // eject. Answers come from the event loop, so these calls do not nest however long the list
    // is.
    m_requests.lock(next, [this, open, wholeDisk, completion](std::optional<DiskError> error) {
        if (error)
            completion(error);
        else
            lockAll(open, wholeDisk, completion);
    });
}

DetachStep::Step UDisks2EjectSequence::detachStep(const QString& wholeDisk) const
{
    // Without a drive each property is an invalid QVariant, which reads as false. A loop device
    // that has no drive is thus judged by the last value alone.
    const auto drive = m_tracker.driveOf(wholeDisk);
    const auto driveProperty = [&](const char* name) {
        return drive ? m_tracker.cache().property(*drive, UDisks2::driveInterface, name)
                     : QVariant();
    };
    return DetachStep::choose({driveProperty("CanPowerOff").toBool(),
                               driveProperty("Ejectable").toBool(),
                               driveProperty("MediaRemovable").toBool(),
                               driveProperty("Optical").toBool(), sharesItsDevice(drive),
                               m_tracker.cache().hasInterface(wholeDisk, UDisks2::loopInterface)});
}

bool UDisks2EjectSequence::sharesItsDevice(const std::optional<QString>& drive) const
{
    // UDisks2 gives every USB drive the USB device's SiblingId; only a second drive with the same
    // one (another slot of a card reader) makes it a device that serves more than this drive.
    if (!drive)
        return false;
    const UDisks2PropertyCache& cache = m_tracker.cache();
    const QString sibling = cache.property(*drive, UDisks2::driveInterface, "SiblingId").toString();
    // An empty id has to end here, or all drives without one would count as siblings of each
    // other.
    if (sibling.isEmpty())
        return false;
    const QStringList paths = cache.paths();
    // The drive is in the list too and would match itself, so it is skipped: a lone stick gives
    // false, two card slots with one id give true.
    return std::any_of(paths.cbegin(), paths.cend(), [&](const QString& other) {
        return other != *drive && cache.hasInterface(other, UDisks2::driveInterface) &&
               cache.property(other, UDisks2::driveInterface, "SiblingId").toString() == sibling;
    });
}

void UDisks2EjectSequence::detach(const QString& wholeDisk, Completion completion)
{
    const auto drive = m_tracker.driveOf(wholeDisk);
    // Both drive steps dereference drive, so they rely on being chosen only from the drive's
    // flags, which are all false when there is none.
    switch (detachStep(wholeDisk)) {
    case DetachStep::Step::powerOff:
        m_requests.call(*drive, UDisks2::driveInterface, QStringLiteral("PowerOff"), {},
                        std::move(completion));
        return;
    case DetachStep::Step::ejectMedium:
        m_requests.call(*drive, UDisks2::driveInterface, QStringLiteral("Eject"), {},
                        std::move(completion));
        return;
    case DetachStep::Step::deleteLoop:
        m_requests.call(wholeDisk, UDisks2::loopInterface, QStringLiteral("Delete"), {},
                        std::move(completion));
        return;
    case DetachStep::Step::none:
        break;
    }
    // Sent through the event loop, so the caller sees a refusal arrive as late as a daemon's
    // answer would.
    m_requests.answer(std::move(completion),
                      DiskError{DiskError::Kind::other,
                                {},
                                QStringLiteral("The disk can't be ejected or powered off.")});
}

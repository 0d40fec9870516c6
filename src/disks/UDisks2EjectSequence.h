#pragma once

#include "disks/DiskService.h"

class UDisks2Requests;
class UDisks2Tracker;

// Makes a whole disk safe to unplug, step after step: every file system on it unmounted, then
// every open encrypted volume locked, then the drive let go as its DetachStep says.
class UDisks2EjectSequence
{
public:
    using Completion = DiskService::Completion;

    UDisks2EjectSequence(const UDisks2Tracker& tracker, UDisks2Requests& requests);

    void eject(const QString& wholeDisk, Completion completion);
    // What the sequence's last step does to the disk.
    DetachStep::Step detachStep(const QString& wholeDisk) const;

private:
    void unmountAll(QStringList mounted, const QString& wholeDisk, Completion completion);
    void lockAll(QStringList open, const QString& wholeDisk, Completion completion);
    void detach(const QString& wholeDisk, Completion completion);
    bool sharesItsDevice(const std::optional<QString>& drive) const;

    const UDisks2Tracker& m_tracker;
    UDisks2Requests& m_requests;
};

#pragma once

#include "disks/DiskError.h"

#include <QString>
#include <functional>
#include <optional>

// The platform's check and repair of file systems (fsck and its kin, run by the disk service with
// its own rights). Only ever on a file system that is not mounted. Main thread only; each
// completion is called exactly once, on the main thread, never inside the call itself.
class RepairService
{
public:
    virtual ~RepairService() = default;

    enum class Result {
        consistent,  // the check found nothing to repair
        repaired,    // it found faults and the repair fixed them
        notRepaired, // the repair ran and the file system is still not consistent
    };
    using Done = std::function<void(std::optional<DiskError> error, Result result)>;

    // Whether this computer has the tool to repair a file system of this type, as the service
    // said when it was asked (false until it has answered, and for an empty type).
    virtual bool canRepair(const QString& filesystemType) const = 0;
    // Checks the file system on the device `bsdName` and repairs it when the check finds faults.
    virtual void checkAndRepair(const QString& bsdName, Done done) = 0;
};

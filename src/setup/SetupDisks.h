#pragma once

#include "setup/VolumeLayout.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The disk work of drive setup, below the run's logic: listing whole disks with what decides
// whether they may be erased, unmounting, writing a partition table and adding partitions with
// file systems. Completions are called exactly once, on the main thread, never inside the call.
class SetupDisks
{
public:
    struct WholeDisk {
        QString id; // kernel name
        QString model;
        qint64 size = 0;
        QString identity;
        // On a removable or hot-pluggable drive (or a loop device) and not flagged as part of
        // the system.
        bool external = false;
        // System mount points (and active swap) on the disk: such a disk is never erased.
        QStringList systemUses;
        // Kernel names of the disk's mounted file systems.
        QStringList mountedVolumes;

        friend bool operator==(const WholeDisk&, const WholeDisk&) = default;
    };

    // None for success, else the service's message.
    using Error = std::optional<QString>;
    using ListCompletion = std::function<void(const QList<WholeDisk>& disks)>;
    using Completion = std::function<void(Error error)>;
    using VolumeCompletion = std::function<void(Error error, const QString& device)>;

    virtual ~SetupDisks() = default;

    // Every whole disk, in kernel-name order; a failure lists none.
    virtual void wholeDisks(ListCompletion completion) = 0;
    virtual void unmount(const QString& device, Completion completion) = 0;
    // Erases the disk's signatures and writes an empty GPT partition table.
    virtual void createPartitionTable(const QString& disk, Completion completion) = 0;
    // Adds the partition and makes its file system; completes with the new partition's name.
    virtual void createVolume(const QString& disk, const VolumeLayout::Partition& partition,
                              VolumeCompletion completion) = 0;
};

#pragma once

#include "disks/DiskError.h"
#include "disks/DiskService.h"
#include "model/Drive.h"
#include "platform/Scheduler.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <optional>

// The plug-in policy's own mount requests. One that fails because the volume's device node is
// not there yet is tried again at the block's next change or after a short wait, a few times at
// most (the rules are MountRetry's); any other failure, and the last one, is reported. A user's
// own mount never comes here. Main thread only.
class PolicyMountRetry final : public QObject
{
    Q_OBJECT
public:
    // The answer to one request: the service's error, or none (mounted, or a failure there is
    // nothing to say about, such as the user closing the passphrase window).
    using Done = std::function<void(std::optional<DiskError> error)>;
    struct Links {
        // The drive a disk is now (none when it is not a drive any more).
        std::function<std::optional<Drive>(const DiskHandle&)> makeDrive;
        std::function<void(const Drive&, Done)> mount;
    };

    PolicyMountRetry(DiskService& service, Scheduler& scheduler, Links links,
                     QObject* parent = nullptr);

    void mount(const Drive& drive);

Q_SIGNALS:
    // The policy's mount of `drive` failed for good.
    void failed(const Drive& drive, const DiskError& error);

private:
    struct Waiting {
        Drive drive;
        DiskError error;
        int retriesMade = 0;
        Scheduler::Token timer = 0;
    };

    void attempt(const Drive& drive, int retriesMade);
    void answered(const Drive& drive, int retriesMade, const std::optional<DiskError>& error);
    void changed(const DiskHandle& disk);
    void retry(const QString& bsdName);

    DiskService& m_service;
    Scheduler& m_scheduler;
    Links m_links;
    QHash<QString, Waiting> m_waiting; // by device name
};

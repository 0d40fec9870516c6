#pragma once

#include "config/NetworkShare.h"
#include "disks/ShareDrives.h"
#include "model/Drive.h"
#include "network/ShareService.h"
#include "platform/Scheduler.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

// Keeps track of which configured NAS shares are mounted, and mounts and unmounts them. A mount
// first checks that the server answers at all, so that an absent NAS is reported within seconds.
// Shares are matched to mounted volumes by server host and share path, whatever the scheme, user
// name or port they were mounted with.
class NetworkManager final : public ShareDrives
{
    Q_OBJECT
public:
    using ShareList = std::function<QList<NetworkShare>()>;
    using ProbeCompletion = std::function<void(bool reachable)>;
    using Probe = std::function<void(const QString& host, quint16 port, double timeoutSeconds,
                                     ProbeCompletion completion)>;

    // `shares` answers the configured shares at each call. `probe` tells whether a server
    // answers: `TcpProbe::prober` in the application.
    NetworkManager(Scheduler& scheduler, ShareList shares, std::unique_ptr<ShareService> service,
                   Probe probe, QObject* parent = nullptr);
    ~NetworkManager() override;

    // Begins watching: at every volume change, once now, and every 10 seconds while shares are
    // configured (without any, the program wakes up for nothing). Call once.
    void start() override;
    // Rebuilds `mounted` from the volumes mounted now; emits onChange when it changed.
    void rescan() override;

    // Network drive id -> mount point of the volume serving that share.
    const QMap<QString, QUrl>& mounted() const { return m_mounted; }

    // One drive per configured share, in configuration order, mounted or not.
    QList<Drive> drives() const override;
    bool hasShare(const QString& driveID) const override { return share(driveID).has_value(); }
    // The configured share whose drive id is exactly `driveID`.
    std::optional<NetworkShare> share(const QString& driveID) const;

    // Completes with true and no message, or false and the text the user reads. An address
    // without a host answers at once, inside the call.
    void mount(const NetworkShare& share, MountCompletion completion);
    // Completes with no failure when the share is unmounted (or was not mounted).
    void unmount(const NetworkShare& share, UnmountCompletion completion);
    // The same for the share whose drive id is `driveID`; an unknown one is an error.
    void mount(const QString& driveID, MountCompletion completion) override;
    void unmount(const QString& driveID, UnmountCompletion completion) override;

    // Whether the server at `host` accepts connections on `port`, asked the way a mount asks it
    // (Test Connection in the settings). `completion` runs once, on the main thread.
    void probe(const QString& host, quint16 port, double timeoutSeconds,
               ProbeCompletion completion) const
    {
        m_probe(host, port, timeoutSeconds, std::move(completion));
    }

private:
    void scheduleRescan();
    // Runs the periodic rescan exactly while shares are configured.
    void keepRescanning();

    Scheduler& m_scheduler;
    ShareList m_shares;
    std::unique_ptr<ShareService> m_service;
    Probe m_probe;
    QMap<QString, QUrl> m_mounted;
    std::optional<Scheduler::Token> m_timer;
    bool m_started = false;
};

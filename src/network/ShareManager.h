#pragma once

#include "config/NetworkShare.h"
#include "disks/ShareDrives.h"
#include "model/Drive.h"
#include "network/ShareService.h"
#include "platform/Scheduler.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Keeps track of which configured NAS shares are mounted, and mounts and unmounts them. A mount
// first checks that the server answers at all, so that an absent NAS is reported within seconds
// (an answer a few seconds old still counts). Shares are matched to mounted volumes by server
// host and share path, whatever the scheme, user name or port they were mounted with.
//
// A share mounted here that goes away without anybody asking (the server stopped, the network
// dropped, the machine slept) is remembered, and mounted again without a question once its
// server answers; one the user unmounted, or whose project was turned off, never is. What is
// remembered lives only as long as the program.
class MountAttempt;

class ShareManager final : public ShareDrives
{
    Q_OBJECT
public:
    using ShareList = std::function<QList<NetworkShare>()>;
    using ProbeCompletion = std::function<void(bool reachable)>;
    using Probe = std::function<void(const QString& host, quint16 port, double timeoutSeconds,
                                     ProbeCompletion completion)>;

    // `shares` answers the configured shares at each call. `probe` tells whether a server
    // answers: `TcpProbe::prober` in the application.
    ShareManager(Scheduler& scheduler, ShareList shares, std::unique_ptr<ShareService> service,
                 Probe probe, QObject* parent = nullptr);
    ~ShareManager() override;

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
    void mountWhenReachable(const QString& driveID) override;

    // Whether the server at `host` accepts connections on `port`, asked the way a mount asks it
    // (Test Connection in the settings). `completion` runs once, on the main thread.
    void probe(const QString& host, quint16 port, double timeoutSeconds,
               ProbeCompletion completion) const
    {
        m_probe(host, port, timeoutSeconds, std::move(completion));
    }

    // How often a share that went away is looked for: at every rescan for the first checks, then
    // once a minute, until it has been gone this long.
    static constexpr int frequentChecks = 10;
    static constexpr std::chrono::seconds patientInterval{60};
    static constexpr std::chrono::hours giveUpAfter{12};
    // How old a server's answer may be and still spare a probe before a mount.
    static constexpr std::chrono::seconds answerReuse{5};
    // How long a mount that spared the probe runs before the server is asked after all.
    static constexpr std::chrono::seconds probeGrace{1};

Q_SIGNALS:
    // A share that went away is back: mounted again, or (`mounted` false) reachable but waiting
    // for a password that only the user can give.
    void shareReturned(const QString& name, bool mounted);

private:
    // A share mounted here that went away by itself.
    struct Lost {
        QDateTime since;
        QDateTime nextCheck;
        int failedChecks = 0;
        bool checking = false;
        // Our quiet mount of it is running: GVfs announces the volume before the mount answers,
        // and that is not somebody else mounting it.
        bool remounting = false;
    };

    // Notes shares of ours that went away, and forgets those that came back or left the
    // configuration.
    void noteLost();
    // Probes the servers of lost shares that are due, and mounts again those that answer.
    void checkLost();
    void checked(const QString& driveID, bool reachable);
    void retryLater(Lost& lost);
    void remount(const NetworkShare& share, const QUrl& url);
    void remounted(const QString& driveID, const QString& name, ShareService::QuietOutcome outcome);
    bool answeredRecently(const QString& server) const;
    // The two halves of a mount's race (see MountAttempt): the probe of the share's server, which
    // mounts `thenMount` when the server answers, and the mount itself.
    void probeFor(const QUrl& url, const std::shared_ptr<MountAttempt>& attempt,
                  std::optional<NetworkShare> thenMount);
    void startMount(const NetworkShare& share, const QUrl& url,
                    const std::shared_ptr<MountAttempt>& attempt, bool probeOnFailure);
    void scheduleRescan();
    // Runs the periodic rescan exactly while shares are configured.
    void keepRescanning();

    Scheduler& m_scheduler;
    ShareList m_shares;
    std::unique_ptr<ShareService> m_service;
    Probe m_probe;
    QMap<QString, QUrl> m_mounted;
    // Drive ids of shares mounted here and not since unmounted on purpose -> whether the volume
    // has been seen (GVfs may announce it a moment after the mount has finished).
    QHash<QString, bool> m_ours;
    QMap<QString, Lost> m_lost;           // drive id -> a share of ours that went away
    QHash<QString, QDateTime> m_answered; // "host:port" -> when the server last answered
    std::optional<Scheduler::Token> m_timer;
    bool m_started = false;
};

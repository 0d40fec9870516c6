#pragma once

#include "config/AppConfig.h"
#include "disks/DiskService.h"
#include "disks/Drive.h"
#include "platform/Scheduler.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

class ConfigStore;
class MediaSettings;
class NetworkManager;

// The one owner of what is known about attached volumes: the table of disks the disk service has
// reported, and the published, name-sorted list of drives built from it. Main thread only.
class DiskManager : public QObject
{
    Q_OBJECT
public:
    struct Space {
        qint64 free = 0;
        qint64 total = 0;
    };

    // Volume names of system helper volumes that are never shown (exact, case-sensitive).
    static const QStringList hiddenNames;

    DiskManager(DiskService& service, Scheduler& scheduler, QObject* parent = nullptr);

    // Tracking for the list mode: disk appearances only, never a scheduled refresh.
    // Returns false when the disk service cannot be reached.
    bool startListOnly();
    // Tracking for the application: appearances, disappearances and changes, each followed by
    // one coalesced refresh that also records every local drive in `store`; new volumes are
    // mounted or held back by their plug-in policy; the network manager is started.
    bool start(ConfigStore& store);

    // The plug-in policy's answer to one automatic mount attempt of `disk`: nothing to let it
    // through, or the reason it is held back (the drive is then queued for the prompts).
    std::optional<QString> approveMount(const DiskHandle& disk);

    // Shares are mounted and unmounted through the network manager once it is known; its
    // drives join the list built by `refresh()`.
    void setNetworkManager(NetworkManager* network) { m_network = network; }
    // Media policies are applied to drives that become mounted.
    void setMediaSettings(MediaSettings* media) { m_media = media; }

    using MountCompletion = std::function<void(bool success, std::optional<QString> message)>;
    using UnmountCompletion = std::function<void(std::optional<UnmountFailure> failure)>;
    using EjectCompletion = std::function<void(const QStringList& errors)>;

    // Single-drive requests. Each completion runs exactly once, on the main thread, after the
    // call has returned.
    void mount(const Drive& drive, MountCompletion completion);
    void unmount(const Drive& drive, bool force, UnmountCompletion completion);
    // Makes whole disks (by device name) safe to unplug; completes with one line per failure.
    void eject(const QStringList& physicalDisks, EjectCompletion completion);
    // Mounts the program itself asked for: let through whatever the plug-in policy says.
    const QSet<QString>& allowOnce() const { return m_allowOnce; }
    // While set, every new volume may mount whatever its plug-in policy (drive setup sets it
    // while it builds volumes).
    bool suppressPolicy() const { return m_suppressPolicy; }
    void setSuppressPolicy(bool suppress) { m_suppressPolicy = suppress; }

    // Rebuilds `drives` from local volumes only and publishes it, with no other effect.
    void refreshWithoutSaving();
    // Rebuilds `drives`: records each local drive as seen, adds the shares, applies media
    // policies to drives that became mounted; publishes only on a change.
    void refresh();

    const QList<Drive>& drives() const { return m_drives; }
    std::optional<Drive> drive(const QString& id) const;
    // Converts one reported disk into a drive, or nothing when it is not a user volume.
    std::optional<Drive> makeDrive(const DiskHandle& disk) const;
    // Free and total bytes of the volume at `url`. Reads the file system: may be slow on a
    // network volume whose server went away.
    static std::optional<Space> space(const QUrl& url);

    const QHash<QString, DiskHandle>& disks() const { return m_disks; }
    // When a disk appeared after the initial scan (rules for plugged-in drives use it).
    const QHash<QString, QDateTime>& appearedAt() const { return m_appearedAt; }
    bool hasSession() const { return m_session; }
    bool isListOnly() const { return m_listOnly; }
    bool initialScanDone() const { return m_initialScanDone; }

    // How long after the application start disks still count as already present.
    static constexpr std::chrono::milliseconds initialScanWindow{3000};
    // Held-back mounts close together in time are reported together, this long after the last.
    static constexpr std::chrono::milliseconds flushDelay{1500};

Q_SIGNALS:
    void drivesChanged();
    // Volumes held back by the plug-in policy, in arrival order; blocked ones first.
    void notifyBlocked(const QList<Drive>& drives);
    void askToMount(const QList<Drive>& drives);

private:
    bool openSession(DiskService::Reporting reporting);
    void diskAppeared(const DiskHandle& disk);
    void diskDisappeared(const DiskHandle& disk);
    void diskDescriptionChanged(const DiskHandle& disk);
    void scheduleRefresh();
    void queue(QList<Drive>& pending, const Drive& drive);
    void scheduleFlush();
    void flush();
    void considerAutomaticMount(const DiskHandle& disk);
    void undoMount(const DiskHandle& disk, const QString& name, int attempt);
    template <typename... Args>
    std::function<void(Args...)> afterReturn(std::function<void(Args...)> completion);
    void sharesMayHaveChanged(const AppConfig& config);
    QList<Drive> localDrives() const;

    DiskService& m_service;
    Scheduler& m_scheduler;
    ConfigStore* m_store = nullptr;
    NetworkManager* m_network = nullptr;
    MediaSettings* m_media = nullptr;
    QSet<QString> m_allowOnce;
    QList<Drive> m_pendingBlocked;
    QList<Drive> m_pendingAsks;
    std::optional<Scheduler::Token> m_flushWork;
    // Device names whose automatic mount attempt has been decided since they appeared, and
    // those of them that were held back (a mount by someone else is undone while the policy
    // still holds them).
    QSet<QString> m_attempted;
    QSet<QString> m_heldBack;
    QSet<QString> m_undoing; // held-back volumes being unmounted again
    QList<NetworkShare> m_shares;
    QList<Drive> m_drives;
    QHash<QString, DiskHandle> m_disks; // BSD name -> disk, eligible or not
    QHash<QString, QDateTime> m_appearedAt;
    bool m_session = false;
    bool m_listOnly = false;
    bool m_initialScanDone = false;
    bool m_refreshScheduled = false;
    bool m_suppressPolicy = false;
};

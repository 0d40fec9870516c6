#pragma once

#include "FakeAlerts.h"
#include "FakeDiskService.h"
#include "FakeNotifier.h"
#include "FakeWorkspace.h"
#include "VirtualScheduler.h"
#include "actions/DriveActions.h"
#include "config/ConfigStore.h"
#include "disks/DiskManager.h"
#include "media/MediaSettings.h"
#include "network/NetworkManager.h"

#include <QTemporaryDir>

// Shares as a script: the test decides which are mounted and answers unmounts itself.
class ScriptedShares final : public ShareService
{
public:
    struct Unmount {
        QUrl mountPoint;
        UnmountDone done;
    };
    QList<RemoteVolume> mountedVolumes;
    QList<Unmount> unmounts;

    QList<RemoteVolume> volumes() const override { return mountedVolumes; }
    void mount(const QUrl&, const NetworkShare&, MountDone done) override
    {
        pendingMounts.append(std::move(done));
    }
    void unmount(const QUrl& mountPoint, UnmountDone done) override
    {
        unmounts.append({mountPoint, std::move(done)});
    }

    QList<MountDone> pendingMounts;
};

// Drive actions over the real disk manager and network manager, with a scripted disk service,
// scripted shares, virtual time and recorded alerts and notifications. The search for blocking
// applications is scripted too (one main-queue hop, answers from `apps`) unless a test asks for
// the real one.
struct ActionsBed {
    explicit ActionsBed(bool realAppsSearch = false);

    // A volume on `wholeDisk` (added as a disk of its own when new), published as a drive.
    Drive add(const QString& bsdName, const QString& name, const QString& uuid,
              const QString& wholeDisk, bool mounted);
    // A configured share, published as a drive.
    Drive addShare(const QString& name, bool mounted);
    void unplug(const QString& wholeDisk);

    // Answers the oldest pending request for the disk `bsdName`, then lets the main queue run.
    void answer(const QString& bsdName, std::optional<DiskError> error = std::nullopt);
    // The pending request for `bsdName`, or none.
    std::optional<FakeDiskService::Request> request(const QString& bsdName) const;
    // Answers the oldest unmount of a share, then lets the main queue run.
    void answerShare(std::optional<ShareService::UnmountError> error = std::nullopt);
    void settle() { scheduler.runPending(); }

    static DiskError busy() { return {DiskError::Kind::busy, QStringLiteral("Busy"), {}}; }

    QTemporaryDir dir;
    FakeDiskService service;
    VirtualScheduler scheduler;
    ConfigStore store{dir.path(), scheduler};
    DiskManager disks{service, scheduler};
    QList<NetworkShare> shares;
    ScriptedShares* shareService = nullptr; // owned by `network`
    NetworkManager network;
    FakeAlerts alerts;
    FakeNotifier notifier;
    FakeWorkspace workspace;
    MediaSettings media{store};
    DriveActions actions{disks, store, scheduler, alerts, notifier, workspace, media};

    QHash<QString, QStringList> apps; // drive id -> programs the scripted search finds
    QList<QList<UnmountFailure>> searches;

private:
    std::unique_ptr<ShareService> makeShareService();
};

inline QStringList idsOf(const QList<Drive>& drives)
{
    QStringList ids;
    for (const Drive& drive : drives)
        ids.append(drive.id);
    return ids;
}

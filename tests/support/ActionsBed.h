#pragma once

#include "FakeAlerts.h"
#include "FakeDiskService.h"
#include "FakeNotifier.h"
#include "FakeRepairs.h"
#include "FakeWorkspace.h"
#include "ScriptedShares.h"
#include "VirtualScheduler.h"
#include "app/CapturingAlerts.h"
#include "app/Engine.h"

#include <QHash>
#include <QMutex>
#include <QTemporaryDir>

// The engine as the application builds it, with a scripted disk service, scripted shares,
// virtual time and recorded alerts and notifications. The search for blocking applications is
// scripted too (one main-queue hop, answers from `apps`) unless a test asks for the real one.
struct ActionsBed {
    // `studioConfigFolders`: the studio's settings, as $XDG_CONFIG_DIRS names them. With a
    // `stateFolder`, the engine keeps a Volumes folder (where the configuration says: point it
    // into a temporary folder); without one it keeps none.
    explicit ActionsBed(bool realAppsSearch = false, const QStringList& studioConfigFolders = {},
                        const QString& stateFolder = {});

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
    // The free and total bytes the volume mounted at `mountURL` reports from now on.
    void setSpace(const QUrl& mountURL, VolumeSpace::Space space);

    static DiskError busy() { return {DiskError::Kind::busy, QStringLiteral("Busy"), {}}; }

    QTemporaryDir dir;
    FakeDiskService service;
    VirtualScheduler scheduler;
    FakeAlerts alerts;
    // What the engine shows its alerts through: on to `alerts`, unless a waited-for command
    // collects them.
    CapturingAlerts capturing{alerts};
    FakeNotifier notifier;
    FakeWorkspace workspace;
    FakeRepairs repairs;
    Background background{scheduler};
    // Read by the engine's background threads; declared before the engine, which waits for them.
    QMutex spaceLock;
    QHash<QUrl, VolumeSpace::Space> spaces;
    ScriptedShares* shareService = nullptr; // owned by the engine
    Engine engine;
    ConfigStore& store = engine.store;
    DiskManager& disks = engine.disks;
    ShareManager& network = engine.network;
    MediaSettings& media = engine.media;
    DriveActions& actions = engine.actions;
    ProjectSwitch& projects = engine.projects;
    DriveAnnouncements& announcements = engine.announcements;

    // Reachability probes asked for and not answered: the test answers them itself.
    struct Probe {
        QString host;
        quint16 port = 0;
        double timeoutSeconds = 0;
        ShareManager::ProbeCompletion done;
    };
    QList<Probe> probes;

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

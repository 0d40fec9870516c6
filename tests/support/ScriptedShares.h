/*
 * Holds share requests open instead of carrying them out: volumes() returns the list the test
 * filled, and the other methods only store callbacks for the test to call. None of them changes
 * `mountedVolumes`, so the test edits that list itself.
 */
#pragma once

#include "network/ShareService.h"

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
    void mountQuietly(const QUrl&, const NetworkShare&, QuietDone done) override
    {
        quietMounts.append(std::move(done));
    }
    void unmount(const QUrl& mountPoint, UnmountDone done) override
    {
        unmounts.append({mountPoint, std::move(done)});
    }

    // Only the callbacks are kept, so requests are told apart by their order.
    QList<MountDone> pendingMounts;
    QList<QuietDone> quietMounts;
};

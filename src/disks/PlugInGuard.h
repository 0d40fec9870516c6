#pragma once

#include "config/Enums.h"
#include "disks/DiskService.h"
#include "model/Drive.h"
#include "platform/Scheduler.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

class ConfigStore;

// The plug-in policy in one place: which volumes present at the start are mounted, what the
// automatic mount attempt of a volume plugged in later may do, undoing another automounter's
// mount that the policy holds back, and the queue of held-back volumes reported together. Its
// rules are the pure functions of MountApproval; this class keeps what they are applied to.
// Main thread only.
class PlugInGuard : public QObject
{
    Q_OBJECT
public:
    // What it acts through: the disk manager's view of a disk, and its mount (so that a click on
    // the drive meanwhile waits for the same request).
    struct Links {
        std::function<std::optional<Drive>(const DiskHandle&)> makeDrive;
        std::function<void(const Drive&)> mount;
    };

    PlugInGuard(DiskService& service, Scheduler& scheduler, ConfigStore* store, Links links,
                QObject* parent = nullptr);

    // The volumes of the disk service's first enumeration: each one mounted by its policy at once;
    // one whose file system is not known yet is decided by the same rule when it is, until
    // `endStartWindow`.
    void presentAtStart(const QList<DiskHandle>& disks);
    void endStartWindow() { m_presentUndecided.clear(); }
    // A disk reported now; `pluggedIn` when it arrived after the first enumeration.
    void appeared(const DiskHandle& disk, bool pluggedIn);
    void changed(const DiskHandle& disk);
    void disappeared(const QString& name);

    // Mounts the program itself asked for pass whatever the plug-in policy says.
    void allowOnce(const QString& driveID) { m_allowOnce.insert(driveID); }
    void endAllowance(const QString& driveID) { m_allowOnce.remove(driveID); }
    const QSet<QString>& allowed() const { return m_allowOnce; }
    // While set, every new volume may mount whatever its plug-in policy (drive setup sets it
    // while it builds volumes).
    bool suppressPolicy() const { return m_suppressPolicy; }
    void setSuppressPolicy(bool suppress) { m_suppressPolicy = suppress; }
    // When a disk appeared after the initial scan (rules for plugged-in drives use it).
    const QHash<QString, QDateTime>& appearedAt() const { return m_appearedAt; }

    // Held-back mounts close together in time are reported together, this long after the last.
    static constexpr std::chrono::milliseconds flushDelay{1500};

Q_SIGNALS:
    // Volumes held back by the plug-in policy, in arrival order; blocked ones first.
    void notifyBlocked(const QList<Drive>& drives);
    void askToMount(const QList<Drive>& drives);

private:
    // The plug-in policy's answer to one automatic mount attempt of `disk`: nothing to let it
    // through, or the reason it is held back (the drive is then queued for the prompts).
    std::optional<QString> approveMount(const DiskHandle& disk);

    // Mounts one volume present at the start when its policy says so; false while it is not a
    // volume yet (its file system still unknown).
    bool mountPresent(const DiskHandle& disk);
    void considerAutomaticMount(const DiskHandle& disk);
    void undoMount(const DiskHandle& disk, const QString& name, int attempt);
    void queue(QList<Drive>& pending, const Drive& drive);
    void scheduleFlush();
    void flush();
    MountPolicy policy(const QString& driveID) const;

    DiskService& m_service;
    Scheduler& m_scheduler;
    ConfigStore* m_store;
    Links m_links;
    QSet<QString> m_allowOnce;
    QList<Drive> m_pendingBlocked;
    QList<Drive> m_pendingAsks;
    std::optional<Scheduler::Token> m_flushWork;
    QHash<QString, QDateTime> m_appearedAt;
    // Device names whose automatic mount attempt has been decided since they appeared, and
    // those of them that were held back (a mount by someone else is undone while the policy
    // still holds them).
    QSet<QString> m_attempted;
    QSet<QString> m_heldBack;
    QSet<QString> m_undoing; // held-back volumes being unmounted again
    // Present at the start, file system not known yet.
    QSet<QString> m_presentUndecided;
    bool m_suppressPolicy = false;
};

#pragma once

#include "config/AppConfig.h"
#include "disks/DiskService.h"
#include "disks/DriveRequests.h"
#include "disks/DriveUnlock.h"
#include "disks/PlugInGuard.h"
#include "disks/PolicyMountRetry.h"
#include "disks/VolumeSpace.h"
#include "model/Drive.h"
#include "model/Outcome.h"
#include "platform/Scheduler.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

class ConfigStore;
class ShareDrives;

// The one owner of what is known about attached volumes: the table of disks the disk service has
// reported, and the published, name-sorted list of drives built from it. It publishes what
// happened (drives mounted and unmounted, the list changed); what follows from it (media
// policies, the views) subscribes. Main thread only.
class DiskManager : public QObject
{
    Q_OBJECT
public:
    // Volume names of system helper volumes that are never shown (exact, case-sensitive).
    static const QStringList hiddenNames;

    // What the application's tracking works with; the list mode needs none of it.
    struct Links {
        ConfigStore* store = nullptr;  // drives are recorded and their policies read here
        ShareDrives* shares = nullptr; // configured shares join the list
        VolumeSpace* space = nullptr;  // answers space()
        // Encrypted drives are opened with the keyring's passphrase, else the user's.
        PassphraseKeyring* keyring = nullptr;
        PassphrasePrompt* prompt = nullptr;
    };

    DiskManager(DiskService& service, Scheduler& scheduler);
    DiskManager(DiskService& service, Scheduler& scheduler, Links links, QObject* parent = nullptr);

    // Tracking for the list mode: disk appearances only, never a scheduled refresh.
    // Returns false when the disk service cannot be reached.
    bool startListOnly();
    // Tracking for the application: appearances, disappearances and changes, each followed by
    // one coalesced refresh that also records every local drive in the store; volumes present
    // at this start are mounted by their policy, new ones mounted or held back by their plug-in
    // policy; the shares are watched from the disk service's first answer (or the bound). Returns
    // false when the disk service cannot be reached; it may be called again later.
    bool start();

    using MountCompletion = DriveRequests::MountCompletion;
    using UnmountCompletion = DriveRequests::UnmountCompletion;
    using EjectCompletion = std::function<void(const Outcome& outcome)>;

    // Single-drive requests. Each completion runs exactly once, on the main thread, after the
    // call has returned. A locked drive is unlocked first; the user closing the passphrase (or
    // password) window cancels the mount. An unmount closes an encrypted drive again when this
    // program opened it (one opened by someone else stays open).
    // A read-only mount is the way out for a volume that refuses to open for writing.
    enum class Access { readWrite, readOnly };
    void mount(const Drive& drive, MountCompletion completion, Access access = Access::readWrite);
    void unmount(const Drive& drive, bool force, UnmountCompletion completion);
    // Reads which drives have a remembered passphrase from the keyring (the first encrypted
    // drive does so by itself; the settings' Drives tab when it opens).
    void readPassphrases();
    // A share mounted again as soon as its server answers (see ShareDrives).
    void mountWhenReachable(const Drive& share);
    // Makes whole disks (by device name) safe to unplug; a failure says one line per disk that
    // failed.
    void eject(const QStringList& physicalDisks, EjectCompletion completion);
    // Whether the drive of a whole disk may be pulled out once eject has succeeded: false where
    // only its medium comes out (a disc, a card of a reader that stays).
    bool unpluggableAfterEject(const QString& physicalDisk) const;
    // The parts it is made of, for the composition root to hand to those who use them: the
    // requests (why a drive's last mount failed), the unlocking of encrypted drives (the
    // passphrases remembered, whether locked drives may ask for one) and the plug-in policy (when
    // disks appeared, the mounts let through once, the policy suppressed during drive setup).
    const DriveRequests& driveRequests() const { return m_requests; }
    DriveUnlock& driveUnlock() { return m_unlock; }
    const DriveUnlock& driveUnlock() const { return m_unlock; }
    PlugInGuard& plugInGuard() { return m_guard; }
    const PlugInGuard& plugInGuard() const { return m_guard; }

    // Rebuilds `drives` from local volumes only and publishes it, with no other effect.
    void refreshWithoutSaving();
    // Rebuilds `drives`: records the local drives as seen (one write at most), adds the shares,
    // tells which drives became mounted or unmounted; publishes only on a change.
    void refresh();

    const QList<Drive>& drives() const { return m_drives; }
    std::optional<Drive> drive(const QString& id) const;
    // Converts one reported disk into a drive, or nothing when it is not a user volume.
    std::optional<Drive> makeDrive(const DiskHandle& disk) const;

    // Whether the disk service reports a disk by this kernel name now.
    bool hasDisk(const QString& bsdName) const { return m_disks.contains(bsdName); }
    bool hasSession() const { return m_session; }
    bool isListOnly() const { return m_listOnly; }
    bool initialScanDone() const { return m_initialScanDone; }
    // The drive list holds the drives of the first enumeration (or the bound has passed): until
    // then an empty list says nothing of what is mounted.
    bool hasFirstList() const { return m_firstListReady; }

    // Disks reported by the service's first enumeration are present at the start, later ones
    // plugged in; this is how long the program waits for that enumeration at most.
    static constexpr std::chrono::milliseconds initialScanWindow{3000};
    // Held-back mounts close together in time are reported together, this long after the last.
    static constexpr std::chrono::milliseconds flushDelay = PlugInGuard::flushDelay;
    // Why an unmount cannot be done while the disk service is gone.
    static constexpr const char* serviceGone = "The disk service (UDisks2) isn't running.";

Q_SIGNALS:
    void drivesChanged();
    // Once, when hasFirstList() becomes true.
    void firstListReady();
    // Emitted by a refresh before drivesChanged: a drive became mounted, or one that was mounted
    // is not any more (unmounted or gone).
    void driveMounted(const Drive& drive);
    void driveUnmounted(const QString& driveID);
    // Volumes held back by the plug-in policy, in arrival order; blocked ones first.
    void notifyBlocked(const QList<Drive>& drives);
    void askToMount(const QList<Drive>& drives);
    void passphrasesChanged();
    // The keyring refused to keep or to remove a drive's passphrase.
    void keyringRefused(DriveUnlock::KeyringChange change, const QString& driveName,
                        const QString& reason);
    // An encrypted drive this program opened was unmounted but could not be locked again.
    void notLocked(const Drive& drive, const QString& reason);
    // The plug-in policy's mount of a volume failed.
    void policyMountFailed(const Drive& drive, const DiskError& error);
    // The program itself is about to make these whole disks safe to unplug.
    void ejecting(const QStringList& physicalDisks);

private:
    bool openSession(DiskService::Reporting reporting);
    void diskAppeared(const DiskHandle& disk);
    void diskDisappeared(const DiskHandle& disk);
    void diskDescriptionChanged(const DiskHandle& disk);
    void scheduleRefresh();
    template <typename... Args>
    std::function<void(Args...)> afterReturn(std::function<void(Args...)> completion);
    void sharesMayHaveChanged(const AppConfig& config);
    void serviceEnumerated();
    void endInitialScan();
    void startShares();
    void mountPresentVolumes();
    QList<Drive> localDrives() const;

    DiskService& m_service;
    Scheduler& m_scheduler;
    ConfigStore* m_store = nullptr;
    ShareDrives* m_shares = nullptr;
    VolumeSpace* m_space = nullptr;
    QList<NetworkShare> m_configuredShares;
    QList<Drive> m_drives;
    QHash<QString, DiskHandle> m_disks; // BSD name -> disk, eligible or not
    PolicyMountRetry m_policyMounts;    // the guard's own mounts, tried again while a node is made
    PlugInGuard m_guard;
    DriveUnlock m_unlock;
    DriveRequests m_requests; // after the guard and the unlock it uses
    bool m_session = false;
    bool m_subscribed = false;
    bool m_presentVolumesMounted = false;
    bool m_listOnly = false;
    bool m_initialScanDone = false;
    bool m_firstListReady = false;
    bool m_passphrasesRead = false;
    bool m_sharesStarted = false;
    bool m_refreshScheduled = false;
};

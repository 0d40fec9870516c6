#pragma once

#include "disks/DriveUnlock.h"
#include "model/Drive.h"

#include <QObject>

class DiskManager;
class DriveUnlock;
class DriveActions;

// What happens to drives without anyone asking, told to the user: volumes the plug-in policy
// holds back, the question about newly plugged-in ones, an encrypted drive left open, a keyring
// that refused a passphrase, a share that answers again. Through the drive actions' questions,
// notifications and batches. Main thread only.
class DriveAnnouncements final : public QObject
{
    Q_OBJECT
public:
    DriveAnnouncements(DriveActions& actions, DiskManager& disks, const DriveUnlock& unlock,
                       QObject* parent = nullptr);

public Q_SLOTS:
    // Volumes the plug-in policy keeps unmounted: announced, nothing more. `drives` in arrival
    // order, not empty.
    void notifyBlocked(const QList<Drive>& drives);
    // Volumes waiting for the user's word: one question for all of them; those still present
    // and unmounted when the user says "Mount" are mounted. Locked drives without a remembered
    // passphrase get their passphrase window instead, the one question for them.
    void askToMount(const QList<Drive>& drives);
    // An encrypted drive was unmounted but stays unlocked: announced.
    void notLocked(const Drive& drive, const QString& reason);
    // The keyring refused to keep or to remove a passphrase: announced, with its reason.
    void keyringRefused(DriveUnlock::KeyringChange change, const QString& driveName,
                        const QString& reason);
    // A share that had gone away answers again: mounted, or waiting for the user's password.
    void shareReturned(const QString& name, bool mounted);

private:
    DriveActions& m_actions;
    DiskManager& m_disks;
    const DriveUnlock& m_unlock;
};

#pragma once

#include "disks/DiskService.h"
#include "model/Drive.h"
#include "model/Outcome.h"

#include <QObject>
#include <QSet>
#include <functional>

class PassphraseKeyring;
class PassphrasePrompt;

// Opens encrypted drives: with the passphrase remembered in the keyring when there is one,
// else with the one the user types (asked again, with the reason, while it is refused), and
// remembers it when asked to. Keeps which drives it opened, so that only those are closed again
// on unmount, and which drives have a passphrase in the keyring. Main thread only.
class DriveUnlock : public QObject
{
    Q_OBJECT
public:
    enum class KeyringChange { remember, forget };
    // Done: the drive is open; cancelled: the user closed the passphrase window.
    using Done = std::function<void(const Outcome& outcome)>;

    DriveUnlock(DiskService& service, PassphraseKeyring* keyring, PassphrasePrompt* prompt,
                QObject* parent = nullptr);

    // Reads which drives have a remembered passphrase. Not at start: listing activates the
    // desktop's secret service, and some ask the user whether this program may search it.
    void readRemembered();
    // Opens `drive` (locked, on `disk`); `done` runs once, on the main thread.
    void unlock(const Drive& drive, const DiskHandle& disk, Done done);
    // While false (a script waits for the result) nobody is asked: only the keyring opens a
    // drive.
    void setPromptsAllowed(bool allowed) { m_promptsAllowed = allowed; }

    bool unlockedHere(const QString& driveID) const { return m_unlockedHere.contains(driveID); }
    // The drive is locked now, by whoever.
    void noteLocked(const QString& driveID) { m_unlockedHere.remove(driveID); }
    // The drive was unplugged: a question about it is withdrawn.
    void noteGone(const QString& driveID);

    // The drives whose passphrase is remembered in the keyring.
    const QSet<QString>& remembered() const { return m_remembered; }
    void forgetPassphrase(const QString& driveID);

    // Why a drive stays locked when nobody may be asked.
    static QString notRemembered(const QString& name);

Q_SIGNALS:
    void rememberedChanged();
    // The keyring refused to keep or to remove a drive's passphrase.
    void keyringRefused(DriveUnlock::KeyringChange change, const QString& driveID,
                        const QString& reason);

private:
    void ask(const Drive& drive, const DiskHandle& disk, const QString& error, Done done);
    void tryPassphrase(const Drive& drive, const DiskHandle& disk, const QString& passphrase,
                       bool remember, bool fromKeyring, Done done);
    void remember(const Drive& drive, const QString& passphrase);
    void setRemembered(const QString& driveID, bool remembered);
    void refusedToForget(const QString& driveID, const QString& reason);

    DiskService& m_service;
    PassphraseKeyring* m_keyring;
    PassphrasePrompt* m_prompt;
    QSet<QString> m_unlockedHere;
    QSet<QString> m_remembered;
    bool m_promptsAllowed = true;
};

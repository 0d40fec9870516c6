/*
 * Opens encrypted volumes for the mount requests and keeps track of two sets of drive ids: those
 * opened here and those the keyring holds a passphrase for. An unlock looks in the keyring first
 * and turns to the prompt when nothing is found; a refused passphrase leads back to the prompt, so
 * asking and trying alternate until the volume opens, the user cancels, prompting is not possible
 * or another error ends it. The keyring, the prompt and the disk service answer through callbacks,
 * which hold a QPointer to this object and do nothing once it is gone. Both the keyring and the
 * prompt may be null.
 */
#include "disks/DriveUnlock.h"

#include "disks/DisksLog.h"
#include "disks/PassphraseKeyring.h"
#include "disks/PassphrasePrompt.h"
#include "platform/DisplayName.h"

#include <QPointer>

DriveUnlock::DriveUnlock(DiskService& service, PassphraseKeyring* keyring, PassphrasePrompt* prompt,
                         QObject* parent)
    : QObject(parent), m_service(service), m_keyring(keyring), m_prompt(prompt)
{
}

void DriveUnlock::readRemembered()
{
    // Only the entries' attributes are read, which a locked keyring still shows.
    if (!m_keyring)
        return;
    // The answer replaces the whole set, so ids that have left the keyring drop out too; an equal
    // set sends no signal.
    m_keyring->list([self = QPointer(this)](const QSet<QString>& ids) {
        if (!self || ids == self->m_remembered)
            return;
        self->m_remembered = ids;
        Q_EMIT self->rememberedChanged();
    });
}

void DriveUnlock::noteGone(const QString& driveID)
{
    // A drive that comes back under the same id must not count as opened here, or an unmount would
    // close a volume that someone else opened. A question still on screen has nothing left to
    // unlock.
    m_unlockedHere.remove(driveID);
    if (m_prompt)
        m_prompt->withdraw(driveID);
}

QString DriveUnlock::notRemembered(const QString& name)
{
    return QStringLiteral("%1 is locked and its passphrase is not in the keyring. Unlock it "
                          "from the Berthline menu first.")
        .arg(DisplayName::oneLine(name));
}

void DriveUnlock::unlock(const Drive& drive, const DiskHandle& disk, Done done)
{
    if (!m_keyring) {
        ask(drive, disk, {}, std::move(done));
        return;
    }
    m_keyring->lookup(drive.id, [self = QPointer(this), drive, disk,
                                 done = std::move(done)](std::optional<QString> passphrase) {
        if (!self)
            return;
        // Finding an entry proves that it is remembered, not that it is right, so the set is
        // updated before the passphrase is tried. It is passed on with remember false, since the
        // keyring already holds it.
        if (passphrase) {
            self->setRemembered(drive.id, true);
            self->tryPassphrase(drive, disk, *passphrase, false, true, done);
            return;
        }
        // Nothing found says little: a locked keyring finds nothing and still holds it, and an
        // entry may have been removed in the keyring's own manager. Its list tells which.
        self->readRemembered();
        self->ask(drive, disk, {}, done);
    });
}

void DriveUnlock::ask(const Drive& drive, const DiskHandle& disk, const QString& error, Done done)
{
    // Without a window to ask in, the request ends here as a failure; an earlier refusal is put in
    // front of the advice, separated by a space.
    if (!m_promptsAllowed || !m_prompt) {
        done(Outcome::failed(error.isEmpty() ? notRemembered(drive.name)
                                             : error + u' ' + notRemembered(drive.name)));
        return;
    }
    // The error is empty for a first question and says why the last attempt failed for a repeated
    // one.
    const PassphraseRequest request{drive.id, drive.name, drive.size, error};
    m_prompt->askPassphrase(request, [self = QPointer(this), drive, disk, done = std::move(done)](
                                         std::optional<PassphraseAnswer> answer) {
        if (!self)
            return;
        // No answer means the window was closed, which is reported as cancelled so that callers
        // can tell it from a failure.
        if (!answer) {
            done(Outcome::cancelled());
            return;
        }
        self->tryPassphrase(drive, disk, answer->passphrase, answer->remember, false, done);
    });
}

// The flag fromKeyring only chooses the wording after a refusal; remember decides whether a
// passphrase that worked is stored.
void DriveUnlock::tryPassphrase(const Drive& drive, const DiskHandle& disk,
                                const QString& passphrase, bool remember, bool fromKeyring,
                                Done done)
{
    m_service.unlock(disk, passphrase,
                     [self = QPointer(this), drive, disk, passphrase, remember, fromKeyring,
                      done = std::move(done)](std::optional<DiskError> error) {
                         if (!self)
                             return;
                         if (!error) {
                             // Recorded before done runs, because done goes on to mount the
                             // volume, and a failed mount locks it and takes the note back.
                             self->m_unlockedHere.insert(drive.id);
                             // Stored only after the volume has opened, so a mistyped passphrase
                             // never reaches the keyring. The unlock doesn't wait for the keyring:
                             // a refusal there is signalled separately and the drive stays open.
                             if (remember)
                                 self->remember(drive, passphrase);
                             done(Outcome::done());
                         } else if (error->kind == DiskError::Kind::wrongPassphrase) {
                             // Changed since it was remembered: the user is asked, and the
                             // new one replaces it when they tick "remember" again.
                             qCDebug(lcDisks) << "Passphrase refused for" << drive.bsdName
                                              << (fromKeyring ? "(from the keyring)" : "");
                             self->ask(drive, disk,
                                       fromKeyring
                                           ? QStringLiteral("The passphrase in the keyring is "
                                                            "not correct any more.")
                                           : error->message(),
                                       done);
                         } else {
                             // Errors other than a wrong passphrase end the request, as asking
                             // again would not help.
                             done(Outcome::failed(error->message(), error->text));
                         }
                     });
}

void DriveUnlock::remember(const Drive& drive, const QString& passphrase)
{
    if (!m_keyring)
        return;
    const QString label =
        QStringLiteral("Passphrase of the drive %1").arg(DisplayName::oneLine(drive.name));
    m_keyring->store(drive.id, label, passphrase,
                     [self = QPointer(this), id = drive.id](std::optional<QString> refused) {
                         if (!self)
                             return;
                         if (!refused) {
                             self->setRemembered(id, true);
                             return;
                         }
                         qCWarning(lcDisks)
                             << "The keyring did not store the passphrase of" << id << *refused;
                         Q_EMIT self->keyringRefused(KeyringChange::remember, id, *refused);
                     });
}

void DriveUnlock::forgetPassphrase(const QString& driveID)
{
    if (!m_keyring)
        return;
    // Forgetting takes two steps, the removal and then a fresh list; the id leaves the remembered
    // set only when the list no longer contains it.
    m_keyring->forget(driveID, [self = QPointer(this), driveID](std::optional<QString> refused) {
        if (!self)
            return;
        if (refused) {
            self->refusedToForget(driveID, *refused);
            return;
        }
        // A locked keyring removes nothing and says nothing of it: what it still holds tells.
        self->m_keyring->list([self, driveID](const QSet<QString>& ids) {
            if (!self)
                return;
            if (ids.contains(driveID))
                self->refusedToForget(driveID, QStringLiteral("the keyring may be locked"));
            else
                self->setRemembered(driveID, false);
        });
    });
}

void DriveUnlock::refusedToForget(const QString& driveID, const QString& reason)
{
    qCWarning(lcDisks) << "The keyring did not forget the passphrase of" << driveID << reason;
    Q_EMIT keyringRefused(KeyringChange::forget, driveID, reason);
}

void DriveUnlock::setRemembered(const QString& driveID, bool remembered)
{
    // Signals only a real change: setting true for an id already in the set returns here, as does
    // false for one that is absent.
    if (m_remembered.contains(driveID) == remembered)
        return;
    if (remembered)
        m_remembered.insert(driveID);
    else
        m_remembered.remove(driveID);
    Q_EMIT rememberedChanged();
}

#include "moc_DriveUnlock.cpp"

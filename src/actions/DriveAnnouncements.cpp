/*
 * Turns drive events into text for the user and passes it to DriveActions, which shows the
 * notifications, asks the question and runs the mounts. The object keeps no state between calls:
 * what it needs about drives and passphrases is read from DiskManager and DriveUnlock at the
 * moment of the call. Of its handlers, askToMount is the one that acts on drives; the others end
 * in a notification. Drive and share names pass through shown() before they are put into a
 * sentence.
 */
#include "actions/DriveAnnouncements.h"

#include "actions/DriveActions.h"
#include "actions/DriveNames.h"
#include "disks/DiskManager.h"
#include "platform/DisplayName.h"

#include <QSet>

using DriveNames::namesOf;
using DriveNames::shown;

DriveAnnouncements::DriveAnnouncements(DriveActions& actions, DiskManager& disks,
                                       const DriveUnlock& unlock, QObject* parent)
    : QObject(parent), m_actions(actions), m_disks(disks), m_unlock(unlock)
{
}

// The body is empty for a share that is already mounted, as nothing is left for the user to do.
void DriveAnnouncements::shareReturned(const QString& name, bool mounted)
{
    if (mounted)
        m_actions.notify(QStringLiteral("%1 is back").arg(shown(name)), {});
    else
        m_actions.notify(
            QStringLiteral("%1 is reachable again").arg(shown(name)),
            QStringLiteral("It needs a password: mount it from the menu to enter it."));
}

void DriveAnnouncements::notifyBlocked(const QList<Drive>& drives)
{
    if (drives.isEmpty())
        return;
    const QString hint = QStringLiteral("Mount from the Berthline menu when you need it.");
    // The locked case has to be tested before the plain single-drive case, which would match it
    // too and offer mounting instead of unlocking.
    if (drives.size() == 1 && drives.first().locked)
        m_actions.notify(shown(drives.first().name) + QStringLiteral(" connected, locked"),
                         QStringLiteral("Unlock it from the Berthline menu when you need it."));
    else if (drives.size() == 1)
        m_actions.notify(shown(drives.first().name) + QStringLiteral(" connected, not mounted"),
                         hint);
    else {
        QStringList names;
        // Two drives, Rushes and a locked Cards, give the title "2 volumes connected, not mounted"
        // and the body "Rushes, Cards (locked)" with the hint on a second line.
        for (const Drive& drive : drives)
            names.append(shown(drive.name) +
                         (drive.locked ? QStringLiteral(" (locked)") : QString()));
        m_actions.notify(QStringLiteral("%1 volumes connected, not mounted").arg(drives.size()),
                         names.join(QStringLiteral(", ")) + u'\n' + hint);
    }
}

void DriveAnnouncements::askToMount(const QList<Drive>& asked)
{
    // A locked drive whose passphrase nobody remembered is asked about once: its passphrase
    // window is the question (Unlock mounts it, Cancel keeps it as it is).
    QList<Drive> drives;
    QList<Drive> toUnlock;
    // A locked drive with a remembered passphrase goes to the ordinary question, since it can be
    // opened without typing anything.
    for (const Drive& drive : asked)
        (drive.locked && !m_unlock.remembered().contains(drive.id) ? toUnlock : drives)
            .append(drive);
    m_actions.mountBatch(toUnlock);
    if (drives.isEmpty())
        return;
    const bool one = drives.size() == 1;
    const QString title =
        one ? u'"' + shown(drives.first().name) + QStringLiteral("\" was connected")
            : QStringLiteral("%1 volumes were connected").arg(drives.size());
    const QString info = one ? QStringLiteral("Mount it now?")
                             : namesOf(drives) + QStringLiteral("\n\nMount them now?");
    const QString mount = one ? QStringLiteral("Mount") : QStringLiteral("Mount All");
    // Index 0 is "Mount" or "Mount All"; any other answer leaves the drives as they are.
    if (m_actions.ask(title, info, {{mount}, {QStringLiteral("Keep Unmounted")}}) != 0)
        return;
    // The question may have been open for a while: unplugged drives are gone, drives mounted
    // meanwhile need nothing, and a drive listed twice is mounted once.
    QList<Drive> toMount;
    QSet<QString> taken;
    for (const Drive& asked : drives) {
        // The drive is looked up again by id, and the fresh copy is the one handed on, so the
        // batch does not work from the state captured before the question.
        const std::optional<Drive> drive = m_disks.drive(asked.id);
        if (drive && !drive->isMounted() && !taken.contains(drive->id)) {
            taken.insert(drive->id);
            toMount.append(*drive);
        }
    }
    m_actions.mountBatch(toMount);
}

void DriveAnnouncements::notLocked(const Drive& drive, const QString& reason)
{
    m_actions.notify(shown(drive.name) + QStringLiteral(" unmounted, but still unlocked"), reason);
}

void DriveAnnouncements::keyringRefused(DriveUnlock::KeyringChange change, const QString& driveName,
                                        const QString& reason)
{
    // The reason is put in the middle of a sentence, so it is flattened to one line and loses one
    // final full stop: "Access denied." becomes "The keyring refused it: Access denied. It will be
    // asked for next time."
    QString said = DisplayName::oneLine(reason).trimmed();
    if (said.endsWith(u'.'))
        said.chop(1);
    if (change == DriveUnlock::KeyringChange::remember)
        m_actions.notify(
            QStringLiteral("The passphrase of %1 was not remembered").arg(shown(driveName)),
            QStringLiteral("The keyring refused it: %1. It will be asked for next time.")
                .arg(said));
    else
        m_actions.notify(
            QStringLiteral("The passphrase of %1 is still in the keyring").arg(shown(driveName)),
            QStringLiteral("The keyring refused to remove it: %1.").arg(said));
}

#include "moc_DriveAnnouncements.cpp"

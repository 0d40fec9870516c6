/*
 * Says mount refusals in words and carries out the way out the user picks. A failure comes in
 * through handle, which looks the error up in DriveRequests, or through policyMountFailed, which
 * is given it; both refine it with here() and pass it to say(). From there the path leads to a
 * read-only mount, or to a check that ends in a normal mount or a second read-only offer. Checks
 * and mounts finish in callbacks, so these hold their own copies of the drive or its name.
 * m_toldUnsupported is the memory between calls and is trimmed as drives leave.
 */
#include "actions/MountRefusals.h"

#include "actions/ActionsLog.h"
#include "disks/DiskManager.h"
#include "disks/RepairService.h"
#include "disks/VolumeTrouble.h"

MountRefusals::MountRefusals(DiskManager& disks, const DriveRequests& requests,
                             RepairService* repairs, Ask ask, Busy busy, Notify notify,
                             QObject* parent)
    : QObject(parent), m_disks(disks), m_requests(requests), m_repairs(repairs),
      m_ask(std::move(ask)), m_busy(std::move(busy)), m_notify(std::move(notify))
{
    connect(&disks, &DiskManager::drivesChanged, this, &MountRefusals::forgetUnplugged);
}

DiskError MountRefusals::here(const DiskError& error) const
{
    // Without a repair service the second argument is false, the same as for a file system the
    // service cannot repair.
    return VolumeTrouble::refusalHere(error, m_repairs && m_repairs->canRepair(error.filesystem));
}

bool MountRefusals::handle(const Drive& drive, bool ask)
{
    const std::optional<DiskError> refused = m_requests.mountError(drive.id);
    const std::optional<DiskError> error = refused ? std::optional(here(*refused)) : std::nullopt;
    // No recorded error, or an error without words of its own, returns false and leaves the
    // failure to the batch's alert. The set of told drives is not consulted here, so a mount the
    // user asks for again is answered again.
    if (!error || !VolumeTrouble::refusalWords(*error, drive.name))
        return false;
    if (ask)
        say(drive, *error);
    return true;
}

void MountRefusals::policyMountFailed(const Drive& drive, const DiskError& refused)
{
    const DiskError error = here(refused);
    if (!VolumeTrouble::refusalWords(error, drive.name))
        return;
    // Only the unsupported kind is held back; other refusals with words are said at each failed
    // policy mount.
    if (error.kind == DiskError::Kind::unsupported && m_toldUnsupported.contains(drive.id))
        return;
    say(drive, error);
}

void MountRefusals::say(const Drive& drive, const DiskError& error)
{
    const bool repairable = error.kind == DiskError::Kind::unclean && m_repairs &&
                            m_repairs->canRepair(error.filesystem);
    // Dereferenced without a test: a caller must first have seen refusalWords return something for
    // this error, as both callers do.
    const VolumeTrouble::Words words = *VolumeTrouble::refusalWords(error, drive.name, repairable);
    // The system's own text stays below the words: it is what a search starts from.
    const QString info =
        error.text.trimmed().isEmpty()
            ? words.body
            : words.body + QStringLiteral("\n\nThe system said: ") + error.text.trimmed();
    if (error.kind == DiskError::Kind::unsupported) {
        // Recorded before the alert opens, so a policy failure arriving while it is on screen
        // already finds the drive marked.
        m_toldUnsupported.insert(drive.id);
        m_ask(words.title, info, {});
        return;
    }
    // Cancel last: a script waiting for the outcome, and a closed window, take it.
    QList<Alerts::Button> buttons{{openReadOnly}, {QStringLiteral("Cancel")}};
    if (repairable)
        buttons.prepend({checkAndRepair});
    const int answer = m_ask(words.title, info, buttons);
    // Read-only is the last button but one in both layouts. With repair there are three buttons:
    // repair 0, read-only 1, Cancel 2, and 3 - 2 = 1. Without it there are two: read-only 0,
    // Cancel 1, and 2 - 2 = 0. That is why index 0 means repair only when repairable is set.
    if (repairable && answer == 0)
        repair(drive);
    else if (answer == buttons.size() - 2)
        mountReadOnly(drive, error);
}

void MountRefusals::mountReadOnly(const Drive& drive, const DiskError& error)
{
    qCInfo(lcActions).noquote() << "Opening" << drive.name << "read-only after:" << error.text;
    // Emitted before the mount is requested, so listeners know of the choice before its outcome
    // arrives.
    Q_EMIT readOnlyChosen(drive.id);
    m_disks.mount(
        drive,
        [this, name = drive.name, error](const Outcome& outcome) {
            if (outcome.isFailed()) {
                m_ask(QStringLiteral("Couldn't open \u201c%1\u201d read-only").arg(name),
                      outcome.message, {});
                return;
            }
            // Tested separately from failure: an outcome that is neither failed nor done is passed
            // over in silence.
            if (outcome.isDone()) {
                const auto words = VolumeTrouble::readOnlyOnRequestWords(error, name);
                m_notify(words.title, words.body);
            }
        },
        DiskManager::Access::readOnly);
}

// Reached only when say() found the file system repairable, which also guarantees that m_repairs
// is not null.
void MountRefusals::repair(const Drive& drive)
{
    // The drive as it is now: mounted meanwhile (by another program), it is left alone.
    const std::optional<Drive> now = m_disks.drive(drive.id);
    if (!now)
        return;
    if (now->isMounted()) {
        m_ask(QStringLiteral("\u201c%1\u201d is mounted").arg(now->name),
              QStringLiteral("A file system is only checked while it is not mounted. Unmount it, "
                             "then mount it again to be offered the check."),
              {});
        return;
    }
    qCInfo(lcActions).noquote() << "Checking" << now->name << "(" << now->bsdName << ")";
    m_busy(*now, checking);
    m_repairs->checkAndRepair(now->bsdName, [this, drive = *now](std::optional<DiskError> error,
                                                                 RepairService::Result result) {
        // Cleared first, ahead of the error and result branches, so the drive does not keep its
        // "checking" label while an alert waits for an answer, and no early return can leave it
        // marked.
        m_busy(drive, std::nullopt);
        if (error) {
            m_ask(QStringLiteral("Couldn't check \u201c%1\u201d").arg(drive.name), error->message(),
                  {});
            return;
        }
        const VolumeTrouble::Words words = VolumeTrouble::repairWords(result, drive.name);
        // A file system that could not be repaired is not mounted normally; read-only is the one
        // mount offered. The other results are announced and go on to mountRepaired.
        if (result == RepairService::Result::notRepaired) {
            const int answer =
                m_ask(words.title, words.body, {{openReadOnly}, {QStringLiteral("Cancel")}});
            if (answer == 0)
                mountReadOnly(drive, {});
            return;
        }
        m_notify(words.title, words.body);
        mountRepaired(drive);
    });
}

void MountRefusals::mountRepaired(const Drive& drive)
{
    // Success is silent because the repair result has just been announced; only a failure needs an
    // alert.
    m_disks.mount(drive, [this, name = drive.name](const Outcome& outcome) {
        if (outcome.isFailed())
            m_ask(QStringLiteral("Couldn't mount \u201c%1\u201d").arg(name), outcome.message, {});
    });
}

void MountRefusals::forgetUnplugged()
{
    // Told once per plug-in: a drive gone from the list is told again when it comes back.
    QSet<QString> present;
    for (const Drive& drive : m_disks.drives())
        present.insert(drive.id);
    // With a and b told, and b and c present, only b stays in the set.
    m_toldUnsupported.intersect(present);
}

#include "moc_MountRefusals.cpp"

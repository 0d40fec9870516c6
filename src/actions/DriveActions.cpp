/*
 * Mounts, unmounts and ejects drives in batches, asks and tells the user along the way, and keeps
 * in `m_inFlight` the label of each drive that has work going on. A batch labels its drives, sends
 * one request per drive to DiskManager, and lets a shared BatchJoin run the closing step once the
 * answers are in. Ejecting builds on unmounting: the unmount result decides which disks may be
 * powered down. Failed unmounts pass through a search for the programs holding them and a force
 * question, and that chain has to reach its continuation on every path, or the failed drives would
 * keep their labels.
 */
#include "actions/DriveActions.h"

#include "actions/DriveNames.h"
#include "disks/AppsUsing.h"
#include "disks/DiskManager.h"
#include "media/MediaSettings.h"
#include "platform/BatchJoin.h"
#include "platform/Notifier.h"
#include "platform/Scheduler.h"
#include "platform/Workspace.h"

#include <QPointer>
#include <QSet>
#include <memory>

using DriveNames::namesOf;
using DriveNames::shown;

namespace
{

// Volumes without a physical disk, such as network shares, add nothing, and two volumes on one
// disk give a single entry. The result may therefore be smaller than the list, or empty.
QSet<QString> disksOf(const QList<Drive>& drives)
{
    QSet<QString> disks;
    for (const Drive& drive : drives)
        if (drive.physicalDisk)
            disks.insert(*drive.physicalDisk);
    return disks;
}

} // namespace

DriveActions::DriveActions(DiskManager& disks, Scheduler& scheduler, Background& background,
                           Alerts& alerts, Notifier& notifier, Workspace& workspace,
                           MediaSettings& media, QObject* parent)
    : QObject(parent), m_disks(disks), m_scheduler(scheduler), m_alerts(alerts),
      m_notifier(notifier), m_workspace(workspace), m_media(media)
{
    // Held as a function so that resolveFailures needs to know neither the tool nor the thread
    // pool. `background` is captured by reference and has to outlive this object's searches.
    m_appsSearch = [this, &background](const QList<UnmountFailure>& failures,
                                       BlockingApps::Done done) {
        // The lookup runs on a pool thread and may still be running when this object is gone, so
        // it captures the workspace pointer and not `this`. The workspace itself must outlive the
        // search.
        const Workspace* workspace = &m_workspace;
        BlockingApps::find(
            background, this,
            [workspace](const QUrl& mountURL) {
                return AppsUsing::appsUsing(mountURL, *workspace);
            },
            failures, std::move(done));
    };
}

// Both hop through the main queue, in order, so the labels of a batch are always set before any
// of its drives can clear them, even when a request completes inside the call.
void DriveActions::begin(const QList<Drive>& drives, const QString& label)
{
    m_scheduler.postFor(this, [this, drives, label] {
        for (const Drive& drive : drives)
            m_inFlight.insert(drive.id, label);
        Q_EMIT inFlightChanged();
    });
}

// For work on a drive that is started outside the batches here: a label marks the drive as in
// flight, no label clears it.
void DriveActions::markBusy(const Drive& drive, const std::optional<QString>& label)
{
    if (label)
        begin({drive}, *label);
    else
        end(drive);
}

// Clearing a drive that has no label does nothing and emits nothing, so a drive may be ended
// twice, as happens after a forced unmount.
void DriveActions::end(const Drive& drive)
{
    m_scheduler.postFor(this, [this, id = drive.id] {
        if (m_inFlight.remove(id) > 0)
            Q_EMIT inFlightChanged();
    });
}

// Returns the index of the chosen button in `buttons`. Callers put the action first and go ahead
// only on 0, so a new button belongs after it. The menu is dismissed first, if a handler is set.
int DriveActions::ask(const QString& title, const QString& info,
                      const QList<Alerts::Button>& buttons)
{
    if (dismissMenu)
        dismissMenu();
    return m_alerts.run(title, info, buttons);
}

void DriveActions::alert(const QString& title, const QString& info)
{
    ask(title, info, {});
}

void DriveActions::confirmEjectAll()
{
    const int answer = ask(QStringLiteral("Eject all external drives?"),
                           QStringLiteral("They'll be unmounted and powered down. You'll need to "
                                          "re-plug them to use them again."),
                           {{QStringLiteral("Eject All"), true}, {QStringLiteral("Cancel")}});
    if (answer == 0)
        ejectBatch(m_disks.drives());
}

void DriveActions::notify(const QString& title, const QString& body)
{
    m_notifier.notify(title, body);
}

// `then` gets only the drives that mounted, and may be empty. It runs after the alert and the
// refusal questions, so a caller continues once the user has answered them.
void DriveActions::mountBatch(const QList<Drive>& drives, DrivesDone then)
{
    if (drives.isEmpty()) {
        if (then)
            then({});
        return;
    }
    begin(drives, mounting);
    // Hides the global Outcome inside this function, which is why the callback below spells its
    // parameter `::Outcome`.
    struct Outcome {
        QList<Drive> mounted;
        QList<std::pair<Drive, QString>> failed;
    };
    auto outcome = std::make_shared<Outcome>();
    auto join = std::make_shared<BatchJoin>(m_scheduler, [this, outcome, then] {
        QStringList lines;
        QList<Drive> refused;
        // With false, `mountRefused` only says whether it has its own way to deal with the drive;
        // the later call with true puts it to the user. Without a handler, each failure becomes a
        // line of the alert.
        for (const auto& [drive, line] : std::as_const(outcome->failed)) {
            if (mountRefused && mountRefused(drive, false))
                refused.append(drive);
            else
                lines.append(line);
        }
        if (!lines.isEmpty())
            alert(QStringLiteral("Some drives didn't mount"), lines.join(u'\n'));
        // Each refusal with a way out of its own is asked about after the others are told.
        for (const Drive& drive : std::as_const(refused))
            mountRefused(drive, true);
        if (then)
            then(outcome->mounted);
    });
    for (const Drive& drive : drives) {
        join->enter();
        m_disks.mount(drive, [this, drive, outcome, join](const ::Outcome& answer) {
            if (answer.isDone())
                outcome->mounted.append(drive);
            else if (answer.isFailed()) // cancelled: the user closed the passphrase window
                outcome->failed.append(
                    {drive, shown(drive.name) + QStringLiteral(": ") + answer.message});
            end(drive);
            // Comes last: it may complete the batch, whose closing step reads what was just
            // recorded in `outcome`.
            join->leave();
        });
    }
    // Matches no enter() above: it gives up the loop's own hold on the join. Without that hold, a
    // first request answered inside the call would close the batch before the second drive had
    // entered.
    join->leave();
}

// `then` gets the drives that came free, by the plain or the forced unmount. With A, B and C,
// where C fails, that is A, B and C if forcing C works, and A and B if the user cancels.
void DriveActions::unmountBatch(const QList<Drive>& drives, DrivesDone then)
{
    if (drives.isEmpty()) {
        if (then)
            then({});
        return;
    }
    begin(drives, unmounting);
    struct Outcome {
        QList<Drive> unmounted;
        QList<UnmountFailure> failures;
    };
    auto outcome = std::make_shared<Outcome>();
    auto join = std::make_shared<BatchJoin>(m_scheduler, [this, outcome, then] {
        if (outcome->failures.isEmpty()) {
            if (then)
                then(outcome->unmounted);
            return;
        }
        // A drive that failed stays in flight through the search for the programs holding it
        // and the force question: the work on it isn't over, and a caller waiting for the
        // engine to fall idle must not take the pause for success.
        resolveFailures(outcome->failures, [this, outcome, then](const QList<Drive>& freed) {
            // Covers the cancelled question, where nothing else has cleared these drives. After a
            // forced unmount the labels are already gone and this changes nothing.
            for (const UnmountFailure& failure : std::as_const(outcome->failures))
                end(failure.drive);
            if (then)
                then(outcome->unmounted + freed);
        });
    });
    for (const Drive& drive : drives) {
        join->enter();
        m_disks.unmount(drive, false, [this, drive, outcome, join](const ::Outcome& answer) {
            if (answer.isFailed()) {
                // The failure that came with the answer is preferred; otherwise one is built from
                // the message, with no programs named.
                outcome->failures.append(
                    answer.unmount.value_or(UnmountFailure{drive, false, answer.message, {}}));
            } else {
                outcome->unmounted.append(drive);
                end(drive);
            }
            join->leave();
        });
    }
    join->leave();
}

void DriveActions::resolveFailures(const QList<UnmountFailure>& failures, DrivesDone then)
{
    m_appsSearch(failures,
                 [this, then](const QList<UnmountFailure>& found) { offerForce(found, then); });
}

// Expects at least one failure, and a `then` that can be called, since it is not checked here or
// in forceUnmount; unmountBatch provides both.
void DriveActions::offerForce(const QList<UnmountFailure>& failures, const DrivesDone& then)
{
    QStringList lines;
    for (const UnmountFailure& failure : failures) {
        // Names of programs tell the user what to close, so they take the place of the message, as
        // in "• Card — in use by Files, Player". The message is used when the search found none.
        const QString reason = failure.blockingApps.isEmpty()
                                   ? failure.message
                                   : QStringLiteral("in use by ") +
                                         shown(failure.blockingApps).join(QStringLiteral(", "));
        lines.append(QStringLiteral("\u2022 ") + shown(failure.drive.name) +
                     QStringLiteral(" \u2014 ") + reason);
    }
    const QString title =
        failures.size() == 1
            ? QStringLiteral("Couldn't unmount ") + shown(failures.first().drive.name)
            : QStringLiteral("Couldn't unmount %1 drives").arg(failures.size());
    const QString info =
        lines.join(u'\n') + QStringLiteral("\n\nForce unmounting can lose unsaved work or corrupt "
                                           "files that are being written.");
    const int answer =
        ask(title, info, {{QStringLiteral("Force Unmount"), true}, {QStringLiteral("Cancel")}});
    if (answer != 0) {
        // Nothing was freed, but the caller still has to hear of it to clear the labels of the
        // failed drives.
        then({});
        return;
    }
    forceUnmount(failures, then);
}

// Failures are only reported this time, with no second offer to force, so the chain ends here.
void DriveActions::forceUnmount(const QList<UnmountFailure>& failures, const DrivesDone& then)
{
    QList<Drive> drives;
    for (const UnmountFailure& failure : failures)
        drives.append(failure.drive);
    begin(drives, unmounting);
    struct Outcome {
        QList<Drive> freed;
        QStringList lines;
    };
    auto outcome = std::make_shared<Outcome>();
    auto join = std::make_shared<BatchJoin>(m_scheduler, [this, outcome, then] {
        if (!outcome->lines.isEmpty())
            alert(QStringLiteral("Force unmount failed"), outcome->lines.join(u'\n'));
        then(outcome->freed);
    });
    for (const Drive& drive : std::as_const(drives)) {
        join->enter();
        m_disks.unmount(drive, true, [this, drive, outcome, join](const ::Outcome& answer) {
            if (answer.isFailed())
                outcome->lines.append(shown(drive.name) + QStringLiteral(": ") + answer.message);
            else
                outcome->freed.append(drive);
            end(drive);
            join->leave();
        });
    }
    join->leave();
}

// Drives that are not mounted skip the unmount step but still count for the power-down. If none is
// mounted, unmountBatch calls back at once with an empty list and the disks are ejected directly.
void DriveActions::ejectBatch(const QList<Drive>& drives)
{
    QList<Drive> mounted;
    QList<Drive> notMounted;
    for (const Drive& drive : drives)
        (drive.isMounted() ? mounted : notMounted).append(drive);
    unmountBatch(mounted, [this, mounted, notMounted](const QList<Drive>& unmounted) {
        ejectDisks(mounted, notMounted, unmounted);
    });
}

void DriveActions::ejectDisks(const QList<Drive>& mounted, const QList<Drive>& notMounted,
                              const QList<Drive>& unmounted)
{
    const QList<Drive> ready = unmounted + notMounted;
    QSet<QString> unmountedIDs;
    for (const Drive& drive : unmounted)
        unmountedIDs.insert(drive.id);
    // Whatever was mounted at the start and is not among the unmounted is still holding its disk.
    // For example, if A and B share a disk and only A unmounts, the disk is in both sets, the
    // difference is empty, and A stays unmounted without an eject.
    QList<Drive> stuck;
    for (const Drive& drive : mounted)
        if (!unmountedIDs.contains(drive.id))
            stuck.append(drive);
    // A disk is never powered down under a volume of the batch that is still mounted.
    const QSet<QString> toEject = disksOf(ready) - disksOf(stuck);
    if (toEject.isEmpty())
        return; // nothing but shares, or every disk held: the unmount step has said all there is

    // Only drives on a disk that really goes are labelled and named in the notices. Each has a
    // physical disk, which the dereference below relies on.
    QList<Drive> ejected;
    for (const Drive& drive : ready)
        if (drive.physicalDisk && toEject.contains(*drive.physicalDisk))
            ejected.append(drive);
    begin(ejected, ejecting);
    QStringList disks(toEject.cbegin(), toEject.cend());
    // A set has no fixed order; sorting makes the request the same for the same disks.
    disks.sort();
    // Asked before: once powered down, a disk is gone from the service.
    QList<Drive> unpluggable, mediaOut;
    for (const Drive& drive : std::as_const(ejected))
        (m_disks.unpluggableAfterEject(*drive.physicalDisk) ? unpluggable : mediaOut).append(drive);
    m_disks.eject(disks, [this, ejected, unpluggable, mediaOut](const Outcome& outcome) {
        for (const Drive& drive : ejected)
            end(drive);
        // One outcome stands for all the disks, so unless it is done, neither notice below is
        // shown for any of them.
        if (!outcome.isDone()) {
            alert(QStringLiteral("Some disks didn't eject"), outcome.message);
            return;
        }
        if (!unpluggable.isEmpty())
            notify(QStringLiteral("Safe to unplug"), namesOf(unpluggable));
        // The drive itself stays powered: only what came out of it may be taken.
        if (!mediaOut.isEmpty())
            notify(QStringLiteral("Safe to take out the medium"), namesOf(mediaOut));
    });
}

void DriveActions::eject(const Drive& drive)
{
    // Siblings count whether mounted or not. They have to join the batch because ejectDisks holds
    // a disk back only for volumes it was given: one left out could lose power while mounted.
    QList<Drive> siblings;
    if (drive.physicalDisk)
        for (const Drive& other : m_disks.drives())
            if (other.physicalDisk == drive.physicalDisk && other.id != drive.id)
                siblings.append(other);
    if (!siblings.isEmpty()) {
        const int answer =
            ask(QStringLiteral("Eject %1?").arg(shown(drive.name)),
                QStringLiteral("It shares a physical disk with %1. Ejecting powers down the "
                               "whole disk, so those will be ejected too.")
                    .arg(namesOf(siblings)),
                {{QStringLiteral("Eject"), true}, {QStringLiteral("Cancel")}});
        if (answer != 0)
            return;
    }
    ejectBatch(QList<Drive>{drive} + siblings);
}

void DriveActions::setAvid(bool active, const Drive& drive)
{
    if (m_workspace.isMediaComposerRunning()) {
        const QString verb = active ? QStringLiteral("Activating") : QStringLiteral("Deactivating");
        const QString button =
            active ? QStringLiteral("Activate Anyway") : QStringLiteral("Deactivate Anyway");
        const int answer =
            ask(QStringLiteral("Avid is running"),
                QStringLiteral("Media Composer is open. %1 %2 now may leave Avid confused "
                               "about that media until it rescans or relaunches.")
                    .arg(verb, shown(drive.name)),
                {{button}, {QStringLiteral("Cancel")}});
        if (answer != 0)
            return;
    }
    // The answer may come after this object is destroyed, hence the guarded pointer. The name is
    // copied for the same reason, and success is not announced.
    m_media.setAvid(
        active, drive,
        [self = QPointer(this), name = drive.name](const std::optional<QString>& error) {
            if (self && error)
                self->alert(QStringLiteral("Couldn't change Avid media on %1").arg(shown(name)),
                            *error);
        });
}

// Works on the drives as listed at the time of the call. No continuation is passed, which is why
// the batches check `then` before using it.
void DriveActions::mountAll()
{
    QList<Drive> unmounted;
    for (const Drive& drive : m_disks.drives())
        if (!drive.isMounted())
            unmounted.append(drive);
    mountBatch(unmounted);
}

void DriveActions::unmountAll()
{
    QList<Drive> mounted;
    for (const Drive& drive : m_disks.drives())
        if (drive.isMounted())
            mounted.append(drive);
    unmountBatch(mounted);
}

void DriveActions::setPassphrasePrompts(bool allowed)
{
    m_disks.driveUnlock().setPromptsAllowed(allowed);
}

void DriveActions::forgetPassphrase(const QString& driveID)
{
    m_disks.driveUnlock().forgetPassphrase(driveID);
}

void DriveActions::readPassphrases()
{
    m_disks.readPassphrases();
}

#include "moc_DriveActions.cpp"

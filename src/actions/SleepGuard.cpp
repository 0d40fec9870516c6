/*
 * Carries one sleep through as a numbered round: the sleep announcement starts the unmounts and a
 * deadline timer, their answers fill the put-away and not-put-away records, and whichever comes
 * first, the last answer or the deadline, lets sleep go on. Waking ends the round, takes the hold
 * for the next sleep, mounts what was recorded and reports the rest. Callbacks carry the round
 * they were started in and compare it with the current one, so an answer or timer from an ended
 * sleep changes nothing.
 */
#include "actions/SleepGuard.h"

#include "actions/ActionsLog.h"
#include "config/ConfigStore.h"
#include "disks/DiskManager.h"
#include "platform/DisplayName.h"
#include "platform/Notifier.h"
#include "platform/Scheduler.h"
#include "platform/SleepService.h"

#include <algorithm>

SleepGuard::SleepGuard(SleepService& sleep, DiskManager& disks, ConfigStore& store,
                       Scheduler& scheduler, Notifier& notifier, QObject* parent)
    : QObject(parent), m_sleep(sleep), m_disks(disks), m_store(store), m_scheduler(scheduler),
      m_notifier(notifier)
{
    connect(&sleep, &SleepService::sleeping, this, &SleepGuard::sleeping);
    connect(&sleep, &SleepService::woke, this, &SleepGuard::woke);
    connect(&disks, &DiskManager::firstListReady, this, &SleepGuard::firstListReady);
}

QList<Drive> SleepGuard::toPutAway(const QList<Drive>& drives, SleepPolicy policy)
{
    QList<Drive> chosen;
    if (policy == SleepPolicy::nothing)
        return chosen;
    // Order is kept. With a mounted local drive A, a mounted share B and an unmounted share C,
    // drivesAndShares gives A and B; a policy that is neither that nor nothing gives B alone.
    for (const Drive& drive : drives)
        if (drive.isMounted() &&
            (drive.kind == Drive::Kind::network || policy == SleepPolicy::drivesAndShares))
            chosen.append(drive);
    return chosen;
}

std::chrono::milliseconds SleepGuard::deadline(std::chrono::milliseconds budget)
{
    // A budget of 5000 ms gives 4500 ms; one of 300 ms would give -200 ms and is raised to 0, so
    // the timer is never asked for a negative delay.
    return std::max(std::chrono::milliseconds(0), budget - margin);
}

std::optional<SleepGuard::Report> SleepGuard::report(const QStringList& notPutAway,
                                                     const QStringList& notBack)
{
    // No value means no notification; the caller tests for it before it notifies.
    if (notPutAway.isEmpty() && notBack.isEmpty())
        return std::nullopt;
    const auto names = [](const QStringList& list) {
        QStringList shown;
        for (const QString& name : list)
            shown.append(DisplayName::oneLine(name));
        return shown.join(QStringLiteral(", "));
    };
    QStringList lines;
    if (!notPutAway.isEmpty())
        lines.append(QStringLiteral("Still mounted during sleep (in use): ") + names(notPutAway));
    if (!notBack.isEmpty())
        lines.append(QStringLiteral("Not mounted again: ") + names(notBack));
    return Report{QStringLiteral("Some volumes need a look after sleep"), lines.join(u'\n')};
}

void SleepGuard::sleeping()
{
    // Incremented before use, so the first round is 1 and 0 stays free to mean that no sleep waits
    // for a list.
    const int round = ++m_round;
    m_holding = true;
    m_putAway.clear();
    m_notPutAway.clear();
    m_pending = 0;
    // Sleep goes on in time even when a volume does not answer: it then sleeps mounted.
    m_scheduler.scheduleFor(this, deadline(m_sleep.budget()), [this, round] {
        // Both tests are needed: the round keeps this timer from cutting short a later sleep, and
        // m_holding keeps it quiet when the unmounts finished in time.
        if (round == m_round && m_holding) {
            qCWarning(lcActions) << m_pending << "unmounts unanswered at the sleep deadline";
            letGo();
        }
    });
    // Right after start the list is still empty while the drives are mounted: what goes is
    // chosen from the first list, as long as the budget allows.
    if (m_disks.hasSession() && !m_disks.hasFirstList()) {
        qCInfo(lcActions) << "Before sleep: waiting for the first drive list";
        // The deadline timer is already running, so a list that never arrives delays sleep no
        // longer than an unmount without answer would.
        m_waitingForList = round;
        return;
    }
    putAwayAll(round);
}

void SleepGuard::firstListReady()
{
    // Clearing it makes the wait a one-time matter. If round 3 waits and the machine wakes first,
    // the current round is 4 and the late list unmounts nothing.
    const int round = std::exchange(m_waitingForList, 0);
    if (round != 0 && round == m_round && m_holding)
        putAwayAll(round);
}

void SleepGuard::putAwayAll(int round)
{
    const QList<Drive> volumes = toPutAway(m_disks.drives(), m_store.config().beforeSleep);
    // The full count is set before the first request: counted up inside the loop, an answer given
    // at once could bring it to zero and let sleep go on with volumes still to ask.
    m_pending = int(volumes.size());
    qCInfo(lcActions) << "Before sleep:" << volumes.size() << "volumes to put away";
    if (volumes.isEmpty()) {
        letGo();
        return;
    }
    for (const Drive& drive : volumes)
        putAway(drive, round, true);
}

void SleepGuard::putAway(const Drive& drive, int round, bool firstTry)
{
    m_disks.unmount(drive, false, [this, round, drive, firstTry](const Outcome& outcome) {
        // After a wake the records belong to another round, and this answer must touch neither
        // them nor the count.
        if (round != m_round)
            return;
        const bool busy = outcome.unmount && outcome.unmount->busy;
        // In use for a moment (a read that was running): asked once more, never forced.
        if (busy && firstTry && m_holding) {
            // Returning without lowering m_pending keeps sleep held for the second try, whose
            // answer counts for this volume. That try passes firstTry as false, so a volume still
            // busy then is recorded as staying mounted.
            m_scheduler.scheduleFor(this, retryPause, [this, round, drive] {
                if (round == m_round && m_holding)
                    putAway(drive, round, false);
            });
            return;
        }
        if (outcome.isFailed()) {
            qCInfo(lcActions).noquote()
                << "Stays mounted during sleep:" << drive.name << "-" << outcome.message;
            m_notPutAway.append(drive.name);
        } else {
            // Recorded even when the deadline has already let sleep go on, as long as the round
            // lasts: the volume did go away and has to be mounted again on waking.
            m_putAway.insert(drive.id);
        }
        // m_holding is tested because the last answer may come after the deadline has already
        // released the hold.
        if (--m_pending == 0 && m_holding)
            letGo();
    });
}

void SleepGuard::letGo()
{
    // Callers get here with m_holding true; clearing it is what stops the timer and late answers
    // from releasing a second time.
    m_holding = false;
    m_sleep.release();
}

void SleepGuard::woke()
{
    // Comes first, so that unmount answers and timers of the ended sleep are stale from here on.
    ++m_round;
    if (m_holding)
        letGo(); // a sleep that ended before it was let go
    // Still unanswered unmounts of the sleep that ended: those volumes are taken as not put away.
    m_pending = 0;
    // Follows any letGo() above, so that a leftover release cannot undo the hold taken for the
    // next sleep.
    m_sleep.hold();
    // Shares come back when their server answers: the network may not be up yet at wake.
    QList<Drive> back;
    for (const QString& id : std::as_const(m_putAway)) {
        // Looked up afresh by id, since the drive may have been unplugged or mounted by someone
        // else during sleep.
        const std::optional<Drive> drive = m_disks.drive(id);
        if (!drive || drive->isMounted())
            continue;
        // Shares stay out of the remaining count, so the notification does not wait for a server
        // and does not list them as not mounted again.
        if (drive->kind == Drive::Kind::network)
            m_disks.mountWhenReachable(*drive);
        else
            back.append(*drive);
    }
    m_putAway.clear();
    const QStringList notPutAway = std::exchange(m_notPutAway, {});
    auto notBack = std::make_shared<QStringList>();
    // Shared with the callbacks, which may answer after this function has returned.
    auto remaining = std::make_shared<int>(int(back.size()));
    const auto finish = [this, notPutAway, notBack] {
        if (const auto said = report(notPutAway, *notBack))
            m_notifier.notify(said->title, said->body);
    };
    // With nothing to mount no callback would ever count down to zero, so volumes that stayed
    // mounted are reported here.
    if (back.isEmpty()) {
        finish();
        return;
    }
    for (const Drive& drive : back) {
        m_disks.mount(drive, [drive, notBack, remaining, finish](const Outcome& outcome) {
            // Anything short of done counts as not back; the last answer, whatever its result,
            // sends the notification.
            if (!outcome.isDone())
                notBack->append(drive.name);
            if (--*remaining == 0)
                finish();
        });
    }
}

#include "moc_SleepGuard.cpp"

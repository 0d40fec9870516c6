/*
 * Sends a mount request and, when it fails for a reason that may pass, keeps the drive in a table
 * under its device name until a timer or a change of that disk sends it again. Control runs in a
 * circle: attempt, answer, waiting entry, retry, attempt, with the count of retries carried along.
 * The circle ends without a signal on success, and with one when no further delay is granted.
 */
#include "disks/PolicyMountRetry.h"

#include "disks/DisksLog.h"
#include "disks/MountRetry.h"

PolicyMountRetry::PolicyMountRetry(DiskService& service, Scheduler& scheduler, Links links,
                                   QObject* parent)
    : QObject(parent), m_service(service), m_scheduler(scheduler), m_links(std::move(links))
{
    connect(&m_service, &DiskService::diskDescriptionChanged, this, &PolicyMountRetry::changed);
    connect(&m_service, &DiskService::diskDisappeared, this, [this](const DiskHandle& disk) {
        // Gone: plugged in again, it is the plug-in policy's anew.
        for (auto it = m_waiting.begin(); it != m_waiting.end();) {
            // The second test also drops entries whose name no longer leads to a disk, whichever
            // disk has just gone.
            if (m_service.bsdName(disk) == it.key() || !m_service.diskForBsdName(it.key())) {
                m_scheduler.cancel(it->timer);
                it = m_waiting.erase(it);
            } else {
                ++it;
            }
        }
    });
}

void PolicyMountRetry::mount(const Drive& drive)
{
    // A new request of the policy starts afresh (a plug-in after the volume was gone).
    if (const auto waiting = m_waiting.constFind(drive.bsdName); waiting != m_waiting.cend()) {
        m_scheduler.cancel(waiting->timer);
        m_waiting.erase(waiting);
    }
    attempt(drive, 0);
}

void PolicyMountRetry::attempt(const Drive& drive, int retriesMade)
{
    // The drive is captured by value: retry() passes a local that may be gone when the answer
    // comes.
    m_links.mount(drive, [this, drive, retriesMade](std::optional<DiskError> error) {
        answered(drive, retriesMade, error);
    });
}

void PolicyMountRetry::answered(const Drive& drive, int retriesMade,
                                const std::optional<DiskError>& error)
{
    if (!error)
        return;
    const auto delay = MountRetry::delayBefore(*error, retriesMade);
    if (!delay) {
        Q_EMIT failed(drive, *error);
        return;
    }
    qCInfo(lcDisks).noquote() << QStringLiteral("The device node of %1 is not there yet: trying "
                                                "again (%2 of %3)")
                                     .arg(drive.bsdName)
                                     .arg(retriesMade + 1)
                                     .arg(MountRetry::maxRetries);
    const QString name = drive.bsdName;
    Waiting& waiting = m_waiting[name];
    // An entry may already be here if two requests for one device overlapped; its old timer must
    // not cut the new delay short.
    m_scheduler.cancel(waiting.timer);
    waiting.drive = drive;
    waiting.error = *error;
    // A first failure arrives with 0 and stores 1; if that retry fails too, the delay is asked for
    // with 1 and 2 is stored.
    waiting.retriesMade = retriesMade + 1;
    waiting.timer = m_scheduler.scheduleFor(this, *delay, [this, name] { retry(name); });
}

void PolicyMountRetry::changed(const DiskHandle& disk)
{
    // The block's next change is often its node made again: no need to wait out the delay.
    const QString name = m_service.bsdName(disk);
    // Several changes may each post a retry before one runs; the first takes the entry and the
    // rest find nothing.
    if (!name.isEmpty() && m_waiting.contains(name))
        m_scheduler.postFor(this, [this, name] { retry(name); });
}

void PolicyMountRetry::retry(const QString& bsdName)
{
    const auto found = m_waiting.constFind(bsdName);
    if (found == m_waiting.cend())
        return;
    // Copied because the erase below destroys the entry, which must go before the new attempt can
    // store its own.
    const Waiting waiting = *found;
    m_scheduler.cancel(waiting.timer);
    m_waiting.erase(found);
    // Only the volume the policy asked for, and only while nobody has mounted it meanwhile.
    const std::optional<DiskHandle> disk = m_service.diskForBsdName(bsdName);
    const std::optional<Drive> current = disk ? m_links.makeDrive(*disk) : std::nullopt;
    // A device name can pass to another volume, so the id decides; a mismatch ends the request
    // without a signal.
    if (!current || current->id != waiting.drive.id)
        return;
    if (current->isMounted())
        return;
    attempt(*current, waiting.retriesMade);
}

#include "moc_PolicyMountRetry.cpp"

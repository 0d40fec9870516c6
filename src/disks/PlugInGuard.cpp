#include "disks/PlugInGuard.h"

#include "config/ConfigStore.h"
#include "disks/DisksLog.h"
#include "disks/MountApproval.h"

PlugInGuard::PlugInGuard(DiskService& service, Scheduler& scheduler, ConfigStore* store,
                         Links links, QObject* parent)
    : QObject(parent), m_service(service), m_scheduler(scheduler), m_store(store),
      m_links(std::move(links))
{
}

MountPolicy PlugInGuard::policy(const QString& driveID) const
{
    return m_store ? m_store->config().policy(driveID) : MountPolicy::mountNormally;
}

void PlugInGuard::presentAtStart(const QList<DiskHandle>& disks)
{
    // Every request goes out at once; a volume whose file system is not known yet (a disk still
    // being probed at login) is decided by the same rule when it is.
    for (const DiskHandle& disk : disks)
        if (!mountPresent(disk))
            m_presentUndecided.insert(m_service.bsdName(disk));
}

bool PlugInGuard::mountPresent(const DiskHandle& disk)
{
    const std::optional<Drive> drive = m_links.makeDrive(disk);
    if (!drive)
        return false;
    const std::optional<DiskDescription> description = m_service.description(disk);
    if (!MountApproval::mountAtStart(drive->isMounted(),
                                     description ? description->autoMount : std::nullopt,
                                     policy(drive->id)))
        return true;
    m_attempted.insert(drive->bsdName);
    qCDebug(lcDisks) << "Mounting" << drive->bsdName << "present at start";
    m_links.mount(*drive);
    return true;
}

void PlugInGuard::appeared(const DiskHandle& disk, bool pluggedIn)
{
    if (pluggedIn)
        m_appearedAt.insert(m_service.bsdName(disk), m_scheduler.now());
    considerAutomaticMount(disk);
}

void PlugInGuard::changed(const DiskHandle& disk)
{
    considerAutomaticMount(disk);
}

void PlugInGuard::disappeared(const QString& name)
{
    m_appearedAt.remove(name);
    m_attempted.remove(name);
    m_heldBack.remove(name);
    m_presentUndecided.remove(name);
}

std::optional<QString> PlugInGuard::approveMount(const DiskHandle& disk)
{
    const std::optional<Drive> drive = m_links.makeDrive(disk);
    if (!drive)
        return std::nullopt;
    if (m_allowOnce.remove(drive->id))
        return std::nullopt;
    if (!MountApproval::policyApplies(m_suppressPolicy, m_appearedAt.value(drive->bsdName),
                                      m_scheduler.now()))
        return std::nullopt;
    // A drive seen for the first time gets its entry. Recording never gives a drive a policy of
    // its own, so the lookup answers the same before or after it; the record (a file write that
    // is synced to disk) is made just after the answer, so that an approved mount is requested
    // without waiting for the disk.
    const MountPolicy drivePolicy = policy(drive->id);
    if (m_store)
        m_scheduler.postFor(
            this, [this, seen = *drive] { m_store->noteSeen(seen.id, seen.name, seen.size); });
    switch (MountApproval::verdict(drivePolicy)) {
    case MountApproval::Verdict::approve:
        return std::nullopt;
    case MountApproval::Verdict::block:
        queue(m_pendingBlocked, *drive);
        return QString::fromLatin1(MountApproval::blockedReason);
    case MountApproval::Verdict::ask:
        queue(m_pendingAsks, *drive);
        return QString::fromLatin1(MountApproval::waitingReason);
    }
    return std::nullopt;
}

void PlugInGuard::considerAutomaticMount(const DiskHandle& disk)
{
    // UDisks2 mounts nothing by itself: the program is the automounter, and a volume that
    // appears after the initial scan is its automatic mount attempt. Desktop automounters may
    // still mount a volume first; a mount the policy holds back is undone.
    const QString name = m_service.bsdName(disk);
    if (m_presentUndecided.contains(name)) {
        if (mountPresent(disk))
            m_presentUndecided.remove(name);
        return;
    }
    if (!m_appearedAt.contains(name))
        return;
    const std::optional<Drive> drive = m_links.makeDrive(disk);
    if (!drive)
        return; // not (yet) a mountable volume: decided when its file system shows up
    const auto undo = [this, disk, name] {
        // One undo at a time: a mount is reported in several changes.
        if (m_undoing.contains(name))
            return;
        m_undoing.insert(name);
        undoMount(disk, name, 0);
    };
    if (!m_attempted.contains(name)) {
        m_attempted.insert(name);
        const std::optional<DiskDescription> description = m_service.description(disk);
        if (MountApproval::keptForRequests(drive->isMounted(),
                                           description ? description->autoMount : std::nullopt))
            return;
        const bool heldBack = approveMount(disk).has_value();
        switch (MountApproval::attempt(drive->isMounted(), heldBack)) {
        case MountApproval::Attempt::holdBackAndUndo:
            m_heldBack.insert(name);
            undo();
            break;
        case MountApproval::Attempt::holdBack:
            m_heldBack.insert(name);
            break;
        case MountApproval::Attempt::mount:
            m_links.mount(*drive);
            break;
        case MountApproval::Attempt::leave:
            break;
        }
        return;
    }
    if (drive->isMounted() && m_heldBack.contains(name)) {
        if (approveMount(disk))
            undo();
        else
            m_heldBack.remove(name);
    }
}

void PlugInGuard::undoMount(const DiskHandle& disk, const QString& name, int attempt)
{
    m_service.unmount(
        disk, DiskService::UnmountMode::normal,
        [this, disk, name, attempt](std::optional<DiskError> error) {
            if (!error) {
                m_undoing.remove(name);
                return;
            }
            // udisksd may not have finished the other mount yet ("not mounted"):
            // try again shortly while the volume still shows as mounted.
            const auto drive = m_links.makeDrive(disk);
            if (attempt < 5 && drive && drive->isMounted() && m_heldBack.contains(name)) {
                m_scheduler.scheduleFor(this, std::chrono::milliseconds(300),
                                        [=, this] { undoMount(disk, name, attempt + 1); });
                return;
            }
            m_undoing.remove(name);
            qCWarning(lcDisks).noquote()
                << QStringLiteral("Could not undo the mount of %1: %2").arg(name, error->message());
        });
}

void PlugInGuard::queue(QList<Drive>& pending, const Drive& drive)
{
    // A volume held back again before the report (another automounter's mount, undone) is
    // reported once: the user is told about volumes, not about attempts.
    const bool known = std::any_of(pending.cbegin(), pending.cend(),
                                   [&drive](const Drive& d) { return d.id == drive.id; });
    if (!known)
        pending.append(drive);
    scheduleFlush();
}

void PlugInGuard::scheduleFlush()
{
    if (m_flushWork)
        m_scheduler.cancel(*m_flushWork);
    m_flushWork = m_scheduler.scheduleFor(this, flushDelay, [this] {
        m_flushWork.reset();
        flush();
    });
}

void PlugInGuard::flush()
{
    const QList<Drive> blocked = std::exchange(m_pendingBlocked, {});
    const QList<Drive> asks = std::exchange(m_pendingAsks, {});
    if (!blocked.isEmpty())
        Q_EMIT notifyBlocked(blocked);
    if (!asks.isEmpty())
        Q_EMIT askToMount(asks);
}

#include "moc_PlugInGuard.cpp"

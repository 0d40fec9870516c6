#include "disks/DriveRequests.h"

#include "disks/DiskError.h"
#include "disks/DriveUnlock.h"
#include "disks/PlugInGuard.h"

DriveRequests::DriveRequests(DiskService& service, PlugInGuard& guard, DriveUnlock& unlock,
                             std::function<void()> answered, QObject* parent)
    : QObject(parent), m_service(service), m_guard(guard), m_unlock(unlock),
      m_answered(std::move(answered))
{
}

void DriveRequests::mount(const Drive& drive, const std::optional<Drive>& current,
                          const DiskHandle& disk, bool readOnly, MountCompletion completion)
{
    QList<MountCompletion>& waiting = m_mountsWaiting[drive.id];
    waiting.append(std::move(completion));
    if (waiting.size() > 1)
        return;
    m_guard.allowOnce(drive.id);
    const auto finish = [this, id = drive.id](std::optional<DiskError> error) {
        m_guard.endAllowance(id);
        if (error)
            m_mountErrors.insert(id, *error);
        else
            m_mountErrors.remove(id);
        const Outcome outcome =
            error ? Outcome::failed(error->message(), error->text) : Outcome::done();
        for (const MountCompletion& completion : m_mountsWaiting.take(id))
            completion(outcome);
        m_answered();
    };
    const auto mountDisk = [this, readOnly](const DiskHandle& disk, DiskService::Completion done) {
        if (readOnly)
            m_service.mountReadOnly(disk, std::move(done));
        else
            m_service.mount(disk, std::move(done));
    };
    // The drive as it is now: the one handed in may be from before someone locked or opened it.
    if (!current || !current->locked) {
        mountDisk(disk, finish);
        return;
    }
    // Clicks, projects and the plug-in policy all wait for the one window of this drive.
    m_unlock.unlock(
        *current, disk, [this, disk, id = drive.id, finish, mountDisk](const Outcome& unlocked) {
            if (unlocked.isDone()) {
                mountDisk(disk, [this, disk, id, finish](std::optional<DiskError> error) {
                    if (!error) {
                        finish(error);
                        return;
                    }
                    // Opened only to be mounted: not left open when that failed.
                    m_service.lock(disk,
                                   [this, id, error, finish](std::optional<DiskError> locked) {
                                       if (!locked)
                                           m_unlock.noteLocked(id);
                                       finish(error);
                                   });
                });
                return;
            }
            m_guard.endAllowance(id);
            for (const MountCompletion& completion : m_mountsWaiting.take(id))
                completion(unlocked);
            m_answered();
        });
}

std::optional<DiskError> DriveRequests::mountError(const QString& driveID) const
{
    const auto found = m_mountErrors.constFind(driveID);
    return found == m_mountErrors.cend() ? std::nullopt : std::optional<DiskError>(*found);
}

void DriveRequests::unmount(const Drive& drive, const DiskHandle& disk, bool force,
                            UnmountCompletion completion)
{
    const std::pair<QString, bool> key{drive.id, force};
    QList<UnmountCompletion>& waiting = m_unmountsWaiting[key];
    waiting.append(std::move(completion));
    if (waiting.size() > 1)
        return;
    const auto mode = force ? DiskService::UnmountMode::force : DiskService::UnmountMode::normal;
    const auto finish = [this, drive, key](std::optional<DiskError> error) {
        const Outcome outcome =
            error ? Outcome::unmountFailed(
                        UnmountFailure{
                            drive, error->kind == DiskError::Kind::busy, error->message(), {}},
                        error->text)
                  : Outcome::done();
        for (const UnmountCompletion& completion : m_unmountsWaiting.take(key))
            completion(outcome);
        m_answered();
    };
    m_service.unmount(disk, mode, [this, drive, disk, finish](std::optional<DiskError> error) {
        // Closed again only when this program opened it: whoever else did may still use it.
        if (error || !m_unlock.unlockedHere(drive.id)) {
            finish(error);
            return;
        }
        m_service.lock(disk, [this, drive, finish](std::optional<DiskError> error) {
            // The unmount was done all the same: it is no failure of the unmount (nothing to
            // force), but the user who expects the drive closed is told.
            if (error)
                Q_EMIT notLocked(drive, error->message());
            else
                m_unlock.noteLocked(drive.id);
            finish(std::nullopt);
        });
    });
}

#include "moc_DriveRequests.cpp"

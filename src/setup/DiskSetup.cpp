/*
 * Lists the disks that may be erased and owns the one setup run that can be active.
 * externalDisks() filters the whole disks it is given and adds the volume names the disk manager
 * knows. run() creates a SetupRun, whose last callback clears m_run, and that pointer alone
 * decides whether a new run may start.
 */
#include "setup/DiskSetup.h"

#include "disks/DiskManager.h"
#include "setup/SetupDisks.h"
#include "setup/SetupRun.h"

#include <QPointer>

DiskSetup::DiskSetup(SetupDisks& disks, DiskManager& manager, ConfigStore& store,
                     MediaSettings& media, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_disks(disks), m_manager(manager), m_store(store), m_media(media),
      m_scheduler(scheduler)
{
}

// Defined here because destroying m_run needs the full SetupRun type, which the header only
// declares.
DiskSetup::~DiskSetup() = default;

void DiskSetup::externalDisks(ListCompletion completion)
{
    m_disks.wholeDisks([self = QPointer(this),
                        completion](const QList<SetupDisks::WholeDisk>& disks) {
        if (!self)
            return;
        QList<PhysicalDisk> result;
        for (const SetupDisks::WholeDisk& disk : disks) {
            // One system use is enough to keep a disk off the list, even an external one.
            if (!disk.external || !disk.systemUses.isEmpty())
                continue;
            PhysicalDisk physical{
                disk.id, disk.model.isEmpty() ? disk.id : disk.model, disk.size, {}, disk.identity};
            for (const Drive& drive : self->m_manager.drives())
                if (drive.physicalDisk == disk.id)
                    physical.volumes.append(drive.name);
            result.append(physical);
        }
        completion(result);
    });
}

void DiskSetup::run(const DriveTemplate& tmpl, const QString& project, const PhysicalDisk& disk,
                    Progress progress, Completion completion)
{
    if (m_run) {
        // The refusal goes out through the scheduler instead of being called from inside run().
        m_scheduler.post([completion] {
            if (completion)
                completion(QStringLiteral("A drive setup is already running."));
        });
        return;
    }
    const QPointer<DiskSetup> self(this);
    m_run = std::make_unique<SetupRun>(
        SetupRun::Services{m_disks, m_manager, m_store, m_media, m_scheduler}, tmpl, project, disk,
        std::move(progress), std::move(completion), [self] {
            if (self)
                self->m_run.reset();
        });
    // m_run is already set at this point, so isRunning() is true for anything start() calls.
    m_run->start();
}

#include "moc_DiskSetup.cpp"

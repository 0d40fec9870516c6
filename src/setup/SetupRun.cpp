/*
 * Carries out one drive setup as a chain of callbacks: start lists the disks, checkDisk compares
 * the chosen one and plans the layout, unmountNext clears it, erase writes the partition table,
 * addVolume makes the partitions one by one, waitForMounts polls, and setUpVolumes fills the
 * volumes and may create the project. Each step starts the next from its completion, and those
 * completions hold a QPointer because the run may be destroyed in between. The plug-in policy
 * stays suspended from start until the end that finish posts, or until the destructor of an
 * unfinished run.
 */
#include "setup/SetupRun.h"

#include "config/ConfigStore.h"
#include "disks/DiskManager.h"
#include "media/MediaSettings.h"
#include "setup/SetupLog.h"

#include <QDir>
#include <QPointer>

namespace
{

const QString warning = QStringLiteral("\u26A0\uFE0E ");

} // namespace

// Only stores its arguments; neither the disk nor the plug-in policy is touched before start().
SetupRun::SetupRun(Services services, DriveTemplate tmpl, QString project, PhysicalDisk disk,
                   DiskSetup::Progress progress, DiskSetup::Completion completion,
                   std::function<void()> ended)
    : m_services(services), m_template(std::move(tmpl)), m_project(std::move(project)),
      m_disk(std::move(disk)), m_progress(std::move(progress)), m_completion(std::move(completion)),
      m_ended(std::move(ended))
{
}

// The scheduled look holds a plain pointer to the run, so it has to be cancelled here. Neither the
// ended callback nor the completion is called from the destructor. After finish(), lifting the
// suspension is left to the closure posted there.
SetupRun::~SetupRun()
{
    if (m_wait)
        m_services.scheduler.cancel(*m_wait);
    // Torn down half-way (the program is quitting): plug-in policies must hold again.
    if (!m_finished)
        m_services.manager.plugInGuard().setSuppressPolicy(false);
}

void SetupRun::log(const QString& line)
{
    if (m_progress)
        m_progress(line);
}

// Every ending after the policy is suspended comes through here, with no message for success; only
// the first call counts. The posted closure carries copies and no pointer to the run, so it still
// does its work if the run is gone by then.
void SetupRun::finish(const std::optional<QString>& message)
{
    if (m_finished)
        return;
    m_finished = true;
    // Erasing a disk is worth a line in the log whatever the sheet shows.
    if (message)
        qCWarning(lcSetup).noquote() << "Setting up" << m_disk.id << "failed:" << *message;
    else
        qCInfo(lcSetup).noquote() << "Set up" << m_disk.id;
    if (m_wait)
        m_services.scheduler.cancel(*m_wait);
    m_wait.reset();
    // After the last log line and on every path: the policy holds again before the caller
    // hears of the end.
    m_services.scheduler.post(
        [manager = &m_services.manager, completion = m_completion, ended = m_ended, message] {
            manager->plugInGuard().setSuppressPolicy(false);
            ended(); // first, so that the completion may start the next run
            if (completion)
                completion(message);
        });
}

void SetupRun::start()
{
    // Ends without finish(), as nothing has been suspended yet. Setting m_finished keeps the
    // destructor away from the plug-in guard too.
    if (m_template.expanded(m_project).isEmpty()) {
        m_finished = true;
        m_services.scheduler.post([completion = m_completion, ended = m_ended] {
            ended();
            if (completion)
                completion(QStringLiteral("Template has no volumes."));
        });
        return;
    }
    // Comes before the first request. From here on each way out must pass finish() or the
    // destructor, or the plug-in policy would stay suspended.
    m_services.manager.plugInGuard().setSuppressPolicy(true);
    m_services.disks.wholeDisks([self = QPointer(this)](const QList<SetupDisks::WholeDisk>& disks) {
        if (self)
            self->checkDisk(disks);
    });
}

// Checks the user's choice against a fresh listing, since the one it was picked from may be old.
// All the refusals, a failed plan included, come before the first unmount, so a refused disk is
// left exactly as it was.
void SetupRun::checkDisk(const QList<SetupDisks::WholeDisk>& disks)
{
    const auto found =
        std::find_if(disks.cbegin(), disks.cend(),
                     [&](const SetupDisks::WholeDisk& d) { return d.id == m_disk.id; });
    if (found == disks.cend()) {
        finish(QStringLiteral("%1 is no longer connected.").arg(m_disk.id));
        return;
    }
    // The kernel gives a name to whatever is plugged in next: the same name is not the same disk.
    if (found->identity != m_disk.identity || found->size != m_disk.size) {
        finish(QStringLiteral("%1 is no longer the disk that was chosen (%2). Choose the disk "
                              "again.")
                   .arg(m_disk.id, m_disk.model));
        return;
    }
    if (!found->external) {
        finish(QStringLiteral("%1 is not an external disk; it can't be erased.").arg(m_disk.id));
        return;
    }
    // Being external is not enough: a system started from a USB disk is on an external drive and
    // still in use.
    if (!found->systemUses.isEmpty()) {
        finish(QStringLiteral("%1 holds this computer's system (%2); it can't be erased.")
                   .arg(m_disk.id, found->systemUses.join(QStringLiteral(", "))));
        return;
    }
    // Planned before anything is unmounted, so a template that cannot be laid out on this disk
    // costs the user nothing.
    auto plan = VolumeLayout::plan(m_template.scheme, m_template.expanded(m_project), m_disk.id,
                                   found->size);
    if (const QString* error = std::get_if<QString>(&plan)) {
        finish(*error);
        return;
    }
    m_layout = std::get<VolumeLayout>(std::move(plan));

    if (multiVolume())
        log(QStringLiteral("Erasing %1 (%2) as %3…")
                .arg(m_disk.id, m_disk.model, m_layout.formatName));
    else
        log(QStringLiteral("Erasing %1 (%2) as %3 \"%4\"…")
                .arg(m_disk.id, m_disk.model, m_layout.formatName,
                     m_layout.partitions.first().volume.name));
    m_toUnmount = found->mountedVolumes;
    unmountNext();
}

// Handles one device per call and is called again by the completion. With two mounted file systems
// the first two calls unmount and the third erases. A failed unmount ends the run while the old
// partition table is still in place.
void SetupRun::unmountNext()
{
    // Writing a new partition table under mounted file systems corrupts them and fails half-way.
    if (m_toUnmount.isEmpty()) {
        erase();
        return;
    }
    m_services.disks.unmount(m_toUnmount.takeFirst(),
                             [self = QPointer(this)](const SetupDisks::Error& error) {
                                 if (!self)
                                     return;
                                 if (error)
                                     self->finish(QStringLiteral("Erase failed:\n") + *error);
                                 else
                                     self->unmountNext();
                             });
}

// Once this succeeds the old contents are given up: a failure in a later step ends the run but
// brings nothing back.
void SetupRun::erase()
{
    m_services.disks.createPartitionTable(
        m_disk.id, [self = QPointer(this)](const SetupDisks::Error& error) {
            if (!self)
                return;
            if (error)
                self->finish(QStringLiteral("Erase failed:\n") + *error);
            else
                self->addVolume(0);
        });
}

// Adds the partition at this index, then calls itself with the next once that one is done, so they
// are made strictly in layout order. With seven partitions, calls 0 to 6 each create one and call
// 7 goes on to the waiting.
void SetupRun::addVolume(qsizetype index)
{
    if (index == m_layout.partitions.size()) {
        if (m_layout.skippedExtraVolumes)
            log(QStringLiteral("Note: %1 templates create one volume; extra volumes were skipped.")
                    .arg(m_layout.formatName));
        log(QStringLiteral("Waiting for volumes to mount…"));
        waitForMounts(1);
        return;
    }
    const VolumeLayout::Partition& partition = m_layout.partitions.at(index);
    if (multiVolume())
        log(QStringLiteral("Adding volume %1…").arg(partition.volume.name));
    if (partition.label != partition.volume.name)
        log(QStringLiteral("Note: %1 labels are short; %2 is labelled %3.")
                .arg(m_layout.formatName, partition.volume.name, partition.label));
    m_services.disks.createVolume(
        m_disk.id, partition,
        [self = QPointer(this), index](const SetupDisks::Error& error, const QString& device) {
            if (!self)
                return;
            const VolumeLayout::Partition& p = self->m_layout.partitions.at(index);
            if (error) {
                self->finish(self->multiVolume()
                                 ? QStringLiteral("Couldn't add %1:\n%2").arg(p.volume.name, *error)
                                 : QStringLiteral("Erase failed:\n") + *error);
                return;
            }
            // The device name is kept because it is how waitForMounts and setUpVolumes recognise
            // the volume later; the label may be shortened.
            self->m_created.append({p, device});
            self->addVolume(index + 1);
        });
}

// Looks are counted from 1 and the first comes at once. With 40 looks 500 ms apart there are 39
// pauses, so the run waits about 19.5 seconds at most before it goes on with whatever is mounted.
void SetupRun::waitForMounts(int attempt)
{
    // This look was started by that timer, so its handle is spent; finish() must not try to cancel
    // it.
    m_wait.reset();
    DiskManager& manager = m_services.manager;
    if (!manager.hasDisk(m_disk.id)) {
        finish(QStringLiteral("%1 was disconnected during setup.").arg(m_disk.id));
        return;
    }
    manager.refresh();
    QHash<QString, Drive> unmounted;
    for (const Drive& drive : manager.drives()) {
        // Only the partitions this run made: a volume of the same name elsewhere is not ours.
        if (drive.physicalDisk != m_disk.id ||
            std::none_of(m_created.cbegin(), m_created.cend(),
                         [&](const Created& c) { return c.device == drive.bsdName; }))
            continue;
        if (drive.isMounted())
            m_mounted.insert(drive.bsdName, drive);
        else
            unmounted.insert(drive.bsdName, drive);
    }
    // m_mounted is kept from look to look, so volumes that mount at different times add up.
    // Running out of looks is not a failure: setUpVolumes skips what is missing.
    if (std::all_of(m_created.cbegin(), m_created.cend(),
                    [&](const Created& c) { return m_mounted.contains(c.device); }) ||
        attempt >= DiskSetup::mountAttempts) {
        setUpVolumes();
        return;
    }
    // The desktop's automounter gets the first look; what is still unmounted after that is
    // mounted by the run itself (allowed whatever the drive's plug-in policy).
    if (attempt > 1) {
        for (const Drive& drive : std::as_const(unmounted)) {
            if (m_mountRequested.contains(drive.bsdName))
                continue;
            // Marks the request as under way, so that a mount slower than the interval is not
            // asked for again at each look.
            m_mountRequested.insert(drive.bsdName);
            manager.mount(drive, [self = QPointer(this), device = drive.bsdName](const Outcome&) {
                // A failed request is tried again at the next look.
                if (self)
                    self->m_mountRequested.remove(device);
            });
        }
    }
    m_wait = m_services.scheduler.schedule(DiskSetup::mountInterval,
                                           [this, attempt] { waitForMounts(attempt + 1); });
}

// Volumes are handled in the order they were created, and a project lists its drives in that
// order. One that did not mount costs only a warning, and the run still ends as a success.
void SetupRun::setUpVolumes()
{
    for (const Created& created : std::as_const(m_created)) {
        const auto drive = m_mounted.constFind(created.device);
        if (drive == m_mounted.cend() || !drive->mountURL) {
            log(warning +
                QStringLiteral("%1 didn't mount; skipped.").arg(created.partition.volume.name));
            continue;
        }
        setUp(created.partition, *drive);
    }
    // With no volume set up there would be nothing to put into the project, so none is made.
    if (m_template.createProject && !m_setUpIDs.isEmpty()) {
        if (m_services.store.origin().isLocked(QStringLiteral("projects")))
            log(warning + QStringLiteral("Project \"%1\" not created: projects are set by your "
                                         "administrator.")
                              .arg(m_project));
        else
            createProject();
    }
    finish(std::nullopt);
}

void SetupRun::createProject()
{
    // Fetched only now: setUp has just stored drive policies, and writing back a copy taken
    // earlier would undo them.
    AppConfig config = m_services.store.config();
    Project project;
    project.name = m_project;
    project.driveIDs = m_setUpIDs;
    config.projects.append(project);
    m_services.store.setConfig(config);
    const qsizetype count = m_setUpIDs.size();
    // One multi-argument arg(): a project named "%2" must not be filled in again.
    log(QStringLiteral("Created project \"%1\" with %2 volume%3.")
            .arg(m_project, QString::number(count), count == 1 ? QString() : QStringLiteral("s")));
}

// The order matters: the folders are made first, then the drive is noted in the store, then its
// policies are saved, and only then does applyOnMount run, with the policies already in the
// configuration.
void SetupRun::setUp(const VolumeLayout::Partition& partition, const Drive& drive)
{
    const DriveTemplate::Volume& volume = partition.volume;
    m_setUpIDs.append(drive.id);
    const QDir root(drive.mountURL->toLocalFile());
    // Folder entries come from a file anyone may have written: nothing outside the new volume.
    for (const QString& entry : volume.folders.value_or(QStringList())) {
        const std::optional<QString> inside = DriveTemplate::folderInsideVolume(entry);
        if (!inside) {
            log(warning + QStringLiteral("Folder \"%1\" is outside %2; not created.")
                              .arg(entry, volume.name));
            continue;
        }
        root.mkpath(*inside); // a failure leaves the folder missing, nothing more
    }
    // mkpath makes the missing parents as well. A volume whose policy is inactive or unset gets no
    // such folder.
    if (volume.avid == AvidPolicy::active)
        root.mkpath(QStringLiteral("Avid MediaFiles/MXF/1"));

    ConfigStore& store = m_services.store;
    store.noteSeen(drive.id, drive.name, drive.size);
    // Reads the configuration anew for each change and stores it only if the drive is among the
    // known ones, which is why noteSeen comes first. A policy the template leaves unset is
    // assigned too, replacing what was stored for that drive.
    const auto policies = [&](const std::function<void(KnownDrive&)>& change) {
        AppConfig config = store.config();
        for (KnownDrive& known : config.knownDrives) {
            if (known.id == drive.id) {
                change(known);
                store.setConfig(config);
                return;
            }
        }
    };
    policies([&](KnownDrive& known) { known.avid = volume.avid; });
    policies([&](KnownDrive& known) { known.spotlight = volume.spotlight; });
    m_services.media.applyOnMount(drive);
    log(QStringLiteral("\u2713 %1").arg(volume.name));
}

#include "moc_SetupRun.cpp"

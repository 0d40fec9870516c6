#include "disks/DiskManager.h"

#include "config/ConfigStore.h"
#include "disks/DisksLog.h"
#include "disks/ShareDrives.h"
#include "disks/VolumeTrouble.h"
#include "platform/BatchJoin.h"
#include "platform/NameOrder.h"

#include <algorithm>

const QStringList DiskManager::hiddenNames = {
    QStringLiteral("EFI"),      QStringLiteral("Recovery"),   QStringLiteral("Preboot"),
    QStringLiteral("VM"),       QStringLiteral("Update"),     QStringLiteral("xART"),
    QStringLiteral("Hardware"), QStringLiteral("iSCPreboot"),
};

DiskManager::DiskManager(DiskService& service, Scheduler& scheduler)
    : DiskManager(service, scheduler, Links{})
{
}

DiskManager::DiskManager(DiskService& service, Scheduler& scheduler, Links links, QObject* parent)
    : QObject(parent), m_service(service), m_scheduler(scheduler), m_store(links.store),
      m_shares(links.shares), m_space(links.space),
      m_policyMounts(service, scheduler,
                     {[this](const DiskHandle& disk) { return makeDrive(disk); },
                      [this](const Drive& drive, const PolicyMountRetry::Done& done) {
                          mount(drive, [this, drive, done](const Outcome& outcome) {
                              if (!outcome.isFailed())
                                  return done(std::nullopt);
                              qCWarning(lcDisks).noquote()
                                  << QStringLiteral("Could not mount %1: %2")
                                         .arg(drive.bsdName, outcome.message);
                              done(m_requests.mountError(drive.id));
                          });
                      }}),
      m_guard(service, scheduler, links.store,
              {[this](const DiskHandle& disk) { return makeDrive(disk); },
               [this](const Drive& drive) { m_policyMounts.mount(drive); }}),
      m_unlock(service, links.keyring, links.prompt),
      m_requests(service, m_guard, m_unlock, [this] { scheduleRefresh(); })
{
    connect(&m_requests, &DriveRequests::notLocked, this, &DiskManager::notLocked);
    connect(&m_unlock, &DriveUnlock::rememberedChanged, this, &DiskManager::passphrasesChanged);
    connect(&m_unlock, &DriveUnlock::keyringRefused, this,
            [this](DriveUnlock::KeyringChange change, const QString& id, const QString& reason) {
                // By the name the user knows now: a container opened for the first time has
                // only its device name until it is open. Forgetting is done from the settings
                // window, for a drive that need not be plugged in.
                const std::optional<Drive> present = drive(id);
                Q_EMIT keyringRefused(change,
                                      present   ? present->name
                                      : m_store ? m_store->knownName(id)
                                                : id,
                                      reason);
            });
    connect(&m_policyMounts, &PolicyMountRetry::failed, this, &DiskManager::policyMountFailed);
    connect(&m_guard, &PlugInGuard::notifyBlocked, this, &DiskManager::notifyBlocked);
    connect(&m_guard, &PlugInGuard::askToMount, this, &DiskManager::askToMount);
}

bool DiskManager::openSession(DiskService::Reporting reporting)
{
    if (m_session)
        return false;
    m_session = m_service.connectToService(reporting);
    return m_session;
}

bool DiskManager::startListOnly()
{
    if (m_session)
        return true;
    m_listOnly = true;
    connect(&m_service, &DiskService::diskAppeared, this, &DiskManager::diskAppeared);
    return openSession(DiskService::Reporting::present);
}

bool DiskManager::start()
{
    if (m_session)
        return true;
    if (!m_subscribed) {
        // Once, whatever happens to the session: a second start after a failure must not
        // report every disk twice.
        m_subscribed = true;
        connect(&m_service, &DiskService::diskAppeared, this, &DiskManager::diskAppeared);
        connect(&m_service, &DiskService::diskDisappeared, this, &DiskManager::diskDisappeared);
        connect(&m_service, &DiskService::diskDescriptionChanged, this,
                &DiskManager::diskDescriptionChanged);
        connect(&m_service, &DiskService::enumerated, this, &DiskManager::serviceEnumerated);
    }
    if (!openSession(DiskService::Reporting::presentAndChanges))
        return false;
    // The upper bound, for a disk service that does not answer its first enumeration. A volume
    // of the first enumeration still being probed by then is handled as any other's change.
    m_scheduler.scheduleFor(this, initialScanWindow, [this] {
        endInitialScan();
        m_guard.endStartWindow();
    });
    if (m_shares) {
        connect(m_shares, &ShareDrives::onChange, this, &DiskManager::scheduleRefresh);
        connect(&m_service, &DiskService::unavailable, this, &DiskManager::startShares);
    }
    if (m_store) {
        m_configuredShares = m_store->config().shares;
        connect(m_store, &ConfigStore::configChanged, this, &DiskManager::sharesMayHaveChanged);
    }
    return true;
}

void DiskManager::sharesMayHaveChanged(const AppConfig& config)
{
    if (config.shares == m_configuredShares)
        return;
    m_configuredShares = config.shares;
    m_scheduler.postFor(this, [this] {
        if (m_shares)
            m_shares->rescan();
        scheduleRefresh();
    });
}

void DiskManager::serviceEnumerated()
{
    mountPresentVolumes();
    endInitialScan();
}

void DiskManager::endInitialScan()
{
    // What the first enumeration reported is present at the start; whatever the service
    // reports after it is plugged in. Waiting out the whole window instead left a disk that
    // arrived in between neither mounted as present nor handled as plugged in.
    if (m_initialScanDone)
        return;
    m_initialScanDone = true;
    qCDebug(lcDisks) << "Initial scan done with" << m_disks.size() << "disks";
    startShares();
    // The first list is the one built after this, whether the disks came before or not.
    scheduleRefresh();
}

void DiskManager::startShares()
{
    // Once the disk service has answered (or the bound has passed): the desktop's share
    // tracking starts with synchronous calls to GVfs's daemons, which at login would hold up
    // the mounts of the drives present.
    if (!m_shares || m_sharesStarted)
        return;
    m_sharesStarted = true;
    m_shares->start();
}

void DiskManager::mountPresentVolumes()
{
    // Nobody may have mounted the volumes present at the program's start (on other systems the
    // system did so before the program ran). Only at this start: after the disk service
    // restarts, a volume the user unmounted must not come back by itself.
    if (m_presentVolumesMounted || m_listOnly)
        return;
    m_presentVolumesMounted = true;
    m_guard.presentAtStart(m_disks.values());
}

void DiskManager::diskAppeared(const DiskHandle& disk)
{
    const QString name = m_service.bsdName(disk);
    if (name.isEmpty())
        return;
    m_disks.insert(name, disk);
    // Disks reported again after the disk service restarted were not plugged in now: no
    // plug-in rules for them, and no automatic mount of a volume the user unmounted.
    if (!m_listOnly)
        m_guard.appeared(disk, m_initialScanDone && !m_service.reportingPresent());
    scheduleRefresh();
}

void DiskManager::diskDisappeared(const DiskHandle& disk)
{
    // The name is looked up in the table: the service may already have forgotten the disk.
    const QString name = m_disks.key(disk, m_service.bsdName(disk));
    m_disks.remove(name);
    m_guard.disappeared(name);
    scheduleRefresh();
}

void DiskManager::diskDescriptionChanged(const DiskHandle& disk)
{
    const QString name = m_service.bsdName(disk);
    if (!name.isEmpty())
        m_disks.insert(name, disk);
    if (!m_listOnly)
        m_guard.changed(disk);
    scheduleRefresh();
}

void DiskManager::scheduleRefresh()
{
    if (m_refreshScheduled || m_listOnly)
        return;
    m_refreshScheduled = true;
    m_scheduler.postFor(this, [this] {
        m_refreshScheduled = false;
        refresh();
    });
}

std::optional<Drive> DiskManager::makeDrive(const DiskHandle& disk) const
{
    const QString bsdName = m_service.bsdName(disk);
    const std::optional<DiskDescription> d = m_service.description(disk);
    if (bsdName.isEmpty() || !d)
        return std::nullopt;
    if (d->volumeMountable != true)
        return std::nullopt;
    if (d->deviceInternal == true)
        return std::nullopt;
    if (d->volumeNetwork == true)
        return std::nullopt;
    if (d->deviceModel && d->deviceModel->contains(QLatin1StringView("Disk Image")))
        return std::nullopt;
    if (d->deviceProtocol && *d->deviceProtocol == QLatin1StringView("Virtual Interface"))
        return std::nullopt;
    if (!d->volumeUUID || d->volumeUUID->isNull())
        return std::nullopt;
    const QString id = d->volumeUUID->toString(QUuid::WithoutBraces).toUpper();
    const bool locked = d->locked.value_or(false);
    // A locked container rarely carries a label: the name it had when it was last open.
    std::optional<QString> known;
    if (locked && !d->volumeName && m_store &&
        std::any_of(m_store->config().knownDrives.cbegin(), m_store->config().knownDrives.cend(),
                    [&](const KnownDrive& drive) { return drive.id == id; }))
        known = m_store->knownName(id);
    const QString name = d->volumeName.value_or(known.value_or(bsdName));
    if (hiddenNames.contains(name))
        return std::nullopt;

    Drive drive;
    drive.id = id;
    drive.bsdName = bsdName;
    drive.physicalDisk = m_service.outermostWholeDisk(disk);
    drive.name = name;
    drive.mountURL = d->volumePath;
    drive.size = d->mediaSize.value_or(0);
    drive.kind = Drive::Kind::local;
    drive.encrypted = d->encryption.has_value();
    drive.locked = locked;
    drive.filesystem = d->filesystemType.value_or(QString());
    drive.readOnly = drive.isMounted() && d->readOnly.value_or(false);
    drive.writeProtected = d->mediumReadOnly.value_or(false);
    drive.health = VolumeTrouble::healthOf(d->smartFailing, d->smartBadSectors);
    return drive;
}

QList<Drive> DiskManager::localDrives() const
{
    QList<Drive> list;
    for (const DiskHandle& disk : m_disks)
        if (auto drive = makeDrive(disk))
            list.append(*drive);
    // The table is a hash: give equal names a fixed order before the stable sort keeps it.
    std::sort(list.begin(), list.end(),
              [](const Drive& a, const Drive& b) { return a.bsdName < b.bsdName; });
    return list;
}

void DiskManager::refreshWithoutSaving()
{
    m_drives = localDrives();
    NameOrder::sort(m_drives, [](const Drive& d) { return d.name; });
    Q_EMIT drivesChanged();
}

void DiskManager::refresh()
{
    QList<Drive> list = localDrives();
    if (m_store) {
        QList<ConfigStore::Sighting> seen;
        for (const Drive& drive : std::as_const(list))
            seen.append({drive.id, drive.name, drive.size});
        m_store->noteSeen(seen);
    }
    // The keyring is read when the first encrypted drive shows up, not at start.
    if (!m_passphrasesRead &&
        std::any_of(list.cbegin(), list.cend(), [](const Drive& drive) { return drive.encrypted; }))
        readPassphrases();
    for (const Drive& drive : std::as_const(m_drives)) {
        if (!drive.encrypted)
            continue;
        const auto now = std::find_if(list.cbegin(), list.cend(),
                                      [&](const Drive& d) { return d.id == drive.id; });
        if (now == list.cend())
            m_unlock.noteGone(drive.id);
        else if (now->locked)
            m_unlock.noteLocked(drive.id);
    }
    if (m_shares)
        list.append(m_shares->drives());
    NameOrder::sort(list, [](const Drive& d) { return d.name; });

    QSet<QString> wasMounted;
    for (const Drive& drive : std::as_const(m_drives))
        if (drive.isMounted())
            wasMounted.insert(drive.id);
    QSet<QString> isMounted;
    for (const Drive& drive : std::as_const(list)) {
        if (!drive.isMounted())
            continue;
        isMounted.insert(drive.id);
        if (!wasMounted.contains(drive.id))
            Q_EMIT driveMounted(drive);
    }
    for (const QString& id : std::as_const(wasMounted))
        if (!isMounted.contains(id))
            Q_EMIT driveUnmounted(id);
    if (m_space) {
        QSet<QUrl> mountedAt;
        for (const Drive& drive : std::as_const(list))
            if (drive.mountURL)
                mountedAt.insert(*drive.mountURL);
        m_space->keepOnly(mountedAt);
    }
    const bool first = m_initialScanDone && !m_firstListReady;
    m_firstListReady = m_firstListReady || m_initialScanDone;
    if (list != m_drives) {
        m_drives = std::move(list);
        Q_EMIT drivesChanged();
    }
    if (first)
        Q_EMIT firstListReady();
}

void DiskManager::readPassphrases()
{
    m_passphrasesRead = true;
    m_unlock.readRemembered();
}

std::optional<Drive> DiskManager::drive(const QString& id) const
{
    for (const Drive& drive : m_drives)
        if (drive.id == id)
            return drive;
    return std::nullopt;
}

template <typename... Args>
std::function<void(Args...)> DiskManager::afterReturn(std::function<void(Args...)> completion)
{
    // The shares answer some requests inside the call (an address without a host);
    // callers are promised an answer only after the call has returned.
    auto returned = std::make_shared<bool>(false);
    m_scheduler.post([returned] { *returned = true; });
    return [this, returned, completion = std::move(completion)](Args... args) {
        if (*returned)
            completion(args...);
        else
            m_scheduler.post([completion, args...] { completion(args...); });
    };
}

void DiskManager::mountWhenReachable(const Drive& share)
{
    if (share.kind == Drive::Kind::network && m_shares && m_shares->hasShare(share.id))
        m_shares->mountWhenReachable(share.id);
}

void DiskManager::mount(const Drive& drive, MountCompletion completion, Access access)
{
    if (drive.kind == Drive::Kind::network) {
        if (m_shares && m_shares->hasShare(drive.id)) {
            // The shares still answer in their own shape: mounted, failed with the words for
            // the user, or neither (the user closed the password window).
            m_shares->mount(drive.id, afterReturn(ShareDrives::MountCompletion(
                                          [completion = std::move(completion)](
                                              bool success, const std::optional<QString>& message) {
                                              if (success)
                                                  completion(Outcome::done());
                                              else if (message)
                                                  completion(Outcome::failed(*message));
                                              else
                                                  completion(Outcome::cancelled());
                                          })));
            return;
        }
        m_scheduler.post(
            [completion] { completion(Outcome::failed(QStringLiteral("Share not found"))); });
        return;
    }
    const auto disk = m_disks.constFind(drive.bsdName);
    if (disk == m_disks.cend()) {
        m_scheduler.post(
            [completion] { completion(Outcome::failed(QStringLiteral("Drive not connected"))); });
        return;
    }
    m_requests.mount(drive, makeDrive(*disk), *disk, access == Access::readOnly,
                     std::move(completion));
}

void DiskManager::unmount(const Drive& drive, bool force, UnmountCompletion completion)
{
    if (drive.kind == Drive::Kind::network) {
        const bool share = m_shares && m_shares->hasShare(drive.id);
        if (share && force) {
            UnmountFailure failure{drive,
                                   true,
                                   QStringLiteral("Network shares can't be force-unmounted. Quit "
                                                  "the app using it first."),
                                   {}};
            m_scheduler.post(
                [completion, failure] { completion(Outcome::unmountFailed(failure)); });
        } else if (share) {
            m_shares->unmount(drive.id, afterReturn(ShareDrives::UnmountCompletion(
                                            [completion = std::move(completion)](
                                                const std::optional<UnmountFailure>& failure) {
                                                completion(failure
                                                               ? Outcome::unmountFailed(*failure)
                                                               : Outcome::done());
                                            })));
        } else {
            m_scheduler.post([completion] { completion(Outcome::done()); });
        }
        return;
    }
    const auto disk = m_disks.constFind(drive.bsdName);
    if (disk == m_disks.cend()) {
        // A drive that is gone counts as unmounted, but not when the service that would have
        // unmounted it is gone itself: its volumes are still mounted as far as anyone knows.
        const Outcome outcome =
            m_service.isRunning()
                ? Outcome::done()
                : Outcome::unmountFailed({drive, false, QString::fromLatin1(serviceGone), {}});
        m_scheduler.post([completion, outcome] { completion(outcome); });
        return;
    }
    m_requests.unmount(drive, *disk, force, std::move(completion));
}

void DiskManager::eject(const QStringList& physicalDisks, EjectCompletion completion)
{
    Q_EMIT ejecting(physicalDisks);
    if (!m_session) {
        m_scheduler.post(
            [completion] { completion(Outcome::failed(QStringLiteral("No disk session"))); });
        return;
    }
    QStringList names = physicalDisks;
    names.removeDuplicates();
    // Shared by the requests of this call (the lines for the user, and what the service said);
    // the last answer completes the call.
    struct Failures {
        QStringList lines;
        QStringList raw;
    };
    auto errors = std::make_shared<Failures>();
    auto join =
        std::make_shared<BatchJoin>(m_scheduler, [errors, completion = std::move(completion)] {
            completion(errors->lines.isEmpty()
                           ? Outcome::done()
                           : Outcome::failed(errors->lines.join(u'\n'), errors->raw.join(u'\n')));
        });
    for (const QString& name : std::as_const(names)) {
        join->enter();
        const auto disk = m_service.diskForBsdName(name);
        if (!disk) {
            errors->lines.append(name + QStringLiteral(": not found"));
            join->leave();
            continue;
        }
        m_service.eject(*disk, [join, errors, name](std::optional<DiskError> error) {
            if (error) {
                errors->lines.append(name + QStringLiteral(": ") + error->message());
                if (!error->text.isEmpty())
                    errors->raw.append(name + QStringLiteral(": ") + error->text);
            }
            join->leave();
        });
    }
    join->leave();
}

bool DiskManager::unpluggableAfterEject(const QString& physicalDisk) const
{
    const auto disk = m_service.diskForBsdName(physicalDisk);
    return !disk || DetachStep::safeToUnplug(m_service.detachStep(*disk));
}

#include "moc_DiskManager.cpp"

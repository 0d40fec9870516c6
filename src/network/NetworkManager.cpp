/*
 * Matches configured shares to mounted volumes and carries out mount and unmount requests. A
 * rescan rebuilds the map from drive id to mount point, and the drive list and unmounting rely on
 * that map rather than asking the service again. A mount goes from address parsing to the probe,
 * then to the service, and ends with a rescan before the caller is told. Completions may arrive
 * after this object is gone, so they hold a guarded pointer to it and still report to the caller.
 */
#include "network/NetworkManager.h"

#include "network/MountStatus.h"
#include "network/ShareAddress.h"

#include <QPointer>
#include <cerrno>
#include <chrono>

namespace
{

using namespace std::chrono_literals;

// Mounts made or removed behind our back (another program, a server gone) show up within this.
constexpr auto rescanInterval = 10s;
// How long an absent server may keep the user waiting before the mount is given up.
constexpr double probeTimeoutSeconds = 3.0;

Drive makeDrive(const NetworkShare& share, std::optional<QUrl> mountURL)
{
    Drive drive;
    drive.id = share.driveID();
    drive.name = share.name;
    drive.mountURL = std::move(mountURL);
    drive.size = 0;
    drive.kind = Drive::Kind::network;
    return drive;
}

} // namespace

NetworkManager::NetworkManager(Scheduler& scheduler, ShareList shares,
                               std::unique_ptr<ShareService> service, Probe probe, QObject* parent)
    : ShareDrives(parent), m_scheduler(scheduler), m_shares(std::move(shares)),
      m_service(std::move(service)), m_probe(std::move(probe))
{
}

NetworkManager::~NetworkManager()
{
    // The scheduled callback captures `this`, so it must not outlive the object.
    if (m_timer)
        m_scheduler.cancel(*m_timer);
}

void NetworkManager::start()
{
    connect(m_service.get(), &ShareService::volumesChanged, this, &NetworkManager::rescan);
    m_started = true;
    rescan();
}

void NetworkManager::scheduleRescan()
{
    // The next run is scheduled before rescanning so that `m_timer` holds the live token. If the
    // shares have all been removed, the rescan then cancels that token; in the reverse order a new
    // timer would start after the check.
    m_timer = m_scheduler.schedule(rescanInterval, [this] {
        scheduleRescan();
        rescan();
    });
}

void NetworkManager::keepRescanning()
{
    // Checked at every rescan, so the timer follows changes to the configuration without a
    // separate notification. Before start() has run, a rescan leaves no timer behind.
    const bool wanted = m_started && !m_shares().isEmpty();
    if (wanted && !m_timer) {
        scheduleRescan();
    } else if (!wanted && m_timer) {
        m_scheduler.cancel(*m_timer);
        m_timer.reset();
    }
}

void NetworkManager::rescan()
{
    keepRescanning();
    struct Place {
        QString driveID;
        QString host;
        QString path;
    };
    QList<Place> places;
    for (const NetworkShare& share : m_shares()) {
        const std::optional<QUrl> url = ShareAddress::parsed(share.url);
        places.append({share.driveID(), ShareAddress::host(url), ShareAddress::path(url)});
    }

    QMap<QString, QUrl> result;
    for (const RemoteVolume& volume : m_service->volumes()) {
        // A volume whose locality is unknown counts as local and is skipped.
        if (volume.isLocal.value_or(true) || !volume.source)
            continue;
        const QString host = ShareAddress::host(volume.source);
        const QString path = ShareAddress::path(volume.source);
        for (const Place& place : places) {
            if (place.host == host && place.path == path)
                result.insert(place.driveID, volume.mountPoint);
        }
    }
    // Stopping here keeps the periodic rescan from signalling listeners when nothing has changed.
    if (result == m_mounted)
        return;
    m_mounted = result;
    Q_EMIT onChange();
}

QList<Drive> NetworkManager::drives() const
{
    QList<Drive> drives;
    for (const NetworkShare& share : m_shares()) {
        const auto found = m_mounted.constFind(share.driveID());
        drives.append(makeDrive(share, found == m_mounted.cend() ? std::nullopt
                                                                 : std::optional<QUrl>(*found)));
    }
    return drives;
}

std::optional<NetworkShare> NetworkManager::share(const QString& driveID) const
{
    for (const NetworkShare& share : m_shares()) {
        if (share.driveID() == driveID)
            return share;
    }
    return std::nullopt;
}

void NetworkManager::mount(const NetworkShare& share, MountCompletion completion)
{
    const std::optional<QUrl> url = ShareAddress::parsed(share.url);
    if (!url || url->host().isEmpty()) {
        completion(false, QStringLiteral("Invalid address: %1").arg(share.url));
        return;
    }
    // QUrl lower-cases the host; the message shows it as the user typed it, "NAS" rather than
    // "nas".
    const QString host = ShareAddress::typedHost(share.url, *url);
    m_probe(
        url->host(), ShareAddress::probePort(*url), probeTimeoutSeconds,
        [self = QPointer(this), share, url = *url, host,
         completion = std::move(completion)](bool reachable) {
            if (!reachable) {
                completion(false, QStringLiteral("%1 isn't reachable. Is the NAS on and on this "
                                                 "network?")
                                      .arg(host));
                return;
            }
            if (!self) {
                completion(false, MountStatus::describe(ECANCELED));
                return;
            }
            // Rescanning before completing lets the caller see the new mount in drives() and
            // mounted() at once.
            self->m_service->mount(url, share, [self, completion](std::optional<QString> failure) {
                if (self)
                    self->rescan();
                completion(!failure, failure);
            });
        });
}

void NetworkManager::unmount(const NetworkShare& share, UnmountCompletion completion)
{
    const auto found = m_mounted.constFind(share.driveID());
    // Judged by the last rescan, not by a fresh listing: a share absent from the map completes as
    // unmounted without calling the service.
    if (found == m_mounted.cend()) {
        completion(std::nullopt);
        return;
    }
    // Built now because the rescan below may drop the map entry, while a failure report still
    // needs the drive with its mount point.
    const Drive drive = makeDrive(share, *found);
    m_service->unmount(*found, [self = QPointer(this), drive, completion = std::move(completion)](
                                   std::optional<ShareService::UnmountError> error) {
        if (self)
            self->rescan();
        if (!error) {
            completion(std::nullopt);
            return;
        }
        UnmountFailure failure;
        failure.drive = drive;
        failure.message = error->message;
        // The service's own flag is not the only sign of a busy volume; a message containing "in
        // use", in any letter case, counts as well.
        failure.busy = error->busy || error->message.toLower().contains(QLatin1String("in use"));
        completion(failure);
    });
}

void NetworkManager::mount(const QString& driveID, MountCompletion completion)
{
    if (const auto found = share(driveID))
        mount(*found, std::move(completion));
    else
        completion(false, QStringLiteral("Share not found"));
}

void NetworkManager::unmount(const QString& driveID, UnmountCompletion completion)
{
    // A share no longer configured is not ours to unmount: nothing is left to do.
    if (const auto found = share(driveID))
        unmount(*found, std::move(completion));
    else
        completion(std::nullopt);
}

#include "moc_NetworkManager.cpp"

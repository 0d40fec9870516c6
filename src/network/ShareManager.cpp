#include "network/ShareManager.h"

#include "network/MountAttempt.h"
#include "network/MountStatus.h"
#include "network/NetworkLog.h"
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

// The key under which a server's last answer is kept.
QString serverOf(const QUrl& url)
{
    return url.host() + u':' + QString::number(ShareAddress::probePort(url));
}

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

ShareManager::ShareManager(Scheduler& scheduler, ShareList shares,
                           std::unique_ptr<ShareService> service, Probe probe, QObject* parent)
    : ShareDrives(parent), m_scheduler(scheduler), m_shares(std::move(shares)),
      m_service(std::move(service)), m_probe(std::move(probe))
{
}

ShareManager::~ShareManager()
{
    if (m_timer)
        m_scheduler.cancel(*m_timer);
}

void ShareManager::start()
{
    connect(m_service.get(), &ShareService::volumesChanged, this, &ShareManager::rescan);
    m_started = true;
    rescan();
}

void ShareManager::scheduleRescan()
{
    m_timer = m_scheduler.scheduleFor(this, rescanInterval, [this] {
        scheduleRescan();
        rescan();
        checkLost();
    });
}

void ShareManager::keepRescanning()
{
    const bool wanted = m_started && !m_shares().isEmpty();
    if (wanted && !m_timer) {
        scheduleRescan();
    } else if (!wanted && m_timer) {
        m_scheduler.cancel(*m_timer);
        m_timer.reset();
    }
}

void ShareManager::rescan()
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
        if (volume.isLocal.value_or(true) || !volume.source)
            continue;
        const QString host = ShareAddress::host(volume.source);
        const QString path = ShareAddress::path(volume.source);
        for (const Place& place : places) {
            if (place.host == host && place.path == path)
                result.insert(place.driveID, volume.mountPoint);
        }
    }
    const bool changed = result != m_mounted;
    m_mounted = result;
    noteLost();
    if (changed)
        Q_EMIT onChange();
}

void ShareManager::noteLost()
{
    const QDateTime now = m_scheduler.now();
    for (auto it = m_ours.begin(); it != m_ours.end();) {
        const std::optional<NetworkShare> configured = share(it.key());
        if (!configured) {
            it = m_ours.erase(it);
        } else if (m_mounted.contains(it.key())) {
            it.value() = true;
            ++it;
        } else if (!it.value()) {
            ++it; // not announced yet
        } else {
            m_lost.insert(it.key(), {now, now, 0, false});
            // The server's last answer is stale now: the next mount asks it again.
            if (const std::optional<QUrl> url = ShareAddress::parsed(configured->url))
                m_answered.remove(serverOf(*url));
            qCInfo(lcNetwork).noquote()
                << "Share" << configured->name
                << "went away; it is mounted again when its server answers.";
            it = m_ours.erase(it);
        }
    }
    for (auto it = m_lost.begin(); it != m_lost.end();) {
        if (!share(it.key())) {
            it = m_lost.erase(it);
        } else if (m_mounted.contains(it.key()) && !it->remounting) {
            // Mounted again by somebody else meanwhile: ours to look after as before.
            m_ours.insert(it.key(), true);
            it = m_lost.erase(it);
        } else {
            ++it;
        }
    }
}

void ShareManager::checkLost()
{
    const QDateTime now = m_scheduler.now();
    QStringList due;
    for (auto it = m_lost.begin(); it != m_lost.end();) {
        if (it->since.addSecs(std::chrono::seconds(giveUpAfter).count()) <= now) {
            qCInfo(lcNetwork) << "Stopped looking for a share gone since" << it->since;
            it = m_lost.erase(it);
            continue;
        }
        if (!it->checking && it->nextCheck <= now)
            due.append(it.key());
        ++it;
    }
    // A probe may answer inside its call: the list is walked before any answer changes it.
    for (const QString& id : due) {
        const std::optional<NetworkShare> configured = share(id);
        const std::optional<QUrl> url =
            configured ? ShareAddress::parsed(configured->url) : std::nullopt;
        if (!url || url->host().isEmpty()) {
            m_lost.remove(id);
            continue;
        }
        m_lost[id].checking = true;
        m_probe(url->host(), ShareAddress::probePort(*url), probeTimeoutSeconds,
                [self = QPointer(this), id](bool reachable) {
                    if (self)
                        self->checked(id, reachable);
                });
    }
}

void ShareManager::checked(const QString& driveID, bool reachable)
{
    const auto found = m_lost.find(driveID);
    const std::optional<NetworkShare> configured = share(driveID);
    const std::optional<QUrl> url =
        configured ? ShareAddress::parsed(configured->url) : std::nullopt;
    if (found == m_lost.end() || !url)
        return; // unmounted on purpose, mounted by hand or removed meanwhile
    if (!reachable) {
        retryLater(*found);
        return;
    }
    m_answered.insert(serverOf(*url), m_scheduler.now());
    found->remounting = true;
    remount(*configured, *url);
}

void ShareManager::retryLater(Lost& lost)
{
    lost.checking = false;
    lost.remounting = false;
    ++lost.failedChecks;
    // At every rescan at first, then less often: a server off for the night is not worth a
    // probe every ten seconds.
    lost.nextCheck = lost.failedChecks < frequentChecks
                         ? m_scheduler.now()
                         : m_scheduler.now().addSecs(patientInterval.count());
}

void ShareManager::remount(const NetworkShare& share, const QUrl& url)
{
    const QString id = share.driveID();
    const auto done = [self = QPointer(this), id,
                       name = share.name](ShareService::QuietOutcome outcome) {
        if (self)
            self->remounted(id, name, outcome);
    };
    m_service->mountQuietly(url, share, done);
}

void ShareManager::remounted(const QString& driveID, const QString& name,
                             ShareService::QuietOutcome outcome)
{
    const auto found = m_lost.find(driveID);
    // Unmounted or turned off while it was being mounted again: the user's word stands.
    const bool wanted = found != m_lost.end();
    switch (outcome) {
    case ShareService::QuietOutcome::mounted:
        if (wanted) {
            m_lost.erase(found);
            m_ours.insert(driveID, false);
            rescan();
            Q_EMIT shareReturned(name, true);
            return;
        }
        if (m_ours.contains(driveID)) {
            rescan(); // mounted by hand meanwhile: nothing to undo
            return;
        }
        rescan();
        if (const auto mountPoint = m_mounted.constFind(driveID); mountPoint != m_mounted.cend())
            m_service->unmount(*mountPoint, [self = QPointer(this)](auto) {
                if (self)
                    self->rescan();
            });
        return;
    case ShareService::QuietOutcome::needsPassword:
        // Only the user can give it: said once, and the share is left to them.
        if (wanted) {
            m_lost.erase(found);
            Q_EMIT shareReturned(name, false);
        }
        return;
    case ShareService::QuietOutcome::failed:
        if (wanted)
            retryLater(*found);
        return;
    }
}

bool ShareManager::answeredRecently(const QString& server) const
{
    const auto found = m_answered.constFind(server);
    return found != m_answered.cend() &&
           found->secsTo(m_scheduler.now()) < std::chrono::seconds(answerReuse).count();
}

QList<Drive> ShareManager::drives() const
{
    QList<Drive> drives;
    for (const NetworkShare& share : m_shares()) {
        const auto found = m_mounted.constFind(share.driveID());
        drives.append(makeDrive(share, found == m_mounted.cend() ? std::nullopt
                                                                 : std::optional<QUrl>(*found)));
    }
    return drives;
}

std::optional<NetworkShare> ShareManager::share(const QString& driveID) const
{
    for (const NetworkShare& share : m_shares()) {
        if (share.driveID() == driveID)
            return share;
    }
    return std::nullopt;
}

void ShareManager::mount(const NetworkShare& share, MountCompletion completion)
{
    const std::optional<QUrl> url = ShareAddress::parsed(share.url);
    if (!url || url->host().isEmpty()) {
        completion(false, QStringLiteral("Invalid address: %1").arg(share.url));
        return;
    }
    auto attempt = std::make_shared<MountAttempt>(
        std::move(completion),
        QStringLiteral("%1 isn't reachable. Is the NAS on and on this network?")
            .arg(ShareAddress::typedHost(share.url, *url)));
    // A server that answered a moment ago (the mount just before, the check of a share that came
    // back) is not waited for, and not asked again beside the mount: a connection of its own
    // would only slow the server down while it sets up the mount's. The probe runs when the
    // mount fails, to tell what the failure means, or when the mount has not answered within
    // `probeGrace`, so that a server that died since still ends the wait at the probe's limit.
    // Otherwise the mount waits for the server's answer.
    if (answeredRecently(serverOf(*url))) {
        startMount(share, *url, attempt, true);
        m_scheduler.scheduleFor(this, probeGrace, [this, url = *url, attempt] {
            if (!attempt->mountHasAnswered())
                probeFor(url, attempt, std::nullopt);
        });
    } else {
        probeFor(*url, attempt, share);
    }
}

void ShareManager::probeFor(const QUrl& url, const std::shared_ptr<MountAttempt>& attempt,
                            std::optional<NetworkShare> thenMount)
{
    if (!attempt->startProbe())
        return;
    m_probe(
        url.host(), ShareAddress::probePort(url), probeTimeoutSeconds,
        [self = QPointer(this), url, attempt, thenMount = std::move(thenMount)](bool reachable) {
            if (!self && thenMount) {
                // Gone before its mount was asked for: there is nobody left to ask.
                attempt->abandon(MountStatus::describe(ECANCELED));
                return;
            }
            if (self && reachable) {
                self->m_answered.insert(serverOf(url), self->m_scheduler.now());
                if (thenMount)
                    self->startMount(*thenMount, url, attempt, false);
            }
            attempt->probeAnswered(reachable);
        });
}

void ShareManager::startMount(const NetworkShare& share, const QUrl& url,
                              const std::shared_ptr<MountAttempt>& attempt, bool probeOnFailure)
{
    m_service->mount(url, share,
                     [self = QPointer(this), id = share.driveID(), url, attempt,
                      probeOnFailure](std::optional<QString> failure) {
                         if (self) {
                             if (failure) {
                                 self->m_answered.remove(serverOf(url));
                             } else {
                                 self->m_answered.insert(serverOf(url), self->m_scheduler.now());
                                 self->m_ours.insert(id, false);
                                 self->m_lost.remove(id);
                             }
                             self->rescan();
                         }
                         const bool failed = failure.has_value();
                         attempt->mountAnswered(std::move(failure));
                         if (failed && probeOnFailure && self)
                             self->probeFor(url, attempt, std::nullopt);
                     });
}

void ShareManager::unmount(const NetworkShare& share, UnmountCompletion completion)
{
    // Unmounted on purpose (or its project turned off): never brought back by itself.
    m_ours.remove(share.driveID());
    m_lost.remove(share.driveID());
    const auto found = m_mounted.constFind(share.driveID());
    if (found == m_mounted.cend()) {
        completion(std::nullopt);
        return;
    }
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
        failure.busy = error->busy || error->message.toLower().contains(QLatin1String("in use"));
        completion(failure);
    });
}

void ShareManager::mount(const QString& driveID, MountCompletion completion)
{
    if (const auto found = share(driveID))
        mount(*found, std::move(completion));
    else
        completion(false, QStringLiteral("Share not found"));
}

void ShareManager::unmount(const QString& driveID, UnmountCompletion completion)
{
    // A share no longer configured is not ours to unmount: nothing is left to do.
    if (const auto found = share(driveID))
        unmount(*found, std::move(completion));
    else
        completion(std::nullopt);
}

void ShareManager::mountWhenReachable(const QString& driveID)
{
    if (!share(driveID) || m_mounted.contains(driveID) || m_lost.contains(driveID))
        return;
    const QDateTime now = m_scheduler.now();
    m_lost.insert(driveID, {now, now, 0, false});
    checkLost();
}

#include "moc_ShareManager.cpp"

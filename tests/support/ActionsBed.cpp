/*
 * Builds an engine around scripted services, so that a test decides when each outside event
 * happens. The helpers that add, unplug or answer something change the fakes and then run the
 * virtual scheduler's pending work, so the engine has reacted by the time they return. Disk
 * requests, share unmounts and probes wait in lists until the test answers them, which lets it
 * look at the state in between.
 */
#include "ActionsBed.h"

// Members declared after the engine, such as probes and apps, do not exist yet while it is being
// constructed. The callbacks that use them may therefore run only from the body on, where start()
// is called.
ActionsBed::ActionsBed(bool realAppsSearch, const QStringList& studioConfigFolders,
                       const QString& stateFolder)
    : engine({scheduler,
              background,
              service,
              makeShareService(),
              [this](const QString& host, quint16 port, double timeout,
                     ShareManager::ProbeCompletion done) {
                  probes.append({host, port, timeout, std::move(done)});
              },
              capturing,
              notifier,
              workspace,
              dir.path(),
              nullptr,
              [this](const QUrl& url) -> std::optional<VolumeSpace::Space> {
                  QMutexLocker lock(&spaceLock);
                  const auto found = spaces.constFind(url);
                  // A URL that no test has set gives no reading, rather than zero bytes.
                  return found == spaces.cend() ? std::nullopt : std::optional(*found);
              },
              {},
              nullptr,
              studioConfigFolders,
              stateFolder,
              nullptr,
              nullptr,
              &repairs})
{
    engine.start();
    if (realAppsSearch)
        return;
    actions.setAppsSearch([this](const QList<UnmountFailure>& failures, BlockingApps::Done done) {
        searches.append(failures);
        // The failures are copied into the closure, since the caller's list may be gone when it
        // runs. `apps` is read only then, so a test can still fill it after the search was asked
        // for.
        scheduler.post([this, failures, done] {
            QList<UnmountFailure> found = failures;
            for (UnmountFailure& failure : found)
                if (failure.drive.mountURL)
                    failure.blockingApps = apps.value(failure.drive.id);
            done(found);
        });
    });
}

void ActionsBed::setSpace(const QUrl& mountURL, VolumeSpace::Space space)
{
    QMutexLocker lock(&spaceLock);
    spaces.insert(mountURL, space);
}

// The raw pointer survives because shareService is declared before the engine, so its nullptr
// initializer has already run. Declared after the engine, it would be reset to null.
std::unique_ptr<ShareService> ActionsBed::makeShareService()
{
    auto service = std::make_unique<ScriptedShares>();
    shareService = service.get();
    return service;
}

Drive ActionsBed::add(const QString& bsdName, const QString& name, const QString& uuid,
                      const QString& wholeDisk, bool mounted)
{
    if (!service.diskForBsdName(wholeDisk))
        service.add(wholeDisk, FakeDiskService::volume(wholeDisk, {}, {}));
    FakeDiskService::Disk disk = FakeDiskService::volume(bsdName, name, uuid, wholeDisk);
    if (mounted)
        disk.description->volumePath = QUrl::fromLocalFile(QStringLiteral("/media/test/") + name);
    service.add(bsdName, disk);
    settle();
    // The lookup uses upper case: a volume added as ab-12 is looked up as AB-12. The drive must be
    // published by now, as the result is dereferenced.
    return *disks.drive(uuid.toUpper());
}

Drive ActionsBed::addShare(const QString& name, bool mounted)
{
    NetworkShare share;
    share.name = name;
    share.url = QStringLiteral("smb://nas/") + name.toLower();
    AppConfig config = store.config();
    config.shares.append(share);
    store.setConfig(config);
    if (mounted)
        shareService->mountedVolumes.append(
            {QUrl::fromLocalFile(QStringLiteral("/run/user/1000/gvfs/smb-share:server=nas,share=") +
                                 name.toLower()),
             false, QUrl(share.url)});
    network.rescan();
    // A share joins the drive list when the configuration names it; here the bed says so.
    disks.refresh();
    settle();
    for (const Drive& drive : network.drives())
        if (drive.id == share.driveID())
            return drive;
    return {};
}

void ActionsBed::unplug(const QString& wholeDisk)
{
    const QList<Drive> drives = disks.drives();
    for (const Drive& drive : drives)
        if (drive.physicalDisk == wholeDisk)
            service.remove(drive.bsdName);
    service.remove(wholeDisk);
    settle();
}

std::optional<FakeDiskService::Request> ActionsBed::request(const QString& bsdName) const
{
    for (const FakeDiskService::Request& request : service.pending)
        if (request.disk == bsdName)
            return request;
    return std::nullopt;
}

void ActionsBed::answer(const QString& bsdName, std::optional<DiskError> error)
{
    for (int i = 0; i < service.pending.size(); ++i) {
        if (service.pending[i].disk == bsdName) {
            // The loop is left straight after the answer, as answering may change the list being
            // walked.
            service.answer(i, error);
            settle();
            return;
        }
    }
    qFatal("no pending request for %s", qPrintable(bsdName));
}

void ActionsBed::answerShare(std::optional<ShareService::UnmountError> error)
{
    Q_ASSERT(!shareService->unmounts.isEmpty());
    // Taken off the list before done() runs, so an unmount requested from there cannot be mistaken
    // for this one. On success the volume also leaves the mounted list first; on an error it
    // stays.
    const ScriptedShares::Unmount unmount = shareService->unmounts.takeFirst();
    if (!error)
        shareService->mountedVolumes.removeIf(
            [&](const RemoteVolume& v) { return v.mountPoint == unmount.mountPoint; });
    unmount.done(error);
    settle();
}

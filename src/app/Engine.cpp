/*
 * Builds the program's working objects from the adaptors it is given and wires them together by
 * signals and callbacks. Changes in settings, drives, free space, running actions and Avid media
 * flow into the state feed, which calls back for a snapshot gathered from the same objects. Drive
 * events also go to the announcements, the refusal handling and the trouble notices. Disk setup,
 * the sleep guard and the volumes folder exist only when their adaptors are supplied, so code that
 * uses them has to allow for their absence.
 */
#include "app/Engine.h"

#include "network/ShareService.h"

// Some adaptors are moved into the members here, among them the shares, the probe, the space
// reader and the windows; the body may read only those that were not moved. The lambdas fetch the
// configuration or snapshot when called, so a changed setting takes effect without rebuilding
// anything.
Engine::Engine(Adaptors adaptors)
    : scheduler(adaptors.scheduler), background(adaptors.background),
      store(adaptors.configFolder, adaptors.studioConfigFolders, scheduler),
      network(
          scheduler, [this] { return store.config().shares; }, std::move(adaptors.shares),
          std::move(adaptors.probe)),
      space(background, scheduler, std::move(adaptors.spaceReader)),
      disks(adaptors.disks, scheduler,
            {&store, &network, &space, adaptors.keyring, adaptors.passphrasePrompt}),
      media(store, background), actions(disks, scheduler, background, adaptors.alerts,
                                        adaptors.notifier, adaptors.workspace, media),
      projects(actions, disks, store, scheduler, adaptors.workspace, media),
      announcements(actions, disks, disks.driveUnlock()),
      refusals(
          disks, disks.driveRequests(), adaptors.repairs,
          [this](const QString& title, const QString& info, const QList<Alerts::Button>& buttons) {
              // Refusals ask, mark drives busy and notify through the drive actions, so their
              // questions and busy labels take the same path as those of the actions themselves.
              return actions.ask(title, info, buttons);
          },
          [this](const Drive& drive, const std::optional<QString>& label) {
              actions.markBusy(drive, label);
          },
          [this](const QString& title, const QString& body) { actions.notify(title, body); }),
      notices(disks, adaptors.disks, space, adaptors.notifier,
              [this] { return store.config().warnLowSpace; }),
      state([this] { return snapshot(); }),
      commands(actions, projects, adaptors.workspace, state, std::move(adaptors.windows))
{
    if (adaptors.setupDisks)
        setup = std::make_unique<DiskSetup>(*adaptors.setupDisks, disks, store, media, scheduler);
    if (adaptors.sleep)
        sleepGuard = std::make_unique<SleepGuard>(*adaptors.sleep, disks, store, scheduler,
                                                  adaptors.notifier);
    // Called ahead of the connections below: Qt runs directly connected slots in the order they
    // were connected, so on a drive change the folder is fed before the notices and the state feed
    // hear of it.
    if (!adaptors.stateFolder.isEmpty())
        startVolumesFolder(adaptors.notifier, adaptors.stateFolder);

    QObject::connect(&disks, &DiskManager::driveMounted, &media, &MediaSettings::applyOnMount);
    QObject::connect(&disks, &DiskManager::driveUnmounted, &media, &MediaSettings::forget);
    QObject::connect(&disks, &DiskManager::notifyBlocked, &announcements,
                     &DriveAnnouncements::notifyBlocked);
    QObject::connect(&disks, &DiskManager::askToMount, &announcements,
                     &DriveAnnouncements::askToMount);
    QObject::connect(&disks, &DiskManager::notLocked, &announcements,
                     &DriveAnnouncements::notLocked);
    QObject::connect(&disks, &DiskManager::keyringRefused, &announcements,
                     &DriveAnnouncements::keyringRefused);
    // A callback instead of a signal because the drive actions need the answer: the returned value
    // comes straight from the refusal handling.
    actions.mountRefused = [this](const Drive& drive, bool ask) {
        return refusals.handle(drive, ask);
    };
    QObject::connect(&disks, &DiskManager::policyMountFailed, &refusals,
                     &MountRefusals::policyMountFailed);
    // Marks the drive as already told, so that the drive change that shows it mounted read-only
    // does not raise a second notification about the user's own choice.
    QObject::connect(&refusals, &MountRefusals::readOnlyChosen, &notices,
                     &TroubleNotices::readOnlyChosen);
    QObject::connect(&disks, &DiskManager::drivesChanged, &notices, &TroubleNotices::drivesChanged);
    // The notices must know which disks are being ejected before those vanish from the list;
    // otherwise the next drive change would report a mounted drive as pulled out.
    QObject::connect(&disks, &DiskManager::ejecting, &notices, &TroubleNotices::ejecting);
    QObject::connect(&space, &VolumeSpace::changed, &notices, &TroubleNotices::spaceChanged);
    QObject::connect(&network, &ShareManager::shareReturned, &announcements,
                     &DriveAnnouncements::shareReturned);

    QObject::connect(&store, &ConfigStore::configChanged, &state, &StateFeed::configChanged);
    QObject::connect(&disks, &DiskManager::drivesChanged, &state, &StateFeed::drivesChanged);
    // The snapshot includes which passphrases are remembered, so a change there has to refresh it
    // even though no drive changed.
    QObject::connect(&disks, &DiskManager::passphrasesChanged, &state, &StateFeed::drivesChanged);
    QObject::connect(&actions, &DriveActions::inFlightChanged, &state, &StateFeed::inFlightChanged);
    QObject::connect(&space, &VolumeSpace::changed, &state, &StateFeed::spaceChanged);
    QObject::connect(&media, &MediaSettings::avidStatesChanged, &state,
                     &StateFeed::avidStatesChanged);
}

void Engine::startVolumesFolder(Notifier& notifier, const QString& stateFolder)
{
    volumes = std::make_unique<VolumesFolder>(background, notifier, stateFolder);
    // The raw pointer is captured by the feed, while the folder is also the context of the
    // connections and the timer below; Qt drops the connections when the folder is destroyed, so
    // they cannot call into a deleted one.
    VolumesFolder* const folder = volumes.get();
    // Only once the first enumeration is in: links left by an earlier run for drives not yet
    // reported would be removed and made again a moment later. The bound covers a machine
    // whose list never changes after the scan.
    const auto feed = [this, folder] {
        // A change that arrives before the scan is done is skipped, not queued. Nothing is lost,
        // because each later call passes the whole current configuration and drive list.
        if (disks.initialScanDone())
            folder->update(store.config(), disks.drives());
    };
    QObject::connect(&disks, &DiskManager::drivesChanged, folder, feed);
    QObject::connect(&store, &ConfigStore::configChanged, folder, feed);
    // Runs half a second after the scan window, so that the scan can be counted as done by then
    // and this call is not skipped as well.
    scheduler.scheduleFor(folder, DiskManager::initialScanWindow + std::chrono::milliseconds(500),
                          feed);
    // Stable paths are part of the snapshot, so a change of the links is passed on as if the
    // drives had changed.
    QObject::connect(folder, &VolumesFolder::changed, &state, &StateFeed::drivesChanged);
}

EngineSnapshot Engine::snapshot() const
{
    VolumeSpace* const readings = m_readings;
    const MediaSettings* const avid = &media;
    const ConfigStore* const names = &store;
    // The values are fixed in the order the snapshot's fields expect. The lambdas are lookups into
    // live objects, answered when they are called, so the snapshot must not be used after the
    // engine is gone.
    return {store.config(),
            disks.drives(),
            actions.inFlight(),
            [readings](const QUrl& url) { return readings->space(url); },
            [avid](const Drive& drive) { return avid->avidState(drive); },
            [names](const QString& id) { return names->knownName(id); },
            [readings](const QUrl& url) { return readings->responding(url); },
            [folder = volumes.get()](const QString& id) {
                // Without a state folder there is no volumes folder, and each id then answers with
                // no stable path. The pointer is taken when the snapshot is made.
                return folder ? folder->stablePath(id) : std::nullopt;
            },
            disks.driveUnlock().remembered()};
}

// The body of a destructor runs before the members are destroyed, so work that ends during this
// wait still finds them alive. The wait is bounded, so a stuck job cannot block the exit here for
// good.
Engine::~Engine()
{
    // Work still running in the background may hand back to these objects: let it end first.
    background.waitForDone(2000);
}

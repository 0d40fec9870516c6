#pragma once

#include "actions/DriveActions.h"
#include "actions/DriveAnnouncements.h"
#include "actions/MountRefusals.h"
#include "actions/ProjectSwitch.h"
#include "actions/SleepGuard.h"
#include "actions/TroubleNotices.h"
#include "commands/CommandDispatcher.h"
#include "config/ConfigStore.h"
#include "disks/DiskManager.h"
#include "disks/VolumeSpace.h"
#include "media/MediaSettings.h"
#include "network/ShareManager.h"
#include "platform/Background.h"
#include "setup/DiskSetup.h"
#include "state/StateFeed.h"
#include "volumes/VolumesFolder.h"

#include <memory>

class Alerts;
class DiskService;
class Notifier;
class PassphraseKeyring;
class PassphrasePrompt;
class RepairService;
class SetupDisks;
class ShareService;
class SleepService;
class Workspace;

// The composition root: builds every long-lived object of the program once, each with its
// collaborators, and wires what one publishes to what another does about it. The application,
// the test beds and the benchmarks all build from here, each with its own adaptors.
class Engine
{
public:
    // The services of the platform (or their stand-ins), and the time and thread seams they
    // share with the engine. Each must outlive the engine; the share service is handed over.
    struct Adaptors {
        Scheduler& scheduler;
        Background& background;
        DiskService& disks;
        std::unique_ptr<ShareService> shares;
        ShareManager::Probe probe;
        Alerts& alerts;
        Notifier& notifier;
        Workspace& workspace;
        QString configFolder = ConfigStore::defaultFolder();
        SetupDisks* setupDisks = nullptr; // drive setup is offered only with one
        VolumeSpace::Reader spaceReader = &VolumeSpace::read;
        CommandDispatcher::Windows windows = {}; // the desktop application's windows, if any
        SleepService* sleep = nullptr;           // drives are put away before sleep only with one
        QStringList studioConfigFolders = {};    // the studio's settings, most important first
        // Where the program keeps its state between runs; the Volumes folder is kept only with
        // one (the test beds that leave it empty never touch a home folder).
        QString stateFolder = {};
        // Encrypted drives: passphrases remembered in the keyring, and asked for in a window.
        PassphraseKeyring* keyring = nullptr;
        PassphrasePrompt* passphrasePrompt = nullptr;
        // File systems not closed properly are offered a check and repair only with one.
        RepairService* repairs = nullptr;
    };

    explicit Engine(Adaptors adaptors);
    ~Engine();

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Starts disk tracking (and with it the shares); false when the disk service cannot be
    // reached. May be called again.
    bool start() { return disks.start(); }

    Scheduler& scheduler;
    Background& background;
    ConfigStore store;
    ShareManager network;
    VolumeSpace space;
    DiskManager disks;
    MediaSettings media;
    DriveActions actions;
    ProjectSwitch projects;
    DriveAnnouncements announcements;
    // Drives in trouble: refused mounts said with their way out, and the notices about drives
    // pulled out, read-only, failing or nearly full.
    MountRefusals refusals;
    TroubleNotices notices;
    std::unique_ptr<DiskSetup> setup;
    std::unique_ptr<SleepGuard> sleepGuard;
    std::unique_ptr<VolumesFolder> volumes;
    // What the views read, and the one way their commands (and URLs' and shortcuts') come in.
    StateFeed state;
    CommandDispatcher commands;

    // The state every view is drawn from, now.
    EngineSnapshot snapshot() const;

private:
    // The free-space readings as the snapshot's views use them: a look at old figures asks for
    // fresh ones.
    VolumeSpace* const m_readings = &space;

    void startVolumesFolder(Notifier& notifier, const QString& stateFolder);
};

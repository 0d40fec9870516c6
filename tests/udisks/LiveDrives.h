#pragma once

#include "FakeAlerts.h"
#include "FakeNotifier.h"
#include "FakeWorkspace.h"
#include "actions/DriveActions.h"
#include "config/ConfigStore.h"
#include "disks/DiskManager.h"
#include "disks/UDisks2Service.h"
#include "media/MediaSettings.h"
#include "platform/SystemScheduler.h"

#include <QTemporaryDir>
#include <QTest>

// Disk tracking and drive actions wired as the application wires them, over the real UDisks2 of
// the test bed, with a configuration of their own, scripted alerts and recorded notifications.
struct LiveDrives {
    QTemporaryDir config;
    SystemScheduler scheduler;
    ConfigStore store{config.path(), scheduler};
    UDisks2Service service;
    DiskManager manager{service, scheduler};
    MediaSettings media{store};
    FakeAlerts alerts;
    FakeNotifier notifier;
    FakeWorkspace workspace;
    DriveActions actions{manager, store, scheduler, alerts, notifier, workspace, media};

    LiveDrives() { manager.setMediaSettings(&media); }

    std::optional<Drive> named(const QString& name) const
    {
        for (const Drive& drive : manager.drives())
            if (drive.name == name)
                return drive;
        return std::nullopt;
    }

    bool mounted(const QString& name) const
    {
        const std::optional<Drive> drive = named(name);
        return drive && drive->isMounted();
    }

    // Starts tracking as the application does and waits until the initial scan is over: from
    // then on, new volumes are plug-ins.
    bool startPastInitialScan()
    {
        if (!manager.start(store))
            return false;
        QTest::qWait(int(DiskManager::initialScanWindow.count()) + 200);
        return manager.initialScanDone();
    }

    void setDefaultPolicy(MountPolicy policy)
    {
        AppConfig next = store.config();
        next.defaultPolicy = policy;
        store.setConfig(next);
    }
};

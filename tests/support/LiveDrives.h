#pragma once

#include "FakeAlerts.h"
#include "FakeNotifier.h"
#include "FakeWorkspace.h"
#include "ScriptedShares.h"
#include "app/Engine.h"
#include "disks/UDisks2Service.h"
#include "platform/SystemScheduler.h"

#include <QTemporaryDir>
#include <QTest>

// The engine as the application builds it, over the real UDisks2 of the test bed, with a
// configuration of its own, no shares, scripted alerts and recorded notifications.
struct LiveDrives {
    QTemporaryDir config;
    SystemScheduler scheduler;
    UDisks2Service service;
    FakeAlerts alerts;
    FakeNotifier notifier;
    FakeWorkspace workspace;
    Background background{scheduler};
    Engine engine{
        {scheduler, background, service, std::make_unique<ScriptedShares>(),
         [](const QString&, quint16, double, ShareManager::ProbeCompletion done) { done(false); },
         alerts, notifier, workspace, config.path()}};
    ConfigStore& store = engine.store;
    DiskManager& manager = engine.disks;
    MediaSettings& media = engine.media;
    DriveActions& actions = engine.actions;
    ProjectSwitch& projects = engine.projects;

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

    // Starts tracking as the application does and waits until the initial scan is over (the
    // disk service's first enumeration has answered and its drive list is built): from then on,
    // new volumes are plug-ins.
    bool startPastInitialScan()
    {
        if (!engine.start())
            return false;
        return QTest::qWaitFor([this] { return manager.hasFirstList(); },
                               int(DiskManager::initialScanWindow.count()) + 2000);
    }

    void setDefaultPolicy(MountPolicy policy)
    {
        AppConfig next = store.config();
        next.defaultPolicy = policy;
        store.setConfig(next);
    }
};

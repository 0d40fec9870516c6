#pragma once

#include "FakeAlerts.h"
#include "FakeNotifier.h"
#include "FakeWorkspace.h"
#include "ScriptedShares.h"
#include "app/CapturingAlerts.h"
#include "app/Engine.h"
#include "disks/UDisks2Repairs.h"
#include "disks/UDisks2Service.h"
#include "platform/SystemScheduler.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The engine as the application builds it over the guest's udisksd (inside the real-kernel bed),
// with a home of its own: configuration, state and a Volumes folder there, scripted alerts and
// recorded notifications. An encrypted-drive test gives it a keyring and a passphrase window.
struct VmLive {
    QTemporaryDir home;
    SystemScheduler scheduler;
    UDisks2Service service;
    FakeAlerts alerts;
    // What the engine raises: shown (recorded in `alerts`), or collected for a waiting script.
    CapturingAlerts capturing{alerts};
    FakeNotifier notifier;
    FakeWorkspace workspace;
    Background background{scheduler};
    // Check and repair through udisksd, as the application offers it.
    UDisks2Repairs repairs{service};
    Engine engine;

    explicit VmLive(PassphraseKeyring* keyring = nullptr, PassphrasePrompt* prompt = nullptr)
        : engine({scheduler,
                  background,
                  service,
                  std::make_unique<ScriptedShares>(),
                  [](const QString&, quint16, double, ShareManager::ProbeCompletion done) {
                      done(false);
                  },
                  capturing,
                  notifier,
                  workspace,
                  home.filePath("config"),
                  nullptr,
                  &VolumeSpace::read,
                  {},
                  nullptr,
                  {},
                  home.filePath("xdg-state/Berthline"),
                  keyring,
                  prompt,
                  &repairs})
    {
        AppConfig config = engine.store.config();
        config.volumesFolder = volumesFolder();
        engine.store.setConfig(config);
    }

    std::optional<Drive> named(const QString& name) const
    {
        for (const Drive& drive : engine.disks.drives())
            if (drive.name == name)
                return drive;
        return std::nullopt;
    }
    bool mounted(const QString& name) const
    {
        const std::optional<Drive> drive = named(name);
        return drive && drive->isMounted();
    }
    QList<Drive> onDisk(const QString& disk) const
    {
        QList<Drive> drives;
        for (const Drive& drive : engine.disks.drives())
            if (drive.physicalDisk == disk)
                drives.append(drive);
        return drives;
    }

    void setDefaultPolicy(MountPolicy policy)
    {
        AppConfig next = engine.store.config();
        next.defaultPolicy = policy;
        engine.store.setConfig(next);
    }

    // Starts tracking as the application does, past the initial scan: from then on, new volumes
    // are plug-ins.
    bool startPastInitialScan()
    {
        if (!engine.start())
            return false;
        return QTest::qWaitFor([this] { return engine.disks.initialScanDone(); },
                               int(DiskManager::initialScanWindow.count()) + 5000);
    }

    QString volumesFolder() const { return home.filePath("Volumes"); }
    // Where the Volumes folder's link NAME points; empty when there is none.
    QString linkTarget(const QString& name) const
    {
        return QFileInfo(QDir(volumesFolder()).filePath(name)).symLinkTarget();
    }

    // `berthline --list` with this home's state, as a script reads it: the six fields of each
    // line, by volume name (see ListMode).
    QHash<QString, QStringList> listed(const QStringList& extra = {}) const
    {
        QProcess list;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_STATE_HOME", home.filePath("xdg-state"));
        env.insert("XDG_CONFIG_HOME", home.filePath("xdg-config"));
        list.setProcessEnvironment(env);
        list.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        list.start(QStringLiteral(BERTHLINE_BINARY), QStringList{"--list"} + extra);
        QHash<QString, QStringList> byName;
        if (!list.waitForFinished(60'000) || list.exitCode() != 0)
            return byName;
        for (const QString& line : QString::fromUtf8(list.readAllStandardOutput()).split(u'\n')) {
            const QStringList fields = line.split(u'\t');
            if (fields.size() == 6)
                byName.insert(fields.first(), fields);
        }
        return byName;
    }
};

#pragma once

#include "config/Enums.h"
#include "config/HotKeyCombo.h"
#include "config/KnownDrive.h"
#include "config/NetworkShare.h"
#include "config/Project.h"

#include <QList>
#include <optional>

// Everything the user configures. A plain value: the store compares whole configurations to
// decide whether to write.
struct AppConfig {
    MountPolicy defaultPolicy = MountPolicy::mountNormally;
    bool showFreeSpace = true;
    // A notification when a mounted volume's free space falls below the threshold
    // (VolumeTrouble::lowSpaceThreshold).
    bool warnLowSpace = true;
    MenuLayout menuLayout = MenuLayout::flat;
    SleepPolicy beforeSleep = SleepPolicy::drivesAndShares;
    QList<Project> projects;
    QList<KnownDrive> knownDrives;
    QList<NetworkShare> shares;
    std::optional<HotKeyCombo> mountAllHotKey;
    std::optional<HotKeyCombo> unmountAllHotKey;
    std::optional<HotKeyCombo> ejectAllHotKey;
    std::optional<HotKeyCombo> showWindowHotKey;
    // The folder of stable links to mounted drives and shares; empty: ~/Volumes.
    bool volumesFolderOn = true;
    QString volumesFolder;

    // The drive's own plug-in policy when it has one, else the default policy.
    MountPolicy policy(const QString& driveID) const;

    friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

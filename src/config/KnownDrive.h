#pragma once

#include "config/Enums.h"

#include <QDateTime>
#include <QString>
#include <optional>

// A drive seen at least once, with the user's policies for it.
struct KnownDrive {
    QString id;
    QString name;
    qint64 size = 0;
    QDateTime lastSeen;                // UTC, whole seconds
    std::optional<MountPolicy> policy; // none: the default policy applies
    std::optional<AvidPolicy> avid;
    std::optional<SpotlightPolicy> spotlight;

    friend bool operator==(const KnownDrive&, const KnownDrive&) = default;
};

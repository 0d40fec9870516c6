#pragma once

#include "config/Enums.h"

#include <QString>
#include <optional>

// One remembered drive as the drives list of the settings window draws it.
struct DriveRow {
    QString id;
    QString name; // one line of visible text
    QString subtitle;
    bool present = false; // connected now
    bool mounted = false;
    bool passphraseRemembered = false; // its passphrase is in the keyring
    std::optional<MountPolicy> policy; // none: the default policy applies
    AvidPolicy avid = AvidPolicy::leave;
    SpotlightPolicy indexing = SpotlightPolicy::leave;

    friend bool operator==(const DriveRow&, const DriveRow&) = default;
};

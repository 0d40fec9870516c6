/*
 * Finds a drive's policy by its id; the first entry with that id decides.
 */
#include "config/AppConfig.h"

MountPolicy AppConfig::policy(const QString& driveID) const
{
    for (const KnownDrive& drive : knownDrives) {
        if (drive.id == driveID)
            return drive.policy.value_or(defaultPolicy);
    }
    return defaultPolicy;
}

/*
 * Changes remembered drives by taking a copy of the whole configuration from the engine's store,
 * editing the copy and handing it back in a single setConfig. The three policy setters share one
 * helper for this. The Avid and indexing setters then run the mount-time media step on the drives
 * that are mounted, and do so only after the new policy is stored.
 */
#include "settings/DriveEdits.h"

#include "app/Engine.h"

namespace
{

// Stores the configuration with `change` made to each remembered drive among `ids`.
template <typename Change>
void changeDrives(Engine& engine, const QSet<QString>& ids, Change change)
{
    AppConfig config = engine.store.config();
    for (KnownDrive& drive : config.knownDrives)
        if (ids.contains(drive.id))
            change(drive);
    engine.store.setConfig(config);
}

// The policies act on a mounted drive now, not only at its next mount.
void applyToMounted(Engine& engine, const QSet<QString>& ids)
{
    for (const QString& id : ids)
        if (const std::optional<Drive> drive = engine.disks.drive(id); drive && drive->isMounted())
            engine.media.applyOnMount(*drive);
}

} // namespace

namespace DriveEdits
{

void setPolicy(Engine& engine, const QSet<QString>& ids, std::optional<MountPolicy> policy)
{
    changeDrives(engine, ids, [policy](KnownDrive& drive) { drive.policy = policy; });
}

void setAvid(Engine& engine, const QSet<QString>& ids, AvidPolicy policy)
{
    changeDrives(engine, ids, [policy](KnownDrive& drive) {
        // Leave is stored as an empty optional, which the drives list reads back as leave.
        drive.avid = policy == AvidPolicy::leave ? std::nullopt : std::optional(policy);
    });
    applyToMounted(engine, ids);
}

void setIndexing(Engine& engine, const QSet<QString>& ids, SpotlightPolicy policy)
{
    changeDrives(engine, ids, [policy](KnownDrive& drive) {
        drive.spotlight = policy == SpotlightPolicy::leave ? std::nullopt : std::optional(policy);
    });
    applyToMounted(engine, ids);
}

void forget(Engine& engine, const QStringList& ids)
{
    AppConfig config = engine.store.config();
    config.knownDrives.removeIf([&ids](const KnownDrive& drive) { return ids.contains(drive.id); });
    // Projects are cleaned in the same copy, so a single setConfig stores both removals together.
    for (Project& project : config.projects)
        project.driveIDs.removeIf([&ids](const QString& id) { return ids.contains(id); });
    engine.store.setConfig(config);
}

} // namespace DriveEdits

/*
 * Takes a configuration by value, edits the copy and returns it, so the caller's own stays as it
 * was until the result is stored. The policy setters share one loop, changeDrives, and differ in
 * the lambda they pass; forgotten also edits the projects, and mountedAmong filters a drive list
 * without touching a configuration.
 */
#include "settings/DriveEdits.h"

namespace
{

// The configuration with `change` made to each remembered drive among `ids`.
template <typename Change>
AppConfig changeDrives(AppConfig config, const QSet<QString>& ids, Change change)
{
    // Ids without a remembered drive are passed over, so an edit adds no entry, and an empty set
    // changes nothing.
    for (KnownDrive& drive : config.knownDrives)
        if (ids.contains(drive.id))
            change(drive);
    return config;
}

} // namespace

namespace DriveEdits
{

AppConfig withPolicy(AppConfig config, const QSet<QString>& ids, std::optional<MountPolicy> policy)
{
    return changeDrives(std::move(config), ids,
                        [policy](KnownDrive& drive) { drive.policy = policy; });
}

AppConfig withAvid(AppConfig config, const QSet<QString>& ids, AvidPolicy policy)
{
    return changeDrives(std::move(config), ids, [policy](KnownDrive& drive) {
        // DriveRows::rows turns the missing value back into leave.
        drive.avid = policy == AvidPolicy::leave ? std::nullopt : std::optional(policy);
    });
}

AppConfig withIndexing(AppConfig config, const QSet<QString>& ids, SpotlightPolicy policy)
{
    return changeDrives(std::move(config), ids, [policy](KnownDrive& drive) {
        drive.spotlight = policy == SpotlightPolicy::leave ? std::nullopt : std::optional(policy);
    });
}

AppConfig forgotten(AppConfig config, const QStringList& ids)
{
    config.knownDrives.removeIf([&ids](const KnownDrive& drive) { return ids.contains(drive.id); });
    // Without this the projects would keep ids that no remembered drive answers to.
    for (Project& project : config.projects)
        project.driveIDs.removeIf([&ids](const QString& id) { return ids.contains(id); });
    return config;
}

QList<Drive> mountedAmong(const QList<Drive>& drives, const QSet<QString>& ids)
{
    QList<Drive> mounted;
    for (const Drive& drive : drives)
        if (drive.isMounted() && ids.contains(drive.id))
            mounted.append(drive);
    return mounted;
}

} // namespace DriveEdits

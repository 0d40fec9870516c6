/*
 * Edits the configured shares on a copy of the configuration and returns it. The with… setters go
 * through changeShare, which finds the share by id and applies a lambda to it; an id that matches
 * nothing gives the configuration back unchanged. added and removed change the list itself and
 * report more than the configuration: the new id, or that there was nothing to remove.
 */
#include "settings/ShareEdits.h"

namespace
{

template <typename Change> AppConfig changeShare(AppConfig config, const QUuid& id, Change change)
{
    for (NetworkShare& share : config.shares)
        if (share.id == id)
            change(share);
    return config;
}

} // namespace

namespace ShareEdits
{

// GCC 12 at -O2 and above takes the disengaged optional<QString> members of a local NetworkShare
// for uninitialised when it destroys them (a false positive; clang and -O0 say nothing).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
Addition added(AppConfig config)
{
    NetworkShare share;
    share.name = QStringLiteral("New Share");
    share.url = QStringLiteral("smb://");
    config.shares.append(share);
    // The id is not set here but comes with the new NetworkShare. The appended copy and the
    // returned id agree because both are taken from the same object.
    return {std::move(config), share.id};
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

std::optional<AppConfig> removed(AppConfig config, const QUuid& id)
{
    // find returns a copy, which outlives the removal below; the drive id is still needed after
    // that to clear the projects.
    const std::optional<NetworkShare> share = find(config, id);
    if (!share)
        return std::nullopt;
    config.shares.removeIf([&id](const NetworkShare& s) { return s.id == id; });
    const QString driveID = share->driveID();
    for (Project& project : config.projects)
        project.driveIDs.removeAll(driveID);
    return config;
}

std::optional<NetworkShare> find(const AppConfig& config, const QUuid& id)
{
    for (const NetworkShare& share : config.shares)
        if (share.id == id)
            return share;
    return std::nullopt;
}

std::optional<QUuid> first(const AppConfig& config)
{
    // Calling first() on an empty list is not allowed, so this case is answered before it.
    if (config.shares.isEmpty())
        return std::nullopt;
    return config.shares.first().id;
}

AppConfig withName(AppConfig config, const QUuid& id, const QString& name)
{
    return changeShare(std::move(config), id, [&name](NetworkShare& share) { share.name = name; });
}

AppConfig withAddress(AppConfig config, const QUuid& id, const QString& address)
{
    return changeShare(std::move(config), id,
                       [&address](NetworkShare& share) { share.url = address; });
}

AppConfig withUser(AppConfig config, const QUuid& id, const QString& user)
{
    return changeShare(std::move(config), id, [&user](NetworkShare& share) {
        // Both "no user" and a cleared field end up as nullopt, so later code has one case to
        // test.
        share.user = user.isEmpty() ? std::nullopt : std::optional(user);
    });
}

AppConfig withMountWay(AppConfig config, const QUuid& id, std::optional<ShareMountWay> way)
{
    return changeShare(std::move(config), id, [way](NetworkShare& share) { share.mountWay = way; });
}

} // namespace ShareEdits

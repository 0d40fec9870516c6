/*
 * Each edit copies the engine's configuration, changes the copy and hands it back whole through
 * setConfig(). The field setters do this through changeShare(), while add() and remove() make the
 * round trip themselves. find() and first() only read the configuration they are given.
 */
#include "settings/ShareEdits.h"

#include "app/Engine.h"

namespace
{

// With an unknown id no share is changed, but setConfig() still runs with the copy as it was.
template <typename Change> void changeShare(Engine& engine, const QUuid& id, Change change)
{
    AppConfig config = engine.store.config();
    for (NetworkShare& share : config.shares)
        if (share.id == id)
            change(share);
    engine.store.setConfig(config);
}

} // namespace

namespace ShareEdits
{

QUuid add(Engine& engine)
{
    NetworkShare share;
    share.name = QStringLiteral("New Share");
    share.url = QStringLiteral("smb://");
    AppConfig config = engine.store.config();
    config.shares.append(share);
    engine.store.setConfig(config);
    // No id is assigned here: the share has carried the one returned since it was constructed.
    return share.id;
}

bool remove(Engine& engine, const QUuid& id)
{
    AppConfig config = engine.store.config();
    // find() returns a copy, so the drive id can still be worked out after the share has left the
    // list.
    const std::optional<NetworkShare> share = find(config, id);
    if (!share)
        return false;
    config.shares.removeIf([&id](const NetworkShare& s) { return s.id == id; });
    const QString driveID = share->driveID();
    for (Project& project : config.projects)
        project.driveIDs.removeAll(driveID);
    engine.store.setConfig(config);
    return true;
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
    if (config.shares.isEmpty())
        return std::nullopt;
    return config.shares.first().id;
}

void setName(Engine& engine, const QUuid& id, const QString& name)
{
    changeShare(engine, id, [&name](NetworkShare& share) { share.name = name; });
}

void setAddress(Engine& engine, const QUuid& id, const QString& address)
{
    changeShare(engine, id, [&address](NetworkShare& share) { share.url = address; });
}

void setUser(Engine& engine, const QUuid& id, const QString& user)
{
    changeShare(engine, id, [&user](NetworkShare& share) {
        share.user = user.isEmpty() ? std::nullopt : std::optional(user);
    });
}

} // namespace ShareEdits

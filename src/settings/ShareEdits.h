#pragma once

#include "config/AppConfig.h"

#include <QString>
#include <QUuid>
#include <optional>

// The changes the network shares list and its editor make to the configured shares, as changes
// of a configuration: each result is assigned to the store at once, one change per edit. Shares
// are named by id, so an edit always lands on the share it was made for, whatever else changed
// in the list meanwhile.
namespace ShareEdits
{

struct Addition {
    AppConfig config;
    QUuid id; // of the new share
};
// Appends a share named "New Share" with the address "smb://" and no user name under a new id.
Addition added(AppConfig config);

// Removes the share, and its drive id from every project that lists it; none when no share has
// this id (nothing to change).
std::optional<AppConfig> removed(AppConfig config, const QUuid& id);

// The share with this id in the configuration, if any.
std::optional<NetworkShare> find(const AppConfig& config, const QUuid& id);

// The first configured share's id: what is selected when nothing is.
std::optional<QUuid> first(const AppConfig& config);

AppConfig withName(AppConfig config, const QUuid& id, const QString& name);
AppConfig withAddress(AppConfig config, const QUuid& id, const QString& address);
// An empty text stores no user name; any other is stored as typed, blanks included.
AppConfig withUser(AppConfig config, const QUuid& id, const QString& user);
// How the share is mounted; none: the kernel mount where the machine has the tools.
AppConfig withMountWay(AppConfig config, const QUuid& id, std::optional<ShareMountWay> way);

} // namespace ShareEdits

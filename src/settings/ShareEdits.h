#pragma once

#include "config/AppConfig.h"

#include <QString>
#include <QUuid>
#include <optional>

class Engine;

// The changes the network shares list and its editor make to the configured shares. Shares are
// named by id, so an edit always lands on the share it was made for, whatever else changed in the
// list meanwhile. Each change is saved at once.
namespace ShareEdits
{

// Appends a share named "New Share" with the address "smb://" and no user name; its id.
QUuid add(Engine& engine);

// Removes the share, and its drive id from every project that lists it; false (and nothing
// changed) when no share has this id.
bool remove(Engine& engine, const QUuid& id);

// The share with this id in the configuration, if any.
std::optional<NetworkShare> find(const AppConfig& config, const QUuid& id);

// The first configured share's id: what is selected when nothing is.
std::optional<QUuid> first(const AppConfig& config);

void setName(Engine& engine, const QUuid& id, const QString& name);
void setAddress(Engine& engine, const QUuid& id, const QString& address);
// An empty text stores no user name; any other is stored as typed, blanks included.
void setUser(Engine& engine, const QUuid& id, const QString& user);

} // namespace ShareEdits

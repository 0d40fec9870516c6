#pragma once

#include "config/AppConfig.h"
#include "model/Drive.h"

// The member toggles of the project editor: one row per known drive in name order, and one per
// configured share in the configuration's order.
namespace ProjectMembers
{

struct Row {
    QString driveID;
    QString title;
    QString status;
    bool member = false;

    friend bool operator==(const Row&, const Row&) = default;
};

// "not connected · 2.0 TB", "mounted · 2.0 TB" or "connected · 2.0 TB", from the drives present.
QString driveStatus(const KnownDrive& known, const QList<Drive>& drives);

QList<Row> driveRows(const AppConfig& config, const Project& project, const QList<Drive>& drives);
// A share shows "mounted" while mounted, else its address.
QList<Row> shareRows(const AppConfig& config, const Project& project, const QList<Drive>& drives);

// The "After mounting" row: the last part of the path, or "Nothing".
QString openTargetTitle(const std::optional<QString>& path);

} // namespace ProjectMembers

#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

// Where the live configuration comes from, beyond the user's own file: what the studio's files
// lock and which values and entries they supply.
struct ConfigOrigin {
    QSet<QString> lockedKeys;           // top-level keys, as the file names them
    QSet<QString> lockedDrivePolicies;  // drive ids whose plug-in policy is locked
    QHash<QString, QString> keySources; // top-level key -> the studio file its value came from
    QSet<QUuid> studioShares;
    QSet<QUuid> studioProjects;
    QSet<QString> studioDrives; // remembered drives the studio's files name

    bool isLocked(const QString& key) const { return lockedKeys.contains(key); }
    bool isDrivePolicyLocked(const QString& driveID) const
    {
        return lockedDrivePolicies.contains(driveID);
    }
    bool isStudioShare(const QUuid& id) const { return studioShares.contains(id); }
    bool isStudioProject(const QUuid& id) const { return studioProjects.contains(id); }

    friend bool operator==(const ConfigOrigin&, const ConfigOrigin&) = default;
};

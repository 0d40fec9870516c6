/*
 * Builds the member toggles of the project editor by matching three sources on the drive id: the
 * configuration gives the rows, the list of connected drives gives the status, and the project's
 * driveIDs give the tick.
 */
#include "settings/ProjectMembers.h"

#include "platform/ByteCount.h"
#include "platform/NameOrder.h"

#include <QFileInfo>

namespace
{
// The pointer refers into the caller's list, so it must not outlive that list or a change to it.
// Null means not connected.
const Drive* present(const QString& id, const QList<Drive>& drives)
{
    for (const Drive& drive : drives)
        if (drive.id == id)
            return &drive;
    return nullptr;
}
} // namespace

namespace ProjectMembers
{

QString driveStatus(const KnownDrive& known, const QList<Drive>& drives)
{
    const Drive* drive = present(known.id, drives);
    const QString size = ByteCount::text(known.size);
    if (!drive)
        return QStringLiteral("not connected · ") + size;
    if (drive->isMounted())
        return QStringLiteral("mounted · ") + size;
    return QStringLiteral("connected · ") + size;
}

QList<Row> driveRows(const AppConfig& config, const Project& project, const QList<Drive>& drives)
{
    QList<KnownDrive> known = config.knownDrives;
    NameOrder::sort(known, &KnownDrive::name);
    QList<Row> rows;
    for (const KnownDrive& drive : known)
        rows.append({drive.id, drive.name, driveStatus(drive, drives),
                     project.driveIDs.contains(drive.id)});
    return rows;
}

QList<Row> shareRows(const AppConfig& config, const Project& project, const QList<Drive>& drives)
{
    QList<Row> rows;
    for (const NetworkShare& share : config.shares) {
        // A share is matched by its derived drive id, in both the connected drives and the
        // project's members.
        const QString id = share.driveID();
        const Drive* drive = present(id, drives);
        // A share that is absent and one that is connected but not mounted look the same here.
        const QString status = drive && drive->isMounted() ? QStringLiteral("mounted") : share.url;
        rows.append({id, share.name, status, project.driveIDs.contains(id)});
    }
    return rows;
}

QString openTargetTitle(const std::optional<QString>& path)
{
    if (!path)
        return QStringLiteral("Nothing");
    // A folder chosen as "/Volumes/Edit/" still shows its own name.
    QString trimmed = *path;
    // The size check keeps the root path "/" from being cut down to nothing.
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    // The file name of "/" is empty, so the path itself is shown instead.
    return QFileInfo(trimmed).fileName().isEmpty() ? trimmed : QFileInfo(trimmed).fileName();
}

} // namespace ProjectMembers

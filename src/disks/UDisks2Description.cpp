#include "disks/UDisks2Description.h"

#include "disks/UDisks2Names.h"
#include "disks/UDisks2Tracker.h"
#include "disks/VolumeUuid.h"
#include "platform/MountTable.h"

namespace
{
QString text(const QVariant& value)
{
    return value.toString();
}

std::optional<QString> nonEmpty(const QString& value)
{
    const QString trimmed = value.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

QString schemeOf(const QString& idType)
{
    if (idType == UDisks2::luksType)
        return QStringLiteral("LUKS");
    if (idType == UDisks2::bitLockerType)
        return QStringLiteral("BitLocker");
    if (idType == UDisks2::tcryptType)
        return QStringLiteral("VeraCrypt");
    return QStringLiteral("Encrypted");
}

std::optional<QUuid> fallbackId(const UDisks2Tracker& tracker, const QString& disk)
{
    const UDisks2PropertyCache& cache = tracker.cache();
    const bool partition = cache.hasInterface(disk, UDisks2::partitionInterface);
    const auto partitionProperty = [&](const char* name) {
        return cache.property(disk, UDisks2::partitionInterface, name);
    };
    const auto drive = tracker.driveOf(disk);
    const QString serial =
        drive ? text(cache.property(*drive, UDisks2::driveInterface, "Serial")) : QString();
    return VolumeUuid::fallback(text(cache.property(disk, UDisks2::blockInterface, "IdType")),
                                partition ? text(partitionProperty("UUID")) : QString(), serial,
                                partition ? partitionProperty("Number").toInt() : 0);
}

void readHealth(const UDisks2PropertyCache& cache, const QString& drive, DiskDescription& d)
{
    // Only what udisksd already holds: asking the drive (SmartUpdate) would wake one that sleeps.
    if (!cache.hasInterface(drive, UDisks2::driveAtaInterface))
        return;
    const auto ata = [&](const char* name) {
        return cache.property(drive, UDisks2::driveAtaInterface, name);
    };
    if (!ata("SmartSupported").toBool() || ata("SmartUpdated").toULongLong() == 0)
        return;
    d.smartFailing = ata("SmartFailing").toBool();
    d.smartBadSectors = ata("SmartNumBadSectors").toLongLong();
}

bool mountedReadOnly(const QString& mountPoint)
{
    // The kernel may open a file system read-only by itself (a journaled HFS+ volume, ext4 after
    // an error) with UDisks2 reporting an ordinary mount; its table says so. It is read from
    // procfs, which never waits for a device.
    for (const MountTable::Entry& entry : MountTable::read())
        if (entry.mountPoint == mountPoint)
            return entry.readOnly;
    return false;
}
} // namespace

std::optional<DiskDescription> UDisks2Description::of(const UDisks2Tracker& tracker,
                                                      const QString& disk)
{
    if (!tracker.isTracked(disk))
        return std::nullopt;
    const UDisks2PropertyCache& cache = tracker.cache();
    const auto block = [&](const char* name) {
        return cache.property(disk, UDisks2::blockInterface, name);
    };
    DiskDescription d;
    const bool hasFilesystem = cache.hasInterface(disk, UDisks2::filesystemInterface);
    d.volumeMountable = hasFilesystem &&
                        text(block("IdUsage")) == QLatin1StringView("filesystem") &&
                        !block("HintIgnore").toBool();
    // UDisks2's own judgement of "not removable and not hot-pluggable" (loop devices included,
    // unless a udev rule says otherwise).
    d.deviceInternal = block("HintSystem").toBool();
    d.volumeNetwork = false; // network file systems never appear as block devices
    if (const auto drive = tracker.driveOf(disk)) {
        const auto driveProperty = [&](const char* name) {
            return text(cache.property(*drive, UDisks2::driveInterface, name));
        };
        d.deviceModel = nonEmpty(driveProperty("Vendor") + u' ' + driveProperty("Model"));
        d.deviceProtocol = nonEmpty(driveProperty("ConnectionBus"));
        readHealth(cache, *drive, d);
    }
    d.volumeName = nonEmpty(text(block("IdLabel")));
    if (const QVariant hint = block("HintAuto"); hint.isValid())
        d.autoMount = hint.toBool();
    d.volumeUUID = VolumeUuid::fromFilesystem(text(block("IdType")), text(block("IdUUID")));
    d.filesystemType = nonEmpty(text(block("IdType")));
    d.mediumReadOnly = block("ReadOnly").toBool();
    if (!d.volumeUUID && hasFilesystem && !tracker.isEncrypted(disk))
        d.volumeUUID = fallbackId(tracker, disk);
    bool sized = false;
    const qlonglong size = block("Size").toLongLong(&sized);
    if (sized)
        d.mediaSize = size;
    const QString filesystem = tracker.filesystemOf(disk);
    if (tracker.isEncrypted(disk)) {
        // The container's own id (the LUKS UUID) is the drive's, locked or open; the name and
        // the mount are those of the file system inside once it is open.
        d.encryption = schemeOf(text(block("IdType")));
        d.locked = filesystem == disk;
        const bool openFilesystem =
            !*d.locked && cache.hasInterface(filesystem, UDisks2::filesystemInterface) &&
            text(cache.property(filesystem, UDisks2::blockInterface, "IdUsage")) ==
                QLatin1StringView("filesystem");
        d.volumeMountable = !block("HintIgnore").toBool() && (*d.locked || openFilesystem);
        if (!*d.locked)
            if (auto inner =
                    nonEmpty(text(cache.property(filesystem, UDisks2::blockInterface, "IdLabel"))))
                d.volumeName = inner;
        if (!d.volumeUUID)
            // VeraCrypt headers carry no identifier: the partition's own is as stable.
            d.volumeUUID = VolumeUuid::fromFilesystem(
                QStringLiteral("crypto-partition"),
                text(cache.property(disk, UDisks2::partitionInterface, "UUID")));
    }
    if (cache.hasInterface(filesystem, UDisks2::filesystemInterface)) {
        const QStringList mountPoints =
            cache.property(filesystem, UDisks2::filesystemInterface, "MountPoints").toStringList();
        if (!mountPoints.isEmpty() && !mountPoints.first().isEmpty()) {
            d.volumePath = QUrl::fromLocalFile(mountPoints.first());
            if (filesystem != disk)
                d.filesystemType =
                    nonEmpty(text(cache.property(filesystem, UDisks2::blockInterface, "IdType")));
            d.readOnly = *d.mediumReadOnly || mountedReadOnly(mountPoints.first());
        }
    }
    return d;
}

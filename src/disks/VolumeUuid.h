#pragma once

#include <QString>
#include <QUuid>
#include <optional>

// Turns a file system's identifier into the volume UUID that names the drive everywhere
// (configuration, projects, automation). Canonical UUIDs are taken as they are. File systems that
// only carry a short serial (exFAT, FAT, NTFS, …) get a name-based UUID derived from their type
// and serial, so that the same medium gets the same id on every plug-in and every machine.
// No identifier at all gives no UUID.
namespace VolumeUuid
{
std::optional<QUuid> fromFilesystem(const QString& idType, const QString& idUUID);
// The id of a file system that carries no identifier of its own (an HFS+ volume made without
// one, some FAT media): from its partition's UUID where the partition table has one, else from
// the drive's serial, the partition's number (0 for a whole disk) and the file system's type.
// None without either: a medium with nothing stable about it cannot be remembered.
std::optional<QUuid> fallback(const QString& idType, const QString& partitionUuid,
                              const QString& driveSerial, int partitionNumber);
// "8-4-4-4-12" hexadecimal digits, either case, nothing else.
bool isCanonical(const QString& text);
} // namespace VolumeUuid

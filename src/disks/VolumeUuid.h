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
// "8-4-4-4-12" hexadecimal digits, either case, nothing else.
bool isCanonical(const QString& text);
} // namespace VolumeUuid

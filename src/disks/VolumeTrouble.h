#pragma once

#include "disks/DiskError.h"
#include "disks/RepairService.h"
#include "disks/VolumeSpace.h"
#include "model/Drive.h"

#include <QString>
#include <optional>

// What an editor is told about a volume in trouble: why a mount was refused, why a volume opened
// read-only, whether its free space is low and whether its disk is failing. Plain functions of
// what the disk service reported, so that every wording and decision is tested with tables.
namespace VolumeTrouble
{

struct Words {
    QString title;
    QString body;

    friend bool operator==(const Words&, const Words&) = default;
};

// The kind of a mount refusal, read from the service's own text (the kernel's and the mount
// helpers' messages reach it unchanged): `other` when none of the known refusals.
DiskError::Kind mountRefusal(const QString& serviceText);

// The refusal as it stands on this computer. udisksd asks for NTFS as "ntfs3,ntfs", and when
// ntfs-3g refuses a volume it finds inconsistent (its $MFTMirr not matching its $MFT, say) the
// answer is "Filesystem type ntfs3,ntfs not configured in kernel": read as no driver here. Where
// the file system's repair tool is here (`canRepair`; ntfsfix comes with ntfs-3g), so is its
// driver, and the volume needs checking instead.
DiskError refusalHere(const DiskError& error, bool canRepair);

// File systems this computer has no driver for, by their type (IdType, or the type named in a
// refusal); false for an empty or unknown type, which may well mount.
bool isUnsupported(const QString& filesystemType);

// The name the user knows a file system type by ("NTFS", "Mac OS Extended (HFS+)"), or the type
// itself in upper case when it has no better one.
QString filesystemName(const QString& filesystemType);

// Whether a refusal of this kind offers to open the volume read-only instead.
bool offersReadOnly(DiskError::Kind kind);

// A Linux file system (ext2, ext3, ext4) whose driver refused a read-write mount with mount(8)'s
// catch-all answer. The kernel's reason stays in its own log; the one the read-only way out is
// for is a volume made with optional features this kernel lacks ("couldn't mount RDWR because
// of unsupported optional features"), which it opens read-only all the same.
bool refusedForWriting(const DiskError& error);

// The words for a refused mount of `driveName` (the known refusals; none for the others);
// `canRepair`: this computer can check and repair its file system.
std::optional<Words> refusalWords(const DiskError& error, const QString& driveName,
                                  bool canRepair = false);

// What a check and repair came to.
Words repairWords(RepairService::Result result, const QString& driveName);

// Why a volume opened read-only: the medium allows no writes (a write-protect switch, a read-only
// disk), or the file system's own reason.
Words readOnlyWords(const QString& filesystemType, bool mediumReadOnly, const QString& driveName);

// Why a volume that the user chose to open read-only after a refused mount is read-only: the
// refusal's own reason (none known: `error` empty), not the guesses of `readOnlyWords`.
Words readOnlyOnRequestWords(const DiskError& error, const QString& driveName);
// A drive's health from its SMART data: failing when the drive says so, or when it counts this
// many bad (reallocated and pending) sectors or more; unknown without data.
inline constexpr qint64 badSectorLimit = 10;
Drive::Health healthOf(std::optional<bool> smartFailing, std::optional<qint64> badSectors);
// What the user is told about a drive in poor health at plug-in; none for a healthy one.
std::optional<Words> healthWords(const Drive& drive);

// The free space below which a volume is low: 5 % of it, or 10 GB, whichever is smaller.
qint64 lowSpaceThreshold(qint64 total);
bool isLowOnSpace(const VolumeSpace::Space& space);
Words lowSpaceWords(const QString& driveName, const VolumeSpace::Space& space);

// A drive that went away while mounted, without being ejected.
Words removedWords(const QString& driveName);

} // namespace VolumeTrouble

/*
 * Turns what the disk services report about a volume into a kind of trouble and then into the
 * title and advice shown to the user. A failed mount goes through in steps: `mountRefusal` sorts
 * the service's text into a kind, `refusalHere` adjusts that kind to what this computer can
 * repair, and `refusalWords` writes the message. Drive health and free space follow the same
 * pattern, with one function judging and another wording. The functions keep no changing state
 * between calls, so a result depends on the arguments alone. Type names are trimmed and
 * lower-cased before they are looked up, so spelling variants such as "NTFS" and "ntfs" end in the
 * same branch.
 */
#include "disks/VolumeTrouble.h"

#include "platform/ByteCount.h"

#include <QStringList>

namespace
{
bool mentions(const QString& text, const char* phrase)
{
    return text.contains(QLatin1StringView(phrase), Qt::CaseInsensitive);
}

// The type a refusal names: "unknown filesystem type 'apfs'".
QString namedType(const QString& text)
{
    // The opening quote is part of the marker, so what follows it is the type itself. In "unknown
    // filesystem type 'apfs'" the marker starts at 8 and is 17 long, so `from` is 25, the closing
    // quote is at 29 and the result is "apfs".
    static const QLatin1StringView marker("filesystem type '");
    const qsizetype start = text.indexOf(marker, 0, Qt::CaseInsensitive);
    if (start < 0)
        return {};
    const qsizetype from = start + marker.size();
    const qsizetype end = text.indexOf(u'\'', from);
    // Without a closing quote the name may be cut short, so none is returned rather than a partial
    // one.
    return end < 0 ? QString() : text.mid(from, end - from);
}

QString quoted(const QString& name)
{
    return QStringLiteral("\u201c%1\u201d").arg(name);
}
} // namespace

namespace VolumeTrouble
{

// The order of the tests decides the kind. The Fast Startup message also contains "unclean file
// system", so testing for unclean first would offer a repair of a volume that Windows still holds
// in a saved session. Matching ignores case and looks for fragments, because the service may wrap
// the driver's words in its own.
DiskError::Kind mountRefusal(const QString& serviceText)
{
    // ntfs-3g: "Windows is hibernated, refused to mount." for a hibernated session, and "The disk
    // contains an unclean file system (0, 0). Metadata kept in Windows cache, refused to mount."
    // for Fast Startup; both end with the advice to shut Windows down fully.
    if (mentions(serviceText, "hibernat") ||
        mentions(serviceText, "Metadata kept in Windows cache") ||
        mentions(serviceText, "fast restart"))
        return DiskError::Kind::hibernated;
    // ntfs-3g's and the ntfs3 driver's dirty volume, a FAT or ext4 driver asking for fsck.
    if (mentions(serviceText, "unclean file system") || mentions(serviceText, "volume is dirty") ||
        mentions(serviceText, "run chkdsk") || mentions(serviceText, "needs recovery") ||
        mentions(serviceText, "run fsck") || mentions(serviceText, "please run e2fsck"))
        return DiskError::Kind::unclean;
    // The last test catches texts that name a type from the unsupported list without the word
    // "unknown" before it. When no type is named, `namedType` gives an empty string, which is not
    // in the list, so the text falls through to `other`.
    if (mentions(serviceText, "unknown filesystem type") ||
        mentions(serviceText, "not configured in kernel") || isUnsupported(namedType(serviceText)))
        return DiskError::Kind::unsupported;
    // Also the result for an empty text. The caller's error keeps its own text, which
    // `refusedForWriting` searches later to tell one more case apart from the rest of this kind.
    return DiskError::Kind::other;
}

// A missing driver does not mean a hopeless volume: if a repair is possible here, the refusal is
// treated as a volume that needs checking. With `canRepair`, an unsupported "hfsplus" becomes
// `unclean`, while "apfs" stays `unsupported` because it is in the list. Only the kind changes;
// the text and file system are carried over for the wording.
DiskError refusalHere(const DiskError& error, bool canRepair)
{
    DiskError here = error;
    if (error.kind == DiskError::Kind::unsupported && canRepair && !isUnsupported(error.filesystem))
        here.kind = DiskError::Kind::unclean;
    return here;
}

// Compares the whole name after trimming and lower-casing, so " APFS" matches but a longer name
// that merely contains "ufs" does not. An empty type is not unsupported, merely not known.
bool isUnsupported(const QString& filesystemType)
{
    // Types blkid recognises that no driver of Debian's kernel or its FUSE helpers can mount.
    static const QStringList types{QStringLiteral("apfs"),       QStringLiteral("refs"),
                                   QStringLiteral("zfs_member"), QStringLiteral("bcachefs"),
                                   QStringLiteral("hammer2"),    QStringLiteral("ufs")};
    return types.contains(filesystemType.trimmed().toLower());
}

// The name is meant for the middle of a sentence, so an empty type gives the lower-case word
// "unknown" instead of a gap.
QString filesystemName(const QString& filesystemType)
{
    const QString type = filesystemType.trimmed().toLower();
    if (type == QLatin1StringView("ntfs") || type == QLatin1StringView("ntfs3"))
        return QStringLiteral("NTFS");
    if (type == QLatin1StringView("exfat"))
        return QStringLiteral("exFAT");
    if (type == QLatin1StringView("vfat") || type == QLatin1StringView("fat") ||
        type == QLatin1StringView("msdos"))
        return QStringLiteral("FAT");
    if (type == QLatin1StringView("hfsplus"))
        return QStringLiteral("Mac OS Extended (HFS+)");
    if (type == QLatin1StringView("hfs"))
        return QStringLiteral("Mac OS Standard (HFS)");
    if (type == QLatin1StringView("apfs"))
        return QStringLiteral("APFS");
    if (type == QLatin1StringView("refs"))
        return QStringLiteral("ReFS");
    if (type == QLatin1StringView("zfs_member"))
        return QStringLiteral("ZFS");
    if (type == QLatin1StringView("iso9660"))
        return QStringLiteral("ISO 9660");
    // The prefix covers ext2, ext3 and ext4, giving "EXT4" for the last; "exfat" does not start
    // with "ext" and has been answered above anyway.
    if (type.startsWith(QLatin1StringView("ext")) || type == QLatin1StringView("xfs") ||
        type == QLatin1StringView("btrfs") || type == QLatin1StringView("udf"))
        return type.toUpper();
    // A type without a name of its own is still shown, in capitals: "f2fs" becomes "F2FS".
    return type.isEmpty() ? QStringLiteral("unknown") : type.toUpper();
}

// Judges by the kind alone. An ext volume refused for writing can be opened read-only too, but its
// kind is `other`, so that case needs the text and the type and is decided by `refusedForWriting`.
bool offersReadOnly(DiskError::Kind kind)
{
    return kind == DiskError::Kind::hibernated || kind == DiskError::Kind::unclean;
}

// Needs three things at once: kind `other`, "bad superblock" in the text, and an ext2, ext3 or
// ext4 type. The same text on an xfs volume gives false, because the advice built on this answer
// is written for the ext family.
bool refusedForWriting(const DiskError& error)
{
    // Only the catch-all: a refusal with words of its own (a dirty volume asking for e2fsck) is
    // that one. Errors of the request, not of the file system, are other kinds.
    if (error.kind != DiskError::Kind::other || !mentions(error.text, "bad superblock"))
        return false;
    const QString type = error.filesystem.trimmed().toLower();
    return type == QLatin1StringView("ext4") || type == QLatin1StringView("ext3") ||
           type == QLatin1StringView("ext2");
}

// Gives nothing for kinds that are not about the state of the file system, so the caller must be
// ready to word those itself. `canRepair` matters only to the `unclean` branch: an unsupported
// volume that can be repaired here gets the repair advice only if the error has been through
// `refusalHere` first.
std::optional<Words> refusalWords(const DiskError& error, const QString& driveName, bool canRepair)
{
    const QString name = quoted(driveName);
    switch (error.kind) {
    case DiskError::Kind::hibernated:
        return Words{
            QStringLiteral("%1 was not shut down cleanly by Windows").arg(name),
            QStringLiteral(
                "Windows is hibernated or used Fast Startup on this drive, so its files may still "
                "be changing inside Windows' saved session. Open it read-only to copy files off "
                "it, or start that computer and choose Shut Down while holding Shift.")};
    case DiskError::Kind::unclean: {
        // An unknown type is left out of the sentence, which would otherwise read "Its unknown
        // file system".
        const QString filesystem =
            error.filesystem.isEmpty()
                ? QStringLiteral("Its file system")
                : QStringLiteral("Its %1 file system").arg(filesystemName(error.filesystem));
        // Both texts start with a space because they are appended straight after a finished
        // sentence.
        const QString wayOut =
            canRepair ? QStringLiteral(" Check and repair it here (it stays unmounted while that "
                                       "runs), or open it read-only to copy files off it first.")
                      : QStringLiteral(" Open it read-only to copy files off it; to write to it "
                                       "again, check it on the computer it comes from (Windows: "
                                       "Check for errors, Mac: First Aid).");
        return Words{QStringLiteral("%1 needs checking").arg(name),
                     filesystem +
                         QStringLiteral(" was not closed properly: it was unplugged, or the "
                                        "computer stopped, while it was in use.") +
                         wayOut};
    }
    case DiskError::Kind::unsupported: {
        // The type reported with the error comes first; the one quoted in the text is a fallback.
        // If both are empty, `filesystemName` supplies "unknown".
        const QString type = !error.filesystem.isEmpty() ? error.filesystem : namedType(error.text);
        const bool mac = type.compare(QLatin1StringView("apfs"), Qt::CaseInsensitive) == 0;
        // Both values go into one `arg` call, which fills the places in a single pass, so a
        // percent sign in the type name cannot be taken for the second place.
        return Words{
            QStringLiteral("Linux can't open %1").arg(name),
            QStringLiteral("It is formatted as %1, which this computer cannot read. %2")
                .arg(filesystemName(type),
                     mac ? QStringLiteral("Copy its files on a Mac to a drive formatted as exFAT "
                                          "or Mac OS Extended (HFS+) without a journal.")
                         : QStringLiteral("Copy its files on a computer that reads it to a drive "
                                          "formatted as exFAT."))};
    }
    case DiskError::Kind::busy:
    case DiskError::Kind::notPermitted:
    case DiskError::Kind::notFound:
    case DiskError::Kind::wrongPassphrase:
        break;
    case DiskError::Kind::other:
        if (refusedForWriting(error))
            return Words{
                QStringLiteral("%1 can't be opened for writing").arg(name),
                QStringLiteral("Linux refused to open its %1 file system for writing. It was "
                               "probably made or last used by a newer system, with features "
                               "this computer's Linux does not have; it may also be damaged. "
                               "Open it read-only to copy files off it; to write to it, use it "
                               "on the computer it comes from.")
                    .arg(filesystemName(error.filesystem))};
        break;
    }
    return std::nullopt;
}

// The write-protected medium is tested first, since it explains the read-only state whatever the
// file system is. Otherwise a locked card with NTFS on it would be blamed on Windows.
Words readOnlyWords(const QString& filesystemType, bool mediumReadOnly, const QString& driveName)
{
    const QString title = QStringLiteral("%1 opened read-only").arg(quoted(driveName));
    if (mediumReadOnly)
        return {title, QStringLiteral("The drive is write-protected: files can be copied from it, "
                                      "not to it. Check its lock switch.")};
    const QString type = filesystemType.trimmed().toLower();
    if (type == QLatin1StringView("hfsplus") || type == QLatin1StringView("hfs"))
        return {title, QStringLiteral("Mac drives with a journal, and locked ones, open read-only "
                                      "on Linux. Renders and captures cannot be written to it; "
                                      "to write, turn off its journal on a Mac (Disk Utility) or "
                                      "use an exFAT drive.")};
    if (type == QLatin1StringView("iso9660") || type == QLatin1StringView("udf"))
        return {title, QStringLiteral("It holds a disc image (%1), which is always read-only. "
                                      "Copy what you need off it.")
                           .arg(filesystemName(filesystemType))};
    if (type == QLatin1StringView("ntfs") || type == QLatin1StringView("ntfs3"))
        return {title, QStringLiteral("Windows did not shut it down cleanly, so it was opened "
                                      "read-only: nothing on it can be changed here until it is "
                                      "shut down fully in Windows or checked and repaired.")};
    return {title, QStringLiteral("The system opened its %1 file system read-only, usually "
                                  "because it has errors. Copy what you need off it, then check "
                                  "it.")
                       .arg(filesystemName(filesystemType))};
}

Words readOnlyOnRequestWords(const DiskError& error, const QString& driveName)
{
    const QString title = QStringLiteral("%1 opened read-only").arg(quoted(driveName));
    // Has no full stop, because the sentences below continue it with a colon or close it
    // themselves.
    const QString chosen = QStringLiteral("It was opened read-only, as you chose");
    const QString copy = QStringLiteral("Files can be copied from it, not to it.");
    switch (error.kind) {
    case DiskError::Kind::hibernated:
        return {title, QStringLiteral("%1: Windows did not shut it down fully. %2 To write to it, "
                                      "start Windows and shut it down fully first.")
                           .arg(chosen, copy)};
    case DiskError::Kind::unclean:
        return {title, QStringLiteral("%1: its file system needs checking. %2 To write to it, "
                                      "check and repair it first.")
                           .arg(chosen, copy)};
    default:
        // Can be true only for kind `other`; the remaining kinds get the plain sentence below.
        if (refusedForWriting(error))
            return {title, QStringLiteral("%1: Linux here cannot write its %2 file system. %3")
                               .arg(chosen, filesystemName(error.filesystem), copy)};
        return {title, QStringLiteral("%1. %2").arg(chosen, copy)};
    }
}

// A reading that is missing counts as no trouble as long as the other one is there: `smartFailing`
// false with no sector count gives `good`. A failing self-check outranks bad sectors, as it calls
// for the more urgent advice. Treating a missing count as 0 relies on `badSectorLimit` being above
// 0.
Drive::Health healthOf(std::optional<bool> smartFailing, std::optional<qint64> badSectors)
{
    if (!smartFailing && !badSectors)
        return Drive::Health::unknown;
    if (smartFailing.value_or(false))
        return Drive::Health::failing;
    if (badSectors.value_or(0) >= badSectorLimit)
        return Drive::Health::badSectors;
    return Drive::Health::good;
}

std::optional<Words> healthWords(const Drive& drive)
{
    const QString name = quoted(drive.name);
    switch (drive.health) {
    case Drive::Health::failing:
        return Words{QStringLiteral("%1 is failing").arg(name),
                     QStringLiteral("The drive's own health check says it may stop working soon. "
                                    "Copy your media off it now and replace it.")};
    case Drive::Health::badSectors:
        return Words{QStringLiteral("%1 has bad sectors").arg(name),
                     QStringLiteral("The drive reports parts of its surface it can no longer "
                                    "read reliably. Keep a copy of what is on it and plan to "
                                    "replace it.")};
    case Drive::Health::unknown:
    case Drive::Health::good:
        break;
    }
    return std::nullopt;
}

// A twentieth of the volume, capped at 10 GB, with the cap taking over from 200 GB. A 64 GB card
// warns below 3.2 GB, a 2 TB drive below 10 GB instead of 100 GB.
qint64 lowSpaceThreshold(qint64 total)
{
    constexpr qint64 tenGB = 10'000'000'000;
    return std::min(total / 20, tenGB);
}

bool isLowOnSpace(const VolumeSpace::Space& space)
{
    // Free space exactly at the threshold is not yet low: with 100 GB in total, 5 GB free passes
    // and one byte less does not. A total of 0 means there are no usable figures, so no warning is
    // given.
    return space.total > 0 && space.free < lowSpaceThreshold(space.total);
}

Words lowSpaceWords(const QString& driveName, const VolumeSpace::Space& space)
{
    return {QStringLiteral("%1 is almost full").arg(quoted(driveName)),
            QStringLiteral("Only %1 of %2 is free. Renders and captures to it may fail; make "
                           "room or choose another drive.")
                .arg(ByteCount::text(space.free), ByteCount::text(space.total))};
}

Words repairWords(RepairService::Result result, const QString& driveName)
{
    const QString name = quoted(driveName);
    switch (result) {
    case RepairService::Result::consistent:
        return {QStringLiteral("%1 was checked").arg(name),
                QStringLiteral("No errors were found. It is being opened.")};
    case RepairService::Result::repaired:
        return {QStringLiteral("%1 was repaired").arg(name),
                QStringLiteral("Its file system had errors, which are now fixed. It is being "
                               "opened; check that the files you need are there.")};
    case RepairService::Result::notRepaired:
        break;
    }
    // Placed after the switch so that the function returns words for `notRepaired` and for a value
    // outside the listed ones. Unlike the two results above, it does not say the drive is being
    // opened.
    return {QStringLiteral("Couldn't repair %1").arg(name),
            QStringLiteral("Its file system still has errors. Open it read-only to copy files "
                           "off it, then repair it on the computer it comes from.")};
}

Words removedWords(const QString& driveName)
{
    return {QStringLiteral("%1 was removed without being ejected").arg(quoted(driveName)),
            QStringLiteral("Files being written to it may be damaged. Eject a drive from the "
                           "Berthline menu before unplugging it or switching it off.")};
}

} // namespace VolumeTrouble

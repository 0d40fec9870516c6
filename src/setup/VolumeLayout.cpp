/*
 * Computes the partitions, with offsets and sizes, that a template's scheme and volumes lead to,
 * or a message saying why they can't be made. For one-partition schemes plan() gives the first
 * volume all usable space; for the multi-volume scheme it checks names, label clashes and sizes in
 * that order and only then places partitions one after another. labelClash() and the partitions
 * both get their labels from fitLabel(), so clashes are judged on the very labels the plan
 * contains. All of it is calculation on the arguments; no disk is touched.
 */
#include "setup/VolumeLayout.h"

#include "platform/ByteCount.h"
#include "setup/SizeText.h"

namespace
{

const QString linuxData = QStringLiteral("0fc63daf-8483-4772-8e79-3d69d8477de4");
const QString basicData = QStringLiteral("ebd0a0a2-b9e5-4433-87c0-68b6b72699c7");
// The limits count different things: this one UTF-8 bytes, the next two UTF-16 units as in
// QString::size(). Ten letters "ä" take 20 bytes and are cut to eight for ext4, but fit whole into
// the 11 units of exFAT.
constexpr int ext4LabelBytes = 16;
constexpr int exfatLabelUnits = 11;
constexpr int gptNameUnits = 36;

// The longest start of `text` that `fits`, never splitting a character (surrogate pairs stay
// together).
template <typename Fits> QString cut(const QString& text, Fits fits)
{
    // `end` is always a character boundary up to which the text fits. The loop stops at the first
    // failure, so `fits` must not accept a longer start after refusing a shorter one. With a limit
    // of 11 units, ten letters followed by a surrogate pair would need 12, so the cut falls after
    // the ten.
    qsizetype end = 0;
    while (end < text.size()) {
        qsizetype next = end + 1;
        if (text.at(end).isHighSurrogate() && next < text.size() && text.at(next).isLowSurrogate())
            ++next;
        if (!fits(text.left(next)))
            break;
        end = next;
    }
    return text.left(end);
}

QString cutToUnits(const QString& text, int units)
{
    return cut(text, [units](const QString& s) { return s.size() <= units; });
}

// A volume name becomes a label, and the mount point is made from the label. Names that read
// as a path, or as a step out of the folder where volumes are mounted, are refused whatever
// the mounting service would make of them.
bool usableName(const QString& name)
{
    // Only these two exact names are steps between folders. A name like "..a" passes, being an
    // ordinary folder name as long as it has no slash.
    if (name == QLatin1StringView(".") || name == QLatin1StringView(".."))
        return false;
    return std::none_of(name.cbegin(), name.cend(),
                        [](QChar c) { return c == u'/' || c.category() == QChar::Other_Control; });
}

// Offset and size stay 0 here; plan() fills them in. Label and partition name are cut separately
// from the full name: 20 plain letters give an ext4 label of 16 but a partition name of all 20.
VolumeLayout::Partition partitionFor(const DriveTemplate::Volume& volume, const QString& type)
{
    VolumeLayout::Partition p;
    p.volume = volume;
    p.fileSystem = type;
    p.label = VolumeLayout::fitLabel(volume.name, type);
    p.partitionName = cutToUnits(volume.name, gptNameUnits);
    p.partitionType = type == QLatin1StringView("exfat") ? basicData : linuxData;
    return p;
}

QString noRoom(const QString& diskID, const QString& name)
{
    return QStringLiteral("There is no room on %1 for %2.").arg(diskID, name);
}

// The file system each volume of the scheme gets.
QString fileSystemOf(VolumeLayout::Scheme scheme)
{
    return scheme == VolumeLayout::Scheme::exfat ? QStringLiteral("exfat") : QStringLiteral("ext4");
}

} // namespace

QString VolumeLayout::describe(const QString& scheme, qsizetype volumeCount)
{
    const Scheme kind = schemeOf(scheme);
    // A one-partition scheme counts at most one volume: 7 becomes 1, while 0 stays 0 and reads "0
    // volumes".
    const qsizetype count =
        kind == Scheme::multiVolume ? volumeCount : std::min<qsizetype>(volumeCount, 1);
    return QStringLiteral("%1, %2 %3")
        .arg(kind == Scheme::exfat ? QStringLiteral("exFAT") : QStringLiteral("ext4"))
        .arg(count)
        .arg(count == 1 ? QStringLiteral("volume") : QStringLiteral("volumes"));
}

QList<DriveTemplate::Volume> VolumeLayout::created(const QString& scheme,
                                                   const QList<DriveTemplate::Volume>& volumes)
{
    // The empty list is returned as it is because first() requires an element.
    if (schemeOf(scheme) == Scheme::multiVolume || volumes.isEmpty())
        return volumes;
    return {volumes.first()};
}

QStringList VolumeLayout::labels(const QString& scheme, const QList<DriveTemplate::Volume>& volumes)
{
    const Scheme kind = schemeOf(scheme);
    QStringList names;
    for (const DriveTemplate::Volume& volume : created(scheme, volumes))
        names.append(fitLabel(volume.name, fileSystemOf(kind)));
    return names;
}

std::optional<QString> VolumeLayout::labelClash(const QString& scheme,
                                                const QList<DriveTemplate::Volume>& volumes)
{
    // Two volumes with one label would be mounted and linked to by the same name: media of one
    // would be found under the other's name.
    const Scheme kind = schemeOf(scheme);
    const QList<DriveTemplate::Volume> made = created(scheme, volumes);
    const QStringList cut = labels(scheme, volumes);
    // Positions in `cut` and `made` correspond, since labels() goes through created() as well. A
    // one-partition scheme has at most one label and so never clashes. For ext4, "Summer Wedding
    // 1A" and "Summer Wedding 1B" are both cut to the 16 bytes "Summer Wedding 1"; the first such
    // pair is reported.
    for (qsizetype i = 0; i < cut.size(); ++i) {
        for (qsizetype j = i + 1; j < cut.size(); ++j) {
            if (cut.at(i) != cut.at(j))
                continue;
            const QString limit =
                kind == Scheme::exfat
                    ? QStringLiteral("exFAT names hold %1 characters").arg(exfatLabelUnits)
                    : QStringLiteral("ext4 names hold %1 bytes").arg(ext4LabelBytes);
            // All four texts go into one arg() call, which replaces the markers in a single pass.
            // With chained calls, a "%2" inside a volume name would be taken for a marker.
            return QStringLiteral("The volume names \"%1\" and \"%2\" would both be stored as "
                                  "\"%3\" (%4). Use a shorter project name, or change the "
                                  "template.")
                .arg(made.at(i).name, made.at(j).name, cut.at(i), limit);
        }
    }
    return std::nullopt;
}

VolumeLayout::Scheme VolumeLayout::schemeOf(const QString& scheme)
{
    const QString upper = scheme.toUpper();
    if (upper == QLatin1StringView("APFS"))
        return Scheme::multiVolume;
    if (upper == QLatin1StringView("EXFAT"))
        return Scheme::exfat;
    return Scheme::ext4;
}

QString VolumeLayout::fitLabel(const QString& name, const QString& fileSystem)
{
    if (fileSystem == QLatin1StringView("exfat"))
        return cutToUnits(name, exfatLabelUnits);
    // The length is measured after conversion to UTF-8, as the limit is in bytes. Every file
    // system other than "exfat" gets this limit.
    return cut(name, [](const QString& s) { return s.toUtf8().size() <= ext4LabelBytes; });
}

std::variant<VolumeLayout, QString> VolumeLayout::plan(const QString& scheme,
                                                       const QList<DriveTemplate::Volume>& volumes,
                                                       const QString& diskID, qint64 diskSize)
{
    VolumeLayout layout;
    layout.scheme = schemeOf(scheme);
    if (volumes.isEmpty())
        return QStringLiteral("Template has no volumes.");
    const qint64 first = alignment;
    // Rounds the disk down to whole MiB and leaves out the last one: a disk of 1000.5 MiB ends at
    // 999 MiB, which leaves 998 available. The maximum keeps tiny disks from giving a negative
    // size; below 3 MiB nothing is available.
    const qint64 end = std::max<qint64>(first, (diskSize / alignment - 1) * alignment);
    const qint64 available = end - first;

    if (layout.scheme != Scheme::multiVolume) {
        const bool exfat = layout.scheme == Scheme::exfat;
        layout.formatName = exfat ? QStringLiteral("ExFAT") : QStringLiteral("ext4");
        const DriveTemplate::Volume& volume = volumes.first();
        if (!usableName(volume.name))
            return QStringLiteral("\"%1\" can't be used as a volume name.").arg(volume.name);
        if (available < alignment)
            return noRoom(diskID, volume.name);
        Partition p =
            partitionFor(volume, exfat ? QStringLiteral("exfat") : QStringLiteral("ext4"));
        p.offset = first;
        p.size = available;
        layout.partitions.append(p);
        // Extra volumes are no error here, only noted. Their names and sizes are not looked at,
        // and neither is the size text of the first volume.
        layout.skippedExtraVolumes = volumes.size() > 1;
        return layout;
    }

    layout.formatName = QStringLiteral("ext4");
    for (const DriveTemplate::Volume& volume : volumes)
        if (!usableName(volume.name))
            return QStringLiteral("\"%1\" can't be used as a volume name.").arg(volume.name);
    if (const std::optional<QString> clash = labelClash(scheme, volumes))
        return *clash;
    // Fixed sizes first; every text is checked, even a reserve that a quota makes unused.
    QList<std::optional<qint64>> fixed;
    qint64 fixedTotal = 0;
    for (const DriveTemplate::Volume& volume : volumes) {
        std::optional<qint64> size;
        // The order matters: the first text present sets the size, so a quota wins over a reserve.
        // The 1 MiB minimum applies only to the text that sets the size. With a quota of "500G", a
        // reserve of "1K" passes, but one that can't be parsed still ends the plan.
        for (const std::optional<QString>& text : {volume.quota, volume.reserve}) {
            if (!text)
                continue;
            const std::optional<qint64> bytes = SizeText::parse(*text);
            if (!bytes)
                return QStringLiteral("Couldn't read the size \"%1\" of %2.")
                    .arg(*text, volume.name);
            if (!size && *bytes < alignment)
                return QStringLiteral("The size \"%1\" of %2 is less than 1 MiB.")
                    .arg(*text, volume.name);
            // Rounding down keeps every later offset on a whole MiB: "1.5MB" is 1,500,000 bytes
            // and becomes 1,048,576.
            if (!size)
                size = *bytes / alignment * alignment;
        }
        // Volumes without a size are added as empty entries, so that positions match `volumes` and
        // the empty ones can be counted as shares below.
        fixed.append(size);
        if (size)
            fixedTotal += *size;
    }
    if (fixedTotal > available)
        return QStringLiteral("The volumes don't fit on %1: they need %2, it has %3.")
            .arg(diskID, ByteCount::text(fixedTotal), ByteCount::text(available));

    const qsizetype shares = std::count(fixed.cbegin(), fixed.cend(), std::nullopt);
    const qint64 rest = available - fixedTotal;
    // With 1000 MiB left and three shares, each gets 333 MiB and the last 1000 - 2 * 333 = 334.
    // When every volume has a fixed size there is nothing to divide by, and the remaining space
    // stays unused.
    const qint64 share = shares > 0 ? rest / shares / alignment * alignment : 0;
    qint64 offset = first;
    qsizetype sharesLeft = shares;
    for (qsizetype i = 0; i < volumes.size(); ++i) {
        Partition p = partitionFor(volumes.at(i), QStringLiteral("ext4"));
        if (fixed.at(i)) {
            p.size = *fixed.at(i);
        } else {
            // Happens when less than 1 MiB per share is left, for instance when the fixed sizes
            // fill the disk exactly. The message names the first volume without a size of its own.
            if (share < alignment)
                return noRoom(diskID, volumes.at(i).name);
            // The last share also takes what rounding left over.
            p.size = --sharesLeft == 0 ? rest - share * (shares - 1) : share;
            // Changes nothing in value: available space, fixed sizes and shares are all whole MiB
            // already, and so is what remains for the last share.
            p.size = p.size / alignment * alignment;
        }
        // Partitions follow each other without gaps in the template's order. The sizes add up to
        // no more than `available`, so the last one ends before the MiB kept for the backup table.
        p.offset = offset;
        offset += p.size;
        layout.partitions.append(p);
    }
    return layout;
}

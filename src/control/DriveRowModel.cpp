/*
 * Builds one drive's row from the drive and the engine snapshot. The optional lookups for media
 * state, space and responsiveness run first, and their results feed the badge, status text, usage
 * bar and warning. An operation in flight takes over the status and suppresses the bar and the
 * warning. The helpers for icon, label, badge and detail work from their arguments alone.
 */
#include "control/DriveRowModel.h"

#include "disks/VolumeTrouble.h"
#include "platform/ByteCount.h"
#include "platform/DisplayName.h"

#include <algorithm>

DriveRowModel DriveRowModel::of(const Drive& drive, int indent, const EngineSnapshot& sources)
{
    DriveRowModel row;
    row.drive = drive;
    row.indent = indent;
    row.icon = iconOf(drive);
    row.mounted = drive.isMounted();
    row.label = labelOf(drive, sources.drives);

    // The lookup may be unset, and calling an empty std::function throws, so it is tested first.
    const std::optional<AvidMedia::State> avid =
        drive.isMounted() && sources.avid ? sources.avid(drive) : std::nullopt;
    row.badge = badgeOf(avid);
    // The switch offers the opposite of the current state. A conflict, no media or an unknown
    // state leaves the field at its default.
    if (avid && avid->kind() == AvidMedia::State::Kind::active)
        row.avid = AvidSwitch::deactivate;
    else if (avid && avid->kind() == AvidMedia::State::Kind::inactive)
        row.avid = AvidSwitch::activate;

    const std::optional<VolumeSpace::Space> space =
        drive.mountURL && sources.space ? sources.space(*drive.mountURL) : std::nullopt;
    const bool showFreeSpace = sources.config.showFreeSpace;
    const auto busy = sources.inFlight.constFind(drive.id);
    row.busy = busy != sources.inFlight.cend();
    // A share whose server died still reads as mounted: the row says why nothing works.
    const bool responding =
        !drive.mountURL || !sources.responding || sources.responding(*drive.mountURL);
    // Progress wins over "Not responding", which wins over the ordinary detail. The iterator is
    // dereferenced only when busy, because the end iterator must not be.
    row.status = row.busy      ? *busy
                 : !responding ? QStringLiteral("Not responding")
                               : detailOf(drive, space, showFreeSpace);
    // A total of zero would divide by zero below, so such a volume gets no bar.
    if (!row.busy && space && space->total > 0 && showFreeSpace) {
        // A volume can report more free than total bytes (some network file systems do): the
        // bar stays within its ends.
        const qint64 free = std::clamp<qint64>(space->free, 0, space->total);
        // With 1000 bytes in total and 250 free the used share is 0.75; a reported 1200 free is
        // cut to 1000 and gives 0.
        row.usedShare = double(space->total - free) / double(space->total);
        row.lowSpace = double(free) / double(space->total) < lowFreeShare;
    }

    const bool belowThreshold =
        sources.config.warnLowSpace && space && VolumeTrouble::isLowOnSpace(*space);
    // Separate from lowSpace, which colours nothing here: a mounted read-only drive warns even
    // with warnLowSpace off or the space unknown.
    row.warning = !row.busy && drive.isMounted() && (belowThreshold || drive.readOnly);

    // Mounted is tested first, so the locked flag matters only for a drive that is not mounted.
    row.button = drive.isMounted() ? QStringLiteral("Unmount")
                 : drive.locked    ? QStringLiteral("Unlock\u2026")
                                   : QStringLiteral("Mount");
    row.showInFileManager = drive.isMounted();
    if (drive.isMounted())
        row.stablePath = sources.stablePathOf(drive.id).value_or(QString());
    row.eject = drive.kind == Drive::Kind::local;
    return row;
}

QString DriveRowModel::iconOf(const Drive& drive)
{
    if (drive.kind == Drive::Kind::network)
        return QStringLiteral("network-server-symbolic");
    return drive.isMounted() ? QStringLiteral("drive-harddisk-symbolic")
                             : QStringLiteral("drive-removable-media-symbolic");
}

QString DriveRowModel::labelOf(const Drive& drive, const QList<Drive>& drives)
{
    const QString name = DisplayName::oneLine(drive.name);
    // The count includes the drive itself, so `drives` must contain it and more than one means a
    // namesake exists. Stored names are compared, not their one-line forms. Of two drives with the
    // same name, one with bsdName "sdb1" gets " (sdb1)" appended.
    const auto sameName = std::count_if(drives.cbegin(), drives.cend(), [&](const Drive& other) {
        return other.name == drive.name;
    });
    if (sameName > 1 && !drive.bsdName.isEmpty())
        return name + QStringLiteral(" (") + drive.bsdName + u')';
    return name;
}

QString DriveRowModel::badgeOf(const std::optional<AvidMedia::State>& state)
{
    if (!state)
        return {};
    switch (state->kind()) {
    case AvidMedia::State::Kind::active:
        return QStringLiteral("Avid on");
    case AvidMedia::State::Kind::conflict:
        return QStringLiteral("Avid ?!");
    case AvidMedia::State::Kind::inactive:
        return QStringLiteral("Avid off");
    case AvidMedia::State::Kind::none:
        break;
    }
    return {};
}

QString DriveRowModel::detailOf(const Drive& drive, const std::optional<VolumeSpace::Space>& space,
                                bool showFreeSpace)
{
    if (drive.isMounted()) {
        const QString access = drive.readOnly ? QStringLiteral(" \u00b7 read-only") : QString();
        // Without a space reading, or with the setting off, the text falls back to "Mounted"; the
        // read-only suffix is kept either way.
        if (showFreeSpace && space)
            return ByteCount::text(space->free) + QStringLiteral(" free of ") +
                   ByteCount::text(space->total) + access;
        return QStringLiteral("Mounted") + access;
    }
    // Tested before the kind, so a locked drive shows its size whatever its kind.
    if (drive.locked)
        return QStringLiteral("Locked \u00b7 ") + ByteCount::text(drive.size);
    if (drive.kind == Drive::Kind::network)
        return QStringLiteral("Not mounted \u00b7 network share");
    return QStringLiteral("Not mounted \u00b7 ") + ByteCount::text(drive.size);
}

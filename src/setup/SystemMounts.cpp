/*
 * Finds out which system mount points, and whether swap, depend on a given whole disk. uses()
 * reads the mount table, turns its entries into kernel device names through deviceOf(), and has
 * wholeDisksUnder() walk each relevant name down through sysfs to the devices with nothing beneath
 * them. Swap entries take the same walk, a swap file first being matched to the mount that holds
 * it. Nothing is cached, so every call sees the tables as they are at that moment.
 */
#include "setup/SystemMounts.h"

#include "platform/MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace
{

// Stacked block devices deeper than this are not real; a loop in what sysfs shows must not
// hang us.
constexpr int maxDepth = 16;

const QStringList systemFolders = {
    QStringLiteral("/bin"),  QStringLiteral("/boot"),  QStringLiteral("/efi"),
    QStringLiteral("/etc"),  QStringLiteral("/gnu"),   QStringLiteral("/home"),
    QStringLiteral("/lib"),  QStringLiteral("/lib64"), QStringLiteral("/nix"),
    QStringLiteral("/opt"),  QStringLiteral("/root"),  QStringLiteral("/sbin"),
    QStringLiteral("/snap"), QStringLiteral("/srv"),   QStringLiteral("/usr"),
    QStringLiteral("/var"),
};

QStringList lines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

SystemMounts::SystemMounts(QString procRoot, QString sysRoot)
    : m_procRoot(std::move(procRoot)), m_sysRoot(std::move(sysRoot))
{
}

bool SystemMounts::isSystemPath(const QString& mountPoint)
{
    if (mountPoint == QLatin1StringView("/"))
        return true;
    // The added slash makes the match stop at whole folder names: "/usr" and "/usr/local" count,
    // "/usrdata" does not.
    return std::any_of(systemFolders.cbegin(), systemFolders.cend(), [&](const QString& folder) {
        return mountPoint == folder || mountPoint.startsWith(folder + u'/');
    });
}

QList<SystemMounts::Mount> SystemMounts::mounts() const
{
    QList<Mount> result;
    for (const MountTable::Entry& entry : MountTable::read(m_procRoot))
        result.append({deviceOf(entry.majorMinor, entry.source), entry.mountPoint});
    return result;
}

QString SystemMounts::deviceOf(const QString& majorMinor, const QString& source) const
{
    // File systems such as btrfs report a device number of their own; their source names the
    // real device then.
    const QFileInfo byNumber(m_sysRoot + QStringLiteral("/dev/block/") + majorMinor);
    // Without the check for an empty number the path would be the folder dev/block itself, which
    // exists, and "block" would come back as the device. uses() passes an empty number for swap
    // partitions.
    if (!majorMinor.isEmpty() && byNumber.exists())
        return QFileInfo(byNumber.canonicalFilePath()).fileName();
    if (!source.startsWith(QLatin1StringView("/dev/")))
        return {};
    const QFileInfo node(source);
    // Links are followed because sysfs lists only kernel names: a link under /dev/mapper leads to
    // a node such as dm-0.
    const QString name =
        node.exists() ? QFileInfo(node.canonicalFilePath()).fileName() : node.fileName();
    return QFileInfo::exists(m_sysRoot + QStringLiteral("/class/block/") + name) ? name : QString();
}

QStringList SystemMounts::wholeDisksUnder(const QString& device, int depth) const
{
    const QString path =
        QFileInfo(m_sysRoot + QStringLiteral("/class/block/") + device).canonicalFilePath();
    if (path.isEmpty() || depth > maxDepth)
        return {};
    // sysfs keeps a partition's folder inside that of its disk, so the parent folder's name is the
    // disk: block/sda/sda1 gives "sda".
    if (QFileInfo::exists(path + QStringLiteral("/partition")))
        return wholeDisksUnder(QFileInfo(QFileInfo(path).path()).fileName(), depth + 1);
    const QStringList slaves =
        QDir(path + QStringLiteral("/slaves")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Nothing lies beneath, so the walk ends here. A missing slaves folder lists as empty too.
    if (slaves.isEmpty())
        return {device};
    // A RAID over two disks yields both. A disk reached along two branches appears twice, which
    // does not matter to uses(): it only asks contains().
    QStringList result;
    for (const QString& slave : slaves)
        result += wholeDisksUnder(slave, depth + 1);
    return result;
}

QStringList SystemMounts::uses(const QString& disk) const
{
    QStringList result;
    const QList<Mount> all = mounts();
    for (const Mount& mount : all) {
        if (!mount.device.isEmpty() && isSystemPath(mount.mountPoint) &&
            wholeDisksUnder(mount.device).contains(disk))
            result.append(mount.mountPoint);
    }
    // /proc/swaps: a header, then "file-name type size used priority".
    const QStringList swaps = lines(m_procRoot + QStringLiteral("/swaps"));
    // Starts at 1 to skip the header. An unreadable file gives no lines at all, so the loop does
    // not run.
    for (qsizetype i = 1; i < swaps.size(); ++i) {
        const QStringList fields =
            swaps.at(i).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (fields.size() < 2)
            continue;
        const QString name = MountTable::unescape(fields.at(0));
        QString device;
        if (fields.at(1) == QLatin1StringView("partition")) {
            device = deviceOf(QString(), name);
        } else {
            // A swap file lives on the file system with the longest mount point above it.
            qsizetype longest = -1;
            for (const Mount& mount : all) {
                const QString prefix =
                    mount.mountPoint.endsWith(u'/') ? mount.mountPoint : mount.mountPoint + u'/';
                // For /var/swapfile with "/" and "/var" mounted, both prefixes match, with lengths
                // 1 and 5, and "/var/" wins. The closing slash keeps "/var" from claiming
                // /variant/swapfile.
                if (name.startsWith(prefix) && prefix.size() > longest) {
                    longest = prefix.size();
                    device = mount.device;
                }
            }
        }
        if (!device.isEmpty() && wholeDisksUnder(device).contains(disk) &&
            !result.contains(QStringLiteral("swap")))
            result.append(QStringLiteral("swap"));
    }
    return result;
}

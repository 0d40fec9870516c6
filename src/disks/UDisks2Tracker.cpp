#include "disks/UDisks2Tracker.h"

#include "disks/UDisks2Names.h"

#include <algorithm>

namespace
{
using Interfaces = UDisks2PropertyCache::Interfaces;

// Partitions inside partitions and encryption inside encryption are rare but possible; a cycle
// in what the daemon reports is not, but must not hang us either.
constexpr int maxNesting = 16;

QString text(const QVariant& value)
{
    return value.toString();
}

bool isObjectPath(const QString& path)
{
    return !path.isEmpty() && path != u'/';
}
} // namespace

void UDisks2Tracker::serviceLost()
{
    QStringList gone(m_disks.cbegin(), m_disks.cend());
    std::sort(gone.begin(), gone.end());
    m_disks.clear();
    m_cache.clear();
    m_backingOf.clear();
    for (const QString& path : gone)
        Q_EMIT diskDisappeared(path);
}

void UDisks2Tracker::enumerationStarted()
{
    m_enumerating = true;
    m_removedDuringEnumeration.clear();
}

void UDisks2Tracker::enumerationFailed()
{
    m_enumerating = false;
    m_removedDuringEnumeration.clear();
}

void UDisks2Tracker::managedObjects(const ManagedObjects& answer)
{
    ManagedObjects objects = answer;
    if (m_enumerating) {
        for (auto it = m_removedDuringEnumeration.cbegin(); it != m_removedDuringEnumeration.cend();
             ++it) {
            const auto object = objects.find(QDBusObjectPath(it.key()));
            if (object == objects.end())
                continue;
            for (const QString& interface : it.value())
                object->remove(interface);
            if (object->isEmpty())
                objects.erase(object);
        }
        m_removedDuringEnumeration.clear();
        m_enumerating = false;
    }
    // Drives first, so that the blocks reported next can already be described.
    QStringList blocks;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        m_cache.addInterfaces(it.key().path(), it.value());
        if (it.key().path().startsWith(UDisks2::blockDevicesPrefix))
            blocks.append(it.key().path());
    }
    for (const QString& path : std::as_const(blocks))
        noteBacking(path);
    m_reportingPresent = true;
    for (const QString& path : std::as_const(blocks)) {
        if (isDisk(path) && !m_disks.contains(path)) {
            m_disks.insert(path);
            Q_EMIT diskAppeared(path);
        }
    }
    m_reportingPresent = false;
}

void UDisks2Tracker::interfacesAdded(const QString& path, const Interfaces& added)
{
    // Added back after a removal: the pending answer's copy is no longer stale.
    if (const auto removed = m_removedDuringEnumeration.find(path);
        removed != m_removedDuringEnumeration.end()) {
        for (auto it = added.cbegin(); it != added.cend(); ++it)
            removed->remove(it.key());
    }
    m_cache.addInterfaces(path, added);
    if (path.startsWith(UDisks2::drivesPrefix))
        driveChanged(path);
    else
        reconcile(path); // e.g. a file system was created on it
}

void UDisks2Tracker::interfacesRemoved(const QString& path, const QStringList& removed)
{
    if (m_enumerating)
        for (const QString& interface : removed)
            m_removedDuringEnumeration[path].insert(interface);
    m_cache.removeInterfaces(path, removed);
    reconcile(path);
}

void UDisks2Tracker::propertiesChanged(const QString& path, const QString& interface,
                                       const QVariantMap& changed, const QStringList& invalidated)
{
    if (!m_cache.changeProperties(path, interface, changed, invalidated))
        return;
    if (path.startsWith(UDisks2::drivesPrefix))
        driveChanged(path);
    else
        reconcile(path);
}

void UDisks2Tracker::noteBacking(const QString& path)
{
    const QString backing =
        text(m_cache.property(path, UDisks2::blockInterface, "CryptoBackingDevice"));
    if (isObjectPath(backing))
        m_backingOf.insert(path, backing);
}

void UDisks2Tracker::reconcile(const QString& changed)
{
    // A cleartext block came, changed (mounted) or went (locked): its encrypted disk changed.
    QString path = changed;
    for (int depth = 0; depth < maxNesting; ++depth) {
        noteBacking(path);
        const auto backing = m_backingOf.constFind(path);
        if (backing == m_backingOf.cend())
            break;
        const QString encrypted = *backing;
        if (!m_cache.contains(path))
            m_backingOf.remove(path);
        path = encrypted;
    }
    if (m_backingOf.contains(path))
        return; // a cycle in what the daemon reports
    // A medium arriving in a device that was already there (a card in a reader, an image on a
    // loop device) is a disk appearing; its removal is the disk going away.
    const bool wasDisk = m_disks.contains(path);
    const bool disk = isDisk(path);
    if (disk && !wasDisk) {
        m_disks.insert(path);
        Q_EMIT diskAppeared(path);
    } else if (!disk && wasDisk) {
        m_disks.remove(path);
        Q_EMIT diskDisappeared(path);
    } else if (disk) {
        Q_EMIT diskDescriptionChanged(path);
    }
}

void UDisks2Tracker::driveChanged(const QString& drive)
{
    for (const QString& disk : std::as_const(m_disks))
        if (driveOf(disk) == drive)
            Q_EMIT diskDescriptionChanged(disk);
}

bool UDisks2Tracker::isDisk(const QString& path) const
{
    // A device without a medium (an empty reader, an unused loop device) has size 0.
    return path.startsWith(UDisks2::blockDevicesPrefix) && !m_backingOf.contains(path) &&
           m_cache.hasInterface(path, UDisks2::blockInterface) &&
           m_cache.property(path, UDisks2::blockInterface, "Size").toULongLong() > 0;
}

std::optional<QString> UDisks2Tracker::driveOf(const QString& path) const
{
    const QString drive = text(m_cache.property(path, UDisks2::blockInterface, "Drive"));
    return isObjectPath(drive) ? std::optional<QString>(drive) : std::nullopt;
}

QString UDisks2Tracker::bsdName(const QString& disk) const
{
    QString device = text(m_cache.property(disk, UDisks2::blockInterface, "Device"));
    if (device.startsWith(QLatin1StringView("/dev/")))
        device.remove(0, 5);
    return device;
}

QString UDisks2Tracker::outermostPath(const QString& path) const
{
    QString current = path;
    for (int depth = 0; depth < maxNesting; ++depth) {
        QString next;
        if (m_cache.hasInterface(current, UDisks2::partitionInterface))
            next = text(m_cache.property(current, UDisks2::partitionInterface, "Table"));
        else
            next = text(m_cache.property(current, UDisks2::blockInterface, "CryptoBackingDevice"));
        if (!isObjectPath(next) || !m_cache.contains(next))
            break;
        current = next;
    }
    return current;
}

std::optional<QString> UDisks2Tracker::outermostWholeDisk(const QString& disk) const
{
    if (!m_cache.contains(disk))
        return std::nullopt;
    const QString outermost = outermostPath(disk);
    if (m_cache.hasInterface(outermost, UDisks2::partitionInterface))
        return std::nullopt; // its table is not known
    const QString name = bsdName(outermost);
    return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
}

std::optional<QString> UDisks2Tracker::diskForBsdName(const QString& name) const
{
    for (const QString& disk : m_disks)
        if (bsdName(disk) == name)
            return disk;
    return std::nullopt;
}

bool UDisks2Tracker::isEncrypted(const QString& path) const
{
    return m_cache.hasInterface(path, UDisks2::encryptedInterface);
}

std::optional<QString> UDisks2Tracker::cleartextOf(const QString& encrypted) const
{
    if (!isEncrypted(encrypted))
        return std::nullopt;
    // The backing link of the cleartext block is what UDisks2 itself goes by (its
    // Encrypted.CleartextDevice property is newer and may lag behind the object).
    for (auto it = m_backingOf.cbegin(); it != m_backingOf.cend(); ++it)
        if (it.value() == encrypted && m_cache.hasInterface(it.key(), UDisks2::blockInterface))
            return it.key();
    return std::nullopt;
}

QString UDisks2Tracker::filesystemOf(const QString& disk) const
{
    return cleartextOf(disk).value_or(disk);
}

QStringList UDisks2Tracker::disksOn(const QString& wholeDiskName) const
{
    QStringList disks;
    for (const QString& disk : std::as_const(m_disks))
        if (outermostWholeDisk(disk) == wholeDiskName)
            disks.append(disk);
    std::sort(disks.begin(), disks.end());
    return disks;
}

#include "moc_UDisks2Tracker.cpp"

#include "disks/UDisks2Service.h"

#include "disks/DisksLog.h"
#include "disks/UDisks2Names.h"
#include "disks/VolumeTrouble.h"
#include "disks/VolumeUuid.h"
#include "platform/MountTable.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <algorithm>

namespace
{
using Interfaces = UDisks2PropertyCache::Interfaces;

// Partitions inside partitions and encryption inside encryption are rare but possible; a cycle
// in what the daemon reports is not, but must not hang us either.
constexpr int maxNesting = 16;

// Unmounting flushes what is still being written, which can take minutes on a slow drive; a
// shorter time-out would report a failure for an unmount that is still going on.
constexpr int requestTimeoutMs = 30 * 60 * 1000;

QString text(const QVariant& value)
{
    return value.toString();
}

std::optional<QString> nonEmpty(const QString& value)
{
    const QString trimmed = value.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

bool isObjectPath(const QString& path)
{
    return !path.isEmpty() && path != u'/';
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

bool mentions(const QString& text, const char* words)
{
    return text.contains(QLatin1StringView(words), Qt::CaseInsensitive);
}
} // namespace

UDisks2Service::UDisks2Service(QDBusConnection bus, QObject* parent)
    : DiskService(parent), m_bus(std::move(bus))
{
    qDBusRegisterMetaType<UDisks2PropertyCache::Properties>();
    qDBusRegisterMetaType<Interfaces>();
    qDBusRegisterMetaType<ManagedObjects>();
}

bool UDisks2Service::connectToService(Reporting reporting)
{
    if (m_connected)
        return true;
    if (!m_bus.isConnected())
        return false;
    m_connected = true;
    if (reporting == Reporting::present) {
        enumerate();
        return true;
    }

    // Subscribe before asking, so that nothing that happens meanwhile is missed.
    const QString service(UDisks2::service);
    m_bus.connect(service, QString(UDisks2::rootPath), QString(UDisks2::objectManagerInterface),
                  QStringLiteral("InterfacesAdded"), this, SLOT(onInterfacesAdded(QDBusMessage)));
    m_bus.connect(service, QString(UDisks2::rootPath), QString(UDisks2::objectManagerInterface),
                  QStringLiteral("InterfacesRemoved"), this,
                  SLOT(onInterfacesRemoved(QDBusMessage)));
    // One match for every object of the service.
    m_bus.connect(service, QString(), QString(UDisks2::propertiesInterface),
                  QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QDBusMessage)));

    m_watcher =
        new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &UDisks2Service::onOwnerChanged);
    enumerate();
    return true;
}

void UDisks2Service::enumerate()
{
    const quint64 generation = ++m_enumeration;
    applyEnumerationStarted();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString(UDisks2::service), QString(UDisks2::rootPath),
        QString(UDisks2::objectManagerInterface), QStringLiteral("GetManagedObjects"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (generation != m_enumeration)
                    return;
                QDBusPendingReply<ManagedObjects> reply = *finished;
                if (reply.isError()) {
                    m_enumerating = false;
                    m_removedDuringEnumeration.clear();
                    m_answered = true;
                    m_running = false;
                    Q_EMIT unavailable(reply.error().message());
                    return;
                }
                applyManagedObjects(reply.value());
            });
}

void UDisks2Service::onOwnerChanged(const QString&, const QString& oldOwner,
                                    const QString& newOwner)
{
    if (!oldOwner.isEmpty())
        applyServiceLost();
    if (!newOwner.isEmpty())
        enumerate();
}

void UDisks2Service::applyServiceLost()
{
    QStringList gone(m_disks.cbegin(), m_disks.cend());
    std::sort(gone.begin(), gone.end());
    m_disks.clear();
    m_cache.clear();
    m_backingOf.clear();
    m_answered = false;
    m_running = false;
    for (const QString& path : gone)
        Q_EMIT diskDisappeared(path);
}

void UDisks2Service::applyEnumerationStarted()
{
    m_enumerating = true;
    m_removedDuringEnumeration.clear();
}

void UDisks2Service::applyManagedObjects(const ManagedObjects& answer)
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
    m_answered = true;
    m_running = true;
    Q_EMIT enumerated();
}

void UDisks2Service::applyInterfacesAdded(const QString& path, const Interfaces& added)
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

void UDisks2Service::applyInterfacesRemoved(const QString& path, const QStringList& removed)
{
    if (m_enumerating)
        for (const QString& interface : removed)
            m_removedDuringEnumeration[path].insert(interface);
    m_cache.removeInterfaces(path, removed);
    reconcile(path);
}

void UDisks2Service::applyPropertiesChanged(const QString& path, const QString& interface,
                                            const QVariantMap& changed,
                                            const QStringList& invalidated)
{
    if (!m_cache.changeProperties(path, interface, changed, invalidated))
        return;
    if (path.startsWith(UDisks2::drivesPrefix))
        driveChanged(path);
    else
        reconcile(path);
}

void UDisks2Service::noteBacking(const QString& path)
{
    const QString backing =
        text(m_cache.property(path, UDisks2::blockInterface, "CryptoBackingDevice"));
    if (isObjectPath(backing))
        m_backingOf.insert(path, backing);
}

void UDisks2Service::reconcile(const QString& changed)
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

void UDisks2Service::driveChanged(const QString& drive)
{
    for (const QString& disk : std::as_const(m_disks))
        if (driveOf(disk) == drive)
            Q_EMIT diskDescriptionChanged(disk);
}

void UDisks2Service::onInterfacesAdded(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2)
        return;
    const QString path = args.at(0).value<QDBusObjectPath>().path();
    applyInterfacesAdded(path, qdbus_cast<Interfaces>(args.at(1)));
}

void UDisks2Service::onInterfacesRemoved(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2)
        return;
    const QString path = args.at(0).value<QDBusObjectPath>().path();
    applyInterfacesRemoved(path, args.at(1).toStringList());
}

void UDisks2Service::onPropertiesChanged(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 3 || !message.path().startsWith(UDisks2::rootPath))
        return;
    applyPropertiesChanged(message.path(), args.at(0).toString(),
                           qdbus_cast<QVariantMap>(args.at(1)), args.at(2).toStringList());
}

bool UDisks2Service::isDisk(const QString& path) const
{
    // A device without a medium (an empty reader, an unused loop device) has size 0.
    return path.startsWith(UDisks2::blockDevicesPrefix) && !m_backingOf.contains(path) &&
           m_cache.hasInterface(path, UDisks2::blockInterface) &&
           m_cache.property(path, UDisks2::blockInterface, "Size").toULongLong() > 0;
}

std::optional<QString> UDisks2Service::driveOf(const QString& path) const
{
    const QString drive = text(m_cache.property(path, UDisks2::blockInterface, "Drive"));
    return isObjectPath(drive) ? std::optional<QString>(drive) : std::nullopt;
}

QString UDisks2Service::bsdName(const DiskHandle& disk) const
{
    QString device = text(m_cache.property(disk, UDisks2::blockInterface, "Device"));
    if (device.startsWith(QLatin1StringView("/dev/")))
        device.remove(0, 5);
    return device;
}

std::optional<DiskDescription> UDisks2Service::description(const DiskHandle& disk) const
{
    if (!m_disks.contains(disk))
        return std::nullopt;
    const auto block = [&](const char* name) {
        return m_cache.property(disk, UDisks2::blockInterface, name);
    };
    DiskDescription d;
    const bool hasFilesystem = m_cache.hasInterface(disk, UDisks2::filesystemInterface);
    d.volumeMountable = hasFilesystem &&
                        text(block("IdUsage")) == QLatin1StringView("filesystem") &&
                        !block("HintIgnore").toBool();
    // UDisks2's own judgement of "not removable and not hot-pluggable" (loop devices included,
    // unless a udev rule says otherwise).
    d.deviceInternal = block("HintSystem").toBool();
    d.volumeNetwork = false; // network file systems never appear as block devices
    if (const auto drive = driveOf(disk)) {
        const auto driveProperty = [&](const char* name) {
            return text(m_cache.property(*drive, UDisks2::driveInterface, name));
        };
        d.deviceModel = nonEmpty(driveProperty("Vendor") + u' ' + driveProperty("Model"));
        d.deviceProtocol = nonEmpty(driveProperty("ConnectionBus"));
        readHealth(*drive, d);
    }
    d.volumeName = nonEmpty(text(block("IdLabel")));
    if (const QVariant hint = block("HintAuto"); hint.isValid())
        d.autoMount = hint.toBool();
    d.volumeUUID = VolumeUuid::fromFilesystem(text(block("IdType")), text(block("IdUUID")));
    d.filesystemType = nonEmpty(text(block("IdType")));
    d.mediumReadOnly = block("ReadOnly").toBool();
    if (!d.volumeUUID && hasFilesystem && !isEncrypted(disk))
        d.volumeUUID = fallbackId(disk);
    bool sized = false;
    const qlonglong size = block("Size").toLongLong(&sized);
    if (sized)
        d.mediaSize = size;
    const QString filesystem = filesystemOf(disk);
    if (isEncrypted(disk)) {
        // The container's own id (the LUKS UUID) is the drive's, locked or open; the name and
        // the mount are those of the file system inside once it is open.
        d.encryption = schemeOf(text(block("IdType")));
        d.locked = filesystem == disk;
        const bool openFilesystem =
            !*d.locked && m_cache.hasInterface(filesystem, UDisks2::filesystemInterface) &&
            text(m_cache.property(filesystem, UDisks2::blockInterface, "IdUsage")) ==
                QLatin1StringView("filesystem");
        d.volumeMountable = !block("HintIgnore").toBool() && (*d.locked || openFilesystem);
        if (!*d.locked)
            if (auto inner = nonEmpty(
                    text(m_cache.property(filesystem, UDisks2::blockInterface, "IdLabel"))))
                d.volumeName = inner;
        if (!d.volumeUUID)
            // VeraCrypt headers carry no identifier: the partition's own is as stable.
            d.volumeUUID = VolumeUuid::fromFilesystem(
                QStringLiteral("crypto-partition"),
                text(m_cache.property(disk, UDisks2::partitionInterface, "UUID")));
    }
    if (m_cache.hasInterface(filesystem, UDisks2::filesystemInterface)) {
        const QStringList mountPoints =
            m_cache.property(filesystem, UDisks2::filesystemInterface, "MountPoints")
                .toStringList();
        if (!mountPoints.isEmpty() && !mountPoints.first().isEmpty()) {
            d.volumePath = QUrl::fromLocalFile(mountPoints.first());
            if (filesystem != disk)
                d.filesystemType =
                    nonEmpty(text(m_cache.property(filesystem, UDisks2::blockInterface, "IdType")));
            d.readOnly = *d.mediumReadOnly || mountedReadOnly(mountPoints.first());
        }
    }
    return d;
}

std::optional<QUuid> UDisks2Service::fallbackId(const QString& disk) const
{
    const bool partition = m_cache.hasInterface(disk, UDisks2::partitionInterface);
    const auto partitionProperty = [&](const char* name) {
        return m_cache.property(disk, UDisks2::partitionInterface, name);
    };
    const auto drive = driveOf(disk);
    const QString serial =
        drive ? text(m_cache.property(*drive, UDisks2::driveInterface, "Serial")) : QString();
    return VolumeUuid::fallback(text(m_cache.property(disk, UDisks2::blockInterface, "IdType")),
                                partition ? text(partitionProperty("UUID")) : QString(), serial,
                                partition ? partitionProperty("Number").toInt() : 0);
}

void UDisks2Service::readHealth(const QString& drive, DiskDescription& d) const
{
    // Only what udisksd already holds: asking the drive (SmartUpdate) would wake one that sleeps.
    if (!m_cache.hasInterface(drive, UDisks2::driveAtaInterface))
        return;
    const auto ata = [&](const char* name) {
        return m_cache.property(drive, UDisks2::driveAtaInterface, name);
    };
    if (!ata("SmartSupported").toBool() || ata("SmartUpdated").toULongLong() == 0)
        return;
    d.smartFailing = ata("SmartFailing").toBool();
    d.smartBadSectors = ata("SmartNumBadSectors").toLongLong();
}

bool UDisks2Service::mountedReadOnly(const QString& mountPoint)
{
    // The kernel may open a file system read-only by itself (a journaled HFS+ volume, ext4 after
    // an error) with UDisks2 reporting an ordinary mount; its table says so. It is read from
    // procfs, which never waits for a device.
    for (const MountTable::Entry& entry : MountTable::read())
        if (entry.mountPoint == mountPoint)
            return entry.readOnly;
    return false;
}

QString UDisks2Service::outermostPath(const QString& path) const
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

std::optional<QString> UDisks2Service::outermostWholeDisk(const DiskHandle& disk) const
{
    if (!m_cache.contains(disk))
        return std::nullopt;
    const QString outermost = outermostPath(disk);
    if (m_cache.hasInterface(outermost, UDisks2::partitionInterface))
        return std::nullopt; // its table is not known
    const QString name = bsdName(outermost);
    return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
}

std::optional<DiskHandle> UDisks2Service::diskForBsdName(const QString& name) const
{
    for (const QString& disk : m_disks)
        if (bsdName(disk) == name)
            return disk;
    return std::nullopt;
}

bool UDisks2Service::isEncrypted(const QString& path) const
{
    return m_cache.hasInterface(path, UDisks2::encryptedInterface);
}

std::optional<QString> UDisks2Service::cleartextOf(const QString& encrypted) const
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

QString UDisks2Service::filesystemOf(const QString& disk) const
{
    return cleartextOf(disk).value_or(disk);
}

DiskError UDisks2Service::diskError(const QDBusError& error, const QString& method)
{
    DiskError result;
    result.name = error.name();
    result.text = error.message();
    const bool catchAll = result.name == UDisks2::Error::failed;
    if (result.name == UDisks2::Error::deviceBusy)
        result.kind = DiskError::Kind::busy;
    else if (catchAll && method == QLatin1StringView("Unlock") &&
             (mentions(result.text, "Operation not permitted") ||
              mentions(result.text, "incorrect passphrase") ||
              mentions(result.text, "No key available")))
        result.kind = DiskError::Kind::wrongPassphrase;
    else if (catchAll && method == QLatin1StringView("Lock") && mentions(result.text, "busy"))
        result.kind = DiskError::Kind::busy;
    else if (result.name == UDisks2::Error::notAuthorized ||
             result.name == UDisks2::Error::notAuthorizedCanObtain ||
             result.name == UDisks2::Error::notAuthorizedDismissed)
        result.kind = DiskError::Kind::notPermitted;
    else if (error.type() == QDBusError::UnknownObject ||
             error.type() == QDBusError::UnknownInterface)
        result.kind = DiskError::Kind::notFound;
    else if (method == QLatin1StringView("Mount"))
        result.kind = VolumeTrouble::mountRefusal(result.text);
    return result;
}

void UDisks2Service::request(const QString& path, QLatin1StringView interface,
                             const QString& method, const QVariantList& arguments, int timeoutMs,
                             Reply reply)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(QString(UDisks2::service), path, QString(interface), method);
    message.setArguments(arguments);
    // Every request is one the user asked for (or one the policy makes on the user's behalf):
    // the desktop's authentication agent may ask for a password where the system's policy wants
    // one, instead of a flat refusal.
    message.setInteractiveAuthorizationAllowed(true);
    qCDebug(lcDisks) << "UDisks2 call" << method << "on" << path;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [method, path, reply = std::move(reply)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (finished->isError()) {
                    const DiskError error = diskError(finished->error(), method);
                    qCDebug(lcDisks) << "UDisks2" << method << "on" << path
                                     << "failed:" << error.name << error.text;
                    reply(error, finished->reply());
                } else {
                    qCDebug(lcDisks) << "UDisks2" << method << "on" << path << "done";
                    reply(std::nullopt, finished->reply());
                }
            });
}

void UDisks2Service::call(const QString& path, QLatin1StringView interface, const QString& method,
                          const QVariantMap& options, Completion completion)
{
    request(path, interface, method, {options}, requestTimeoutMs,
            [completion = std::move(completion)](std::optional<DiskError> error,
                                                 const QDBusMessage&) { completion(error); });
}

void UDisks2Service::postError(Completion completion, const DiskError& error)
{
    QMetaObject::invokeMethod(
        this, [completion = std::move(completion), error] { completion(error); },
        Qt::QueuedConnection);
}

void UDisks2Service::mount(const DiskHandle& disk, Completion completion)
{
    mountWith(disk, {}, std::move(completion));
}

void UDisks2Service::mountReadOnly(const DiskHandle& disk, Completion completion)
{
    mountWith(disk, {{QStringLiteral("options"), QString(UDisks2::readOnlyOption)}},
              std::move(completion));
}

void UDisks2Service::mountWith(const DiskHandle& disk, const QVariantMap& options,
                               Completion completion)
{
    const QString filesystem = filesystemOf(disk);
    if (isEncrypted(disk) && filesystem == disk) {
        postError(std::move(completion),
                  {DiskError::Kind::other, {}, QStringLiteral("The drive is locked.")});
        return;
    }
    const QString type = text(m_cache.property(filesystem, UDisks2::blockInterface, "IdType"));
    // Mounted by someone else (the desktop's automounter, a second click) between the look and
    // the request: what was asked for is done.
    call(filesystem, UDisks2::filesystemInterface, QStringLiteral("Mount"), options,
         [type, completion = std::move(completion)](std::optional<DiskError> error) {
             if (error && goalReached(*error, QStringLiteral("Mount")))
                 error.reset();
             if (error) {
                 error->filesystem = type;
                 // udisksd mounts a type it has no driver for all the same; the kernel's answer
                 // ("wrong fs type, bad option, bad superblock") does not say so.
                 if (error->kind == DiskError::Kind::other && VolumeTrouble::isUnsupported(type))
                     error->kind = DiskError::Kind::unsupported;
             }
             completion(error);
         });
}

bool UDisks2Service::goalReached(const DiskError& error, const QString& method)
{
    if (method == QLatin1StringView("Mount"))
        return error.name == UDisks2::Error::alreadyMounted;
    if (method == QLatin1StringView("Unmount"))
        return error.name == UDisks2::Error::notMounted;
    return false;
}

void UDisks2Service::unmount(const DiskHandle& disk, UnmountMode mode, Completion completion)
{
    QVariantMap options;
    if (mode == UnmountMode::force)
        options.insert(QStringLiteral("force"), true);
    const QString filesystem = filesystemOf(disk);
    if (isEncrypted(disk) && filesystem == disk) {
        // Locked: nothing of it is mounted.
        QMetaObject::invokeMethod(
            this, [completion = std::move(completion)] { completion(std::nullopt); },
            Qt::QueuedConnection);
        return;
    }
    // Unmounted by someone else (the desktop, a terminal, a second click) between the look and
    // the request: what was asked for is done, and an eject goes on to power the disk down.
    call(filesystem, UDisks2::filesystemInterface, QStringLiteral("Unmount"), options,
         [completion = std::move(completion)](std::optional<DiskError> error) {
             if (error && goalReached(*error, QStringLiteral("Unmount")))
                 error.reset();
             completion(error);
         });
}

void UDisks2Service::unlock(const DiskHandle& disk, const QString& passphrase,
                            Completion completion)
{
    // The passphrase is an argument of the call and nothing else: the request's trace names
    // the method and the object only.
    request(disk, UDisks2::encryptedInterface, QStringLiteral("Unlock"),
            {passphrase, QVariant::fromValue(QVariantMap{})}, requestTimeoutMs,
            [completion = std::move(completion)](std::optional<DiskError> error,
                                                 const QDBusMessage&) { completion(error); });
}

void UDisks2Service::lock(const DiskHandle& disk, Completion completion)
{
    if (!cleartextOf(disk)) {
        QMetaObject::invokeMethod(
            this, [completion = std::move(completion)] { completion(std::nullopt); },
            Qt::QueuedConnection);
        return;
    }
    call(disk, UDisks2::encryptedInterface, QStringLiteral("Lock"), {}, std::move(completion));
}

QStringList UDisks2Service::disksOn(const QString& wholeDiskName) const
{
    QStringList disks;
    for (const QString& disk : std::as_const(m_disks))
        if (outermostWholeDisk(disk) == wholeDiskName)
            disks.append(disk);
    std::sort(disks.begin(), disks.end());
    return disks;
}

void UDisks2Service::eject(const DiskHandle& wholeDisk, Completion completion)
{
    QStringList mounted;
    for (const QString& disk : disksOn(bsdName(wholeDisk))) {
        const QStringList points =
            m_cache.property(filesystemOf(disk), UDisks2::filesystemInterface, "MountPoints")
                .toStringList();
        if (!points.isEmpty())
            mounted.append(disk);
    }
    unmountAll(mounted, wholeDisk, std::move(completion));
}

void UDisks2Service::unmountAll(QStringList mounted, const QString& wholeDisk,
                                Completion completion)
{
    // One after the other, stopping at the first refusal: a disk with a busy volume stays
    // powered, and its other volumes are not left half-handled by parallel requests.
    if (mounted.isEmpty()) {
        // Then every open encrypted volume is closed: a drive powered down under an open
        // cleartext device leaves a dead mapping behind, and its data unsynced.
        QStringList open;
        for (const QString& disk : disksOn(bsdName(wholeDisk)))
            if (cleartextOf(disk))
                open.append(disk);
        lockAll(open, wholeDisk, std::move(completion));
        return;
    }
    const QString next = mounted.takeFirst();
    unmount(next, UnmountMode::normal,
            [this, mounted, wholeDisk, completion](std::optional<DiskError> error) {
                if (error)
                    completion(error);
                else
                    unmountAll(mounted, wholeDisk, completion);
            });
}

void UDisks2Service::lockAll(QStringList open, const QString& wholeDisk, Completion completion)
{
    if (open.isEmpty()) {
        detach(wholeDisk, std::move(completion));
        return;
    }
    const QString next = open.takeFirst();
    lock(next, [this, open, wholeDisk, completion](std::optional<DiskError> error) {
        if (error)
            completion(error);
        else
            lockAll(open, wholeDisk, completion);
    });
}

DetachStep::Step UDisks2Service::detachStep(const DiskHandle& wholeDisk) const
{
    const auto drive = driveOf(wholeDisk);
    const auto driveProperty = [&](const char* name) {
        return drive ? m_cache.property(*drive, UDisks2::driveInterface, name) : QVariant();
    };
    return DetachStep::choose(
        {driveProperty("CanPowerOff").toBool(), driveProperty("Ejectable").toBool(),
         driveProperty("MediaRemovable").toBool(), driveProperty("Optical").toBool(),
         sharesItsDevice(drive), m_cache.hasInterface(wholeDisk, UDisks2::loopInterface)});
}

bool UDisks2Service::sharesItsDevice(const std::optional<QString>& drive) const
{
    // UDisks2 gives every USB drive the USB device's SiblingId; only a second drive with the same
    // one (another slot of a card reader) makes it a device that serves more than this drive.
    if (!drive)
        return false;
    const QString sibling =
        m_cache.property(*drive, UDisks2::driveInterface, "SiblingId").toString();
    if (sibling.isEmpty())
        return false;
    const QStringList paths = m_cache.paths();
    return std::any_of(paths.cbegin(), paths.cend(), [&](const QString& other) {
        return other != *drive && m_cache.hasInterface(other, UDisks2::driveInterface) &&
               m_cache.property(other, UDisks2::driveInterface, "SiblingId").toString() == sibling;
    });
}

void UDisks2Service::detach(const QString& wholeDisk, Completion completion)
{
    const auto drive = driveOf(wholeDisk);
    switch (detachStep(wholeDisk)) {
    case DetachStep::Step::powerOff:
        call(*drive, UDisks2::driveInterface, QStringLiteral("PowerOff"), {},
             std::move(completion));
        return;
    case DetachStep::Step::ejectMedium:
        call(*drive, UDisks2::driveInterface, QStringLiteral("Eject"), {}, std::move(completion));
        return;
    case DetachStep::Step::deleteLoop:
        call(wholeDisk, UDisks2::loopInterface, QStringLiteral("Delete"), {},
             std::move(completion));
        return;
    case DetachStep::Step::none:
        break;
    }
    const DiskError error{
        DiskError::Kind::other, {}, QStringLiteral("The disk can't be ejected or powered off.")};
    QMetaObject::invokeMethod(
        this, [completion, error] { completion(error); }, Qt::QueuedConnection);
}

#include "moc_UDisks2Service.cpp"

#include "setup/UDisks2SetupDisks.h"

#include "disks/UDisks2Names.h"
#include "disks/UDisks2PropertyCache.h"
#include "disks/UDisks2Service.h"
#include "platform/NameOrder.h"
#include "setup/SystemMounts.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace
{

// The setup sheet's disk listing waits this long for the daemon.
constexpr int listTimeoutMs = 20 * 1000;
// Formatting a large disk, or a password typed into the authentication dialog, takes time; each
// step gets ten minutes before it counts as failed.
constexpr int stepTimeoutMs = 600 * 1000;
constexpr int maxNesting = 16;

QString text(const QVariant& value)
{
    return value.toString();
}

bool isObjectPath(const QString& path)
{
    return !path.isEmpty() && path != u'/';
}

QString deviceName(const QString& device)
{
    return device.startsWith(QLatin1StringView("/dev/")) ? device.mid(5) : device;
}

QDBusMessage methodCall(const QString& path, QLatin1StringView interface, const char* method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString(UDisks2::service), path, QString(interface), QLatin1StringView(method));
    message.setInteractiveAuthorizationAllowed(true);
    return message;
}

// The object path of the whole disk carrying `path`, following partitions and encryption out.
QString outermost(const UDisks2PropertyCache& objects, QString path)
{
    for (int depth = 0; depth < maxNesting; ++depth) {
        QString next;
        if (objects.hasInterface(path, UDisks2::partitionInterface))
            next = text(objects.property(path, UDisks2::partitionInterface, "Table"));
        else
            next = text(objects.property(path, UDisks2::blockInterface, "CryptoBackingDevice"));
        if (!isObjectPath(next) || !objects.contains(next))
            break;
        path = next;
    }
    return path;
}

} // namespace

UDisks2SetupDisks::UDisks2SetupDisks(QDBusConnection bus, SystemUses systemUses, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_systemUses(std::move(systemUses))
{
    if (!m_systemUses)
        m_systemUses = [](const QString& disk) { return SystemMounts().uses(disk); };
    qDBusRegisterMetaType<UDisks2PropertyCache::Properties>();
    qDBusRegisterMetaType<UDisks2PropertyCache::Interfaces>();
    qDBusRegisterMetaType<UDisks2Service::ManagedObjects>();
}

QList<SetupDisks::WholeDisk>
UDisks2SetupDisks::wholeDisks(const UDisks2PropertyCache& objects) const
{
    QHash<QString, QStringList> mounted; // whole disk path -> mounted file systems on it
    QStringList candidates;
    for (const QString& path : objects.paths()) {
        if (!objects.hasInterface(path, UDisks2::blockInterface))
            continue;
        const QStringList points =
            objects.property(path, UDisks2::filesystemInterface, "MountPoints").toStringList();
        if (!points.isEmpty())
            mounted[outermost(objects, path)].append(
                deviceName(text(objects.property(path, UDisks2::blockInterface, "Device"))));
        const bool partition = objects.hasInterface(path, UDisks2::partitionInterface);
        const bool cleartext = isObjectPath(
            text(objects.property(path, UDisks2::blockInterface, "CryptoBackingDevice")));
        if (!partition && !cleartext)
            candidates.append(path);
    }

    QList<WholeDisk> result;
    for (const QString& path : std::as_const(candidates)) {
        const auto block = [&](const char* name) {
            return objects.property(path, UDisks2::blockInterface, name);
        };
        WholeDisk disk;
        disk.id = deviceName(text(block("Device")));
        disk.size = block("Size").toLongLong();
        // No medium (an empty card reader, a loop device without a file): nothing to erase.
        if (disk.id.isEmpty() || disk.size <= 0)
            continue;
        const QString drive = text(block("Drive"));
        const bool loop = objects.hasInterface(path, UDisks2::loopInterface);
        const auto driveProperty = [&](const char* name) {
            return objects.property(drive, UDisks2::driveInterface, name);
        };
        const bool hasDrive = isObjectPath(drive) && objects.contains(drive);
        if (hasDrive) {
            disk.model =
                (text(driveProperty("Vendor")) + u' ' + text(driveProperty("Model"))).trimmed();
            disk.identity = drive;
        } else if (loop) {
            disk.identity = QStringLiteral("loop:") +
                            text(objects.property(path, UDisks2::loopInterface, "BackingFile"));
        }
        // UDisks2's system flag already means "neither removable nor hot-pluggable"; loop
        // devices count as external only where udev cleared that flag.
        const bool removable = hasDrive && (driveProperty("Removable").toBool() ||
                                            driveProperty("MediaRemovable").toBool());
        disk.external = !block("HintSystem").toBool() && (removable || loop);
        disk.mountedVolumes = mounted.value(path);
        std::sort(disk.mountedVolumes.begin(), disk.mountedVolumes.end());
        disk.systemUses = m_systemUses(disk.id);
        result.append(disk);
    }
    NameOrder::sort(result, &WholeDisk::id);
    return result;
}

void UDisks2SetupDisks::wholeDisks(ListCompletion completion)
{
    const QDBusMessage message = QDBusMessage::createMethodCall(
        QString(UDisks2::service), QString(UDisks2::rootPath),
        QString(UDisks2::objectManagerInterface), QStringLiteral("GetManagedObjects"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, listTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, completion](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                QDBusPendingReply<UDisks2Service::ManagedObjects> reply = *finished;
                if (reply.isError()) {
                    completion({});
                    return;
                }
                UDisks2PropertyCache objects;
                const UDisks2Service::ManagedObjects managed = reply.value();
                for (auto it = managed.cbegin(); it != managed.cend(); ++it)
                    objects.addInterfaces(it.key().path(), it.value());
                m_paths.clear();
                for (const QString& path : objects.paths()) {
                    const QString name =
                        deviceName(text(objects.property(path, UDisks2::blockInterface, "Device")));
                    if (!name.isEmpty())
                        m_paths.insert(name, path);
                }
                completion(wholeDisks(objects));
            });
}

QString UDisks2SetupDisks::pathOf(const QString& device) const
{
    return m_paths.value(device, UDisks2::blockDevicesPrefix + device);
}

void UDisks2SetupDisks::call(const QDBusMessage& message,
                             std::function<void(const QDBusMessage& reply)> done, Completion failed)
{
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, stepTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done), failed = std::move(failed)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                if (w->isError())
                    failed(w->error().message());
                else
                    done(w->reply());
            });
}

void UDisks2SetupDisks::unmount(const QString& device, Completion completion)
{
    QDBusMessage message = methodCall(pathOf(device), UDisks2::filesystemInterface, "Unmount");
    message << QVariantMap();
    call(
        message, [completion](const QDBusMessage&) { completion(std::nullopt); }, completion);
}

void UDisks2SetupDisks::createPartitionTable(const QString& disk, Completion completion)
{
    QDBusMessage message = methodCall(pathOf(disk), UDisks2::blockInterface, "Format");
    message << QStringLiteral("gpt") << QVariantMap();
    call(
        message, [completion](const QDBusMessage&) { completion(std::nullopt); }, completion);
}

void UDisks2SetupDisks::createVolume(const QString& disk, const VolumeLayout::Partition& partition,
                                     VolumeCompletion completion)
{
    QVariantMap format;
    if (!partition.label.isEmpty())
        format.insert(QStringLiteral("label"), partition.label);
    // The new volume belongs to whoever built it, not to root: an editor must be able to write
    // to it. exFAT keeps no owners.
    if (partition.fileSystem == QLatin1StringView("ext4"))
        format.insert(QStringLiteral("take-ownership"), true);
    QDBusMessage message =
        methodCall(pathOf(disk), UDisks2::partitionTableInterface, "CreatePartitionAndFormat");
    message << quint64(partition.offset) << quint64(partition.size) << partition.partitionType
            << partition.partitionName << QVariantMap() << partition.fileSystem << format;
    const auto failed = [completion](Error error) { completion(error, {}); };
    call(
        message,
        [this, completion, failed](const QDBusMessage& reply) {
            const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
            QDBusMessage get = QDBusMessage::createMethodCall(QString(UDisks2::service), path,
                                                              QString(UDisks2::propertiesInterface),
                                                              QStringLiteral("Get"));
            get << QString(UDisks2::blockInterface) << QStringLiteral("Device");
            call(
                get,
                [completion](const QDBusMessage& answer) {
                    const QVariant value = UDisks2PropertyCache::normalized(
                        answer.arguments().value(0).value<QDBusVariant>().variant());
                    completion(std::nullopt, deviceName(value.toString()));
                },
                failed);
        },
        failed);
}

#include "moc_UDisks2SetupDisks.cpp"

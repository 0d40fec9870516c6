/*
 * Lists whole disks from the adaptor's cached objects and turns each setup step into a D-Bus
 * request to UDisks2. The listing takes one pass to pick the candidates and collect mounted file
 * systems, and a second to describe each disk. The steps that change a disk resolve its kernel
 * name with pathOf(), send their request with the long step timeout, and pass the outcome to the
 * completion as an optional error text. The service is held by reference and must stay alive as
 * long as this object is used.
 */
#include "setup/UDisks2SetupDisks.h"

#include "disks/UDisks2Names.h"
#include "disks/UDisks2PropertyCache.h"
#include "disks/UDisks2Service.h"
#include "platform/NameOrder.h"
#include "setup/SystemMounts.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QHash>
#include <QTimer>

namespace
{

// The setup sheet's disk listing waits this long for the daemon's first answer.
constexpr int listTimeoutMs = 20 * 1000;
// Formatting a large disk, or a password typed into the authentication dialog, takes time; each
// step gets ten minutes before it counts as failed.
constexpr int stepTimeoutMs = 600 * 1000;

QString text(const QVariant& value)
{
    return value.toString();
}

// D-Bus has no null object path, so UDisks2 writes "/" where a property refers to nothing; an
// absent property reads as empty text.
bool isObjectPath(const QString& path)
{
    return !path.isEmpty() && path != u'/';
}

QString deviceName(const QString& device)
{
    return device.startsWith(QLatin1StringView("/dev/")) ? device.mid(5) : device;
}

// No error stays an empty optional, which completions read as success.
SetupDisks::Error failure(const std::optional<DiskError>& error)
{
    return error ? SetupDisks::Error(error->message()) : std::nullopt;
}

} // namespace

UDisks2SetupDisks::UDisks2SetupDisks(UDisks2Service& service, SystemUses systemUses,
                                     QObject* parent)
    : QObject(parent), m_service(service), m_systemUses(std::move(systemUses))
{
    // Calling an empty std::function would throw. The default builds a new SystemMounts for every
    // disk, so each listing reads the kernel's tables afresh.
    if (!m_systemUses)
        m_systemUses = [](const QString& disk) { return SystemMounts().uses(disk); };
}

QList<SetupDisks::WholeDisk> UDisks2SetupDisks::wholeDisks() const
{
    const UDisks2PropertyCache& objects = m_service.objects();
    QHash<QString, QStringList> mounted; // whole disk path -> mounted file systems on it
    QStringList candidates;
    // Mount points are collected from every block object, before partitions are filtered out, and
    // filed under the outermost device. The second loop can then look them up by disk, whatever
    // order the paths come in.
    for (const QString& path : objects.paths()) {
        if (!objects.hasInterface(path, UDisks2::blockInterface))
            continue;
        const QStringList points =
            objects.property(path, UDisks2::filesystemInterface, "MountPoints").toStringList();
        if (!points.isEmpty())
            mounted[m_service.outermostPath(path)].append(
                deviceName(text(objects.property(path, UDisks2::blockInterface, "Device"))));
        const bool partition = objects.hasInterface(path, UDisks2::partitionInterface);
        // An unlocked encrypted volume is a block object of its own that names the device it was
        // opened from. It is no partition, so without this test it would be listed as a disk.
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
        // Loop devices, for one, have no drive and report "/". The drive's properties are read
        // only when the cache holds the object.
        const bool hasDrive = isObjectPath(drive) && objects.contains(drive);
        if (hasDrive) {
            disk.model =
                (text(driveProperty("Vendor")) + u' ' + text(driveProperty("Model"))).trimmed();
            // Kernel names are handed out again, so identity rests on something else: the drive's
            // object path, or the backing file of a loop device. The same loop0 set up over
            // another file thus gets another identity.
            disk.identity = drive;
        } else if (loop) {
            disk.identity = QStringLiteral("loop:") +
                            text(objects.property(path, UDisks2::loopInterface, "BackingFile"));
        }
        // UDisks2's system flag already means "neither removable nor hot-pluggable"; loop
        // devices count as external only where udev cleared that flag.
        const bool removable = hasDrive && (driveProperty("Removable").toBool() ||
                                            driveProperty("MediaRemovable").toBool());
        // A USB stick with HintSystem false and Removable true is external. A disk with HintSystem
        // true never is, even if its medium can be removed. Whether the running system uses the
        // disk is reported separately in systemUses.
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
    // What the adaptor knows is current: it follows every change the daemon reports. The answer
    // still comes after the call, as promised; before the adaptor's first answer from the
    // daemon, it waits for that (or for the daemon to be found missing) a while.
    if (m_service.hasAnswered()) {
        // The list is built when the queued call runs, not when it is queued. With this object as
        // context, the call is dropped if the object is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, completion = std::move(completion)] { completion(wholeDisks()); },
            Qt::QueuedConnection);
        return;
    }
    // This object is the context of all three triggers and also holds the "answered" flag. The
    // lambda is copied into each connection, so a flag captured by value would not be shared.
    // deleteLater() cuts the other triggers only once the event loop gets to it; until then the
    // flag keeps the completion from running twice. After a timeout the answer is whatever the
    // cache holds by then, possibly nothing.
    auto* waiting = new QObject(this);
    const auto answer = [this, waiting, completion = std::move(completion)] {
        if (waiting->property("answered").toBool())
            return;
        waiting->setProperty("answered", true);
        waiting->deleteLater();
        completion(wholeDisks());
    };
    connect(&m_service, &DiskService::enumerated, waiting, answer);
    connect(&m_service, &DiskService::unavailable, waiting, answer);
    QTimer::singleShot(listTimeoutMs, waiting, answer);
}

QString UDisks2SetupDisks::pathOf(const QString& device) const
{
    // The service's own lookup comes first. For a name it does not know, the path is put together
    // from the prefix, and the daemon's reply tells whether such an object exists.
    if (const auto disk = m_service.diskForBsdName(device))
        return *disk;
    return UDisks2::blockDevicesPrefix + device;
}

void UDisks2SetupDisks::unmount(const QString& device, Completion completion)
{
    // The empty map asks for no options, so the unmount is not forced and a file system still in
    // use comes back as an error.
    m_service.request(
        pathOf(device), UDisks2::filesystemInterface, QStringLiteral("Unmount"), {QVariantMap()},
        stepTimeoutMs,
        [completion = std::move(completion)](std::optional<DiskError> error, const QDBusMessage&) {
            completion(failure(error));
        });
}

void UDisks2SetupDisks::createPartitionTable(const QString& disk, Completion completion)
{
    // Block.Format accepts "gpt" in place of a file system type and writes an empty partition
    // table. This has to succeed before createVolume(), whose call belongs to the partition table
    // interface.
    m_service.request(
        pathOf(disk), UDisks2::blockInterface, QStringLiteral("Format"),
        {QStringLiteral("gpt"), QVariantMap()}, stepTimeoutMs,
        [completion = std::move(completion)](std::optional<DiskError> error, const QDBusMessage&) {
            completion(failure(error));
        });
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
    // The order is that of the method's signature, and QtDBus picks the wire type from the C++
    // type: offset and size must be quint64, since a qint64 would be sent as a signed number and
    // not match. The first map holds partition options, the last one the format options.
    const QVariantList arguments = {quint64(partition.offset),
                                    quint64(partition.size),
                                    partition.partitionType,
                                    partition.partitionName,
                                    QVariantMap(),
                                    partition.fileSystem,
                                    format};
    m_service.request(
        pathOf(disk), UDisks2::partitionTableInterface, QStringLiteral("CreatePartitionAndFormat"),
        arguments, stepTimeoutMs,
        [this, completion](std::optional<DiskError> error, const QDBusMessage& answer) {
            if (error) {
                completion(failure(error), {});
                return;
            }
            // The reply carries the new partition's object path. Its device name is asked from the
            // daemon directly, so the result does not depend on whether the cache has heard of the
            // new object yet.
            const QString path = answer.arguments().value(0).value<QDBusObjectPath>().path();
            m_service.request(
                path, UDisks2::propertiesInterface, QStringLiteral("Get"),
                {QString(UDisks2::blockInterface), QStringLiteral("Device")}, stepTimeoutMs,
                [completion](std::optional<DiskError> error, const QDBusMessage& answer) {
                    // The partition already exists at this point, but without its device name the
                    // step still counts as failed.
                    if (error) {
                        completion(failure(error), {});
                        return;
                    }
                    // Get wraps its result in a variant, and Device is a byte string on the bus,
                    // so the value is unwrapped and normalized before it is read as text.
                    const QVariant value = UDisks2PropertyCache::normalized(
                        answer.arguments().value(0).value<QDBusVariant>().variant());
                    completion(std::nullopt, deviceName(value.toString()));
                });
        });
}

#include "moc_UDisks2SetupDisks.cpp"

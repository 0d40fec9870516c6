/*
 * Joins the D-Bus side of UDisks2 to the DiskService interface. The daemon's object list and its
 * change signals flow into the tracker, whose own signals are passed on to the service's
 * listeners. Questions about disks are answered from the tracker without a bus call, while
 * mounting, locking and ejecting go out through the request and eject helpers. Nothing is known
 * until connectToService has run and the first enumeration has been answered. A change of the
 * daemon's owner empties or refills that knowledge.
 */
#include "disks/UDisks2Service.h"

#include "disks/UDisks2Description.h"
#include "disks/UDisks2Names.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace
{
using Interfaces = UDisks2PropertyCache::Interfaces;
} // namespace

// Members are initialised in the order of their declaration, so m_bus has to be declared before
// m_requests: it copies the connection that m_requests then moves from. The helpers keep
// references to the tracker, which therefore has to live as long as they do.
UDisks2Service::UDisks2Service(QDBusConnection bus, QObject* parent)
    : DiskService(parent), m_bus(bus), m_requests(std::move(bus), m_tracker),
      m_ejects(m_tracker, m_requests)
{
    // The nested map types have to be registered before the first answer or signal is decoded, or
    // QtDBus cannot turn them into these C++ types.
    qDBusRegisterMetaType<UDisks2PropertyCache::Properties>();
    qDBusRegisterMetaType<Interfaces>();
    qDBusRegisterMetaType<ManagedObjects>();
    connect(&m_tracker, &UDisks2Tracker::diskAppeared, this, &DiskService::diskAppeared);
    connect(&m_tracker, &UDisks2Tracker::diskDisappeared, this, &DiskService::diskDisappeared);
    connect(&m_tracker, &UDisks2Tracker::diskDescriptionChanged, this,
            &DiskService::diskDescriptionChanged);
}

// True means that the bus is reachable, not that the daemon answered; that is told later by
// enumerated or unavailable. The first successful call settles the reporting mode, as later calls
// return at once whatever they ask for.
bool UDisks2Service::connectToService(Reporting reporting)
{
    if (m_connected)
        return true;
    // m_connected is still false here, so a later call can try again.
    if (!m_bus.isConnected())
        return false;
    m_connected = true;
    // One listing and no subscriptions: changes after the answer go unnoticed in this mode.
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

    // The watcher reports the daemon's start, exit and replacement, none of which the object
    // signals above would tell.
    m_watcher =
        new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &UDisks2Service::onOwnerChanged);
    // If this call makes the bus start the daemon, the owner change enumerates a second time, and
    // the generation number sorts out the two answers.
    enumerate();
    return true;
}

void UDisks2Service::enumerate()
{
    // Each enumeration gets its own number. If number 1 is pending when a restart begins number 2,
    // the answer to 1 no longer matches and is ignored, so an old list cannot overwrite a newer
    // one.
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
                    m_tracker.enumerationFailed();
                    // A failure counts as an answer as well: answered but not running means that
                    // the daemon was asked and is not available, as opposed to not having replied
                    // yet.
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
    // An empty old name means a start, an empty new name an exit. When both are set the daemon was
    // replaced, and the old objects have to go before the new ones are asked for.
    if (!oldOwner.isEmpty())
        applyServiceLost();
    if (!newOwner.isEmpty())
        enumerate();
}

void UDisks2Service::applyServiceLost()
{
    m_answered = false;
    m_running = false;
    m_tracker.serviceLost();
}

void UDisks2Service::applyEnumerationStarted()
{
    m_tracker.enumerationStarted();
}

void UDisks2Service::applyManagedObjects(const ManagedObjects& answer)
{
    // The tracker and both flags are brought up to date before the signal, because listeners such
    // as UDisks2Repairs act on it at once and may query the service.
    m_tracker.managedObjects(answer);
    m_answered = true;
    m_running = true;
    Q_EMIT enumerated();
}

// The apply functions take decoded values and the slots below do the unpacking, so state changes
// do not depend on the form of a bus message.
void UDisks2Service::applyInterfacesAdded(const QString& path, const Interfaces& added)
{
    m_tracker.interfacesAdded(path, added);
}

void UDisks2Service::applyInterfacesRemoved(const QString& path, const QStringList& removed)
{
    m_tracker.interfacesRemoved(path, removed);
}

void UDisks2Service::applyPropertiesChanged(const QString& path, const QString& interface,
                                            const QVariantMap& changed,
                                            const QStringList& invalidated)
{
    m_tracker.propertiesChanged(path, interface, changed, invalidated);
}

void UDisks2Service::onInterfacesAdded(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    // A message with too few arguments is ignored, as at(1) must not be called on a shorter list.
    if (args.size() < 2)
        return;
    const QString path = args.at(0).value<QDBusObjectPath>().path();
    // The nested map arrives as an undecoded QDBusArgument, so it needs qdbus_cast; a plain
    // value() of the variant would not be enough for such a type.
    applyInterfacesAdded(path, qdbus_cast<Interfaces>(args.at(1)));
}

void UDisks2Service::onInterfacesRemoved(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2)
        return;
    const QString path = args.at(0).value<QDBusObjectPath>().path();
    // A list of strings is a type QtDBus decodes by itself, so no cast is needed here.
    applyInterfacesRemoved(path, args.at(1).toStringList());
}

void UDisks2Service::onPropertiesChanged(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    // The subscription names no object path, so the path is checked here. The signal's arguments
    // are the interface, the changed values and the invalidated names; the object is known only
    // from the message's path.
    if (args.size() < 3 || !message.path().startsWith(UDisks2::rootPath))
        return;
    applyPropertiesChanged(message.path(), args.at(0).toString(),
                           qdbus_cast<QVariantMap>(args.at(1)), args.at(2).toStringList());
}

QString UDisks2Service::bsdName(const DiskHandle& disk) const
{
    return m_tracker.bsdName(disk);
}

std::optional<DiskDescription> UDisks2Service::description(const DiskHandle& disk) const
{
    // Built anew from the tracker on each call, so a caller that keeps the result has to ask again
    // after diskDescriptionChanged.
    return UDisks2Description::of(m_tracker, disk);
}

std::optional<QString> UDisks2Service::outermostWholeDisk(const DiskHandle& disk) const
{
    return m_tracker.outermostWholeDisk(disk);
}

std::optional<DiskHandle> UDisks2Service::diskForBsdName(const QString& name) const
{
    return m_tracker.diskForBsdName(name);
}

QString UDisks2Service::outermostPath(const QString& path) const
{
    return m_tracker.outermostPath(path);
}

std::optional<QString> UDisks2Service::cleartextOf(const QString& encrypted) const
{
    return m_tracker.cleartextOf(encrypted);
}

void UDisks2Service::request(const QString& path, QLatin1StringView interface,
                             const QString& method, const QVariantList& arguments, int timeoutMs,
                             Reply reply)
{
    // For callers that need the daemon's answer itself or their own time limit, as the repairs do;
    // errors arrive translated like those of the other requests.
    m_requests.request(path, interface, method, arguments, timeoutMs, std::move(reply));
}

void UDisks2Service::mount(const DiskHandle& disk, Completion completion)
{
    m_requests.mount(disk, std::move(completion));
}

void UDisks2Service::mountReadOnly(const DiskHandle& disk, Completion completion)
{
    m_requests.mountReadOnly(disk, std::move(completion));
}

void UDisks2Service::unmount(const DiskHandle& disk, UnmountMode mode, Completion completion)
{
    m_requests.unmount(disk, mode, std::move(completion));
}

void UDisks2Service::unlock(const DiskHandle& disk, const QString& passphrase,
                            Completion completion)
{
    m_requests.unlock(disk, passphrase, std::move(completion));
}

void UDisks2Service::lock(const DiskHandle& disk, Completion completion)
{
    // A disk without an open cleartext device is answered with success and no bus call. An open
    // one has to be unmounted first, or the lock fails as busy.
    m_requests.lock(disk, std::move(completion));
}

void UDisks2Service::eject(const DiskHandle& wholeDisk, Completion completion)
{
    // Expects the whole disk rather than a partition, because the drive and the loop interface are
    // looked up on this very object.
    m_ejects.eject(wholeDisk, std::move(completion));
}

DetachStep::Step UDisks2Service::detachStep(const DiskHandle& wholeDisk) const
{
    // Sends no request, and uses the same decision as the end of eject, so it can be asked
    // beforehand to tell what an eject would do.
    return m_ejects.detachStep(wholeDisk);
}

#include "moc_UDisks2Service.cpp"

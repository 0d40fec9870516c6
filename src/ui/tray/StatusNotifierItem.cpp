#include "ui/tray/StatusNotifierItem.h"

#include "ui/UiLog.h"
#include "ui/tray/StatusNotifierNames.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QtEndian>

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QObject* menu, OnActivate activate,
                                       OnContextMenu contextMenu, const QString& themePath,
                                       QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_activate(std::move(activate)),
      m_contextMenu(std::move(contextMenu)),
      m_service(QStringLiteral("org.kde.StatusNotifierItem-%1-1")
                    .arg(QCoreApplication::applicationPid())),
      m_watcher(new QDBusServiceWatcher(StatusNotifierNames::watcherService, m_bus,
                                        QDBusServiceWatcher::WatchForOwnerChange, this)),
      m_themePath(themePath)
{
    DBusMenuTypes::registerTypes();
    m_bus.registerObject(StatusNotifierNames::itemPath, this,
                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                             QDBusConnection::ExportAllProperties);
    m_bus.registerObject(StatusNotifierNames::menuPath, menu,
                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                             QDBusConnection::ExportAllProperties);
    // A panel that starts (again) knows no items: each tells it of itself. A watcher that leaves
    // the bus forgets the items it held, even when it comes back on the same connection (GNOME
    // Shell's leaves while the screen is locked and returns under its old unique name), so its
    // going is forgotten here too. Only the news of a watcher that already took this item (it
    // may come in after the registration's answer) tells it nothing twice.
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                if (owner.isEmpty()) {
                    m_registeredWith.clear();
                    m_ownerSince.clear();
                    return;
                }
                if (!m_shown || owner == m_registeredWith)
                    return;
                if (m_registering)
                    m_ownerSince = owner; // decided once the registration answers
                else
                    registerWithWatcher();
            });
}

StatusNotifierItem::~StatusNotifierItem()
{
    m_bus.unregisterObject(StatusNotifierNames::menuPath);
    m_bus.unregisterObject(StatusNotifierNames::itemPath);
    if (m_shown)
        m_bus.unregisterService(m_service);
}

void StatusNotifierItem::show()
{
    if (m_shown)
        return;
    m_shown = true;
    if (!m_bus.registerService(m_service))
        qCWarning(lcUi).noquote() << "The tray item's bus name could not be taken:"
                                  << m_bus.lastError().message();
    registerWithWatcher();
}

void StatusNotifierItem::registerWithWatcher()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        StatusNotifierNames::watcherService, StatusNotifierNames::watcherPath,
        StatusNotifierNames::watcherInterface, QStringLiteral("RegisterStatusNotifierItem"));
    call << m_service;
    m_registering = true;
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* done) {
                const QDBusPendingReply<> reply = *done;
                done->deleteLater();
                m_registering = false;
                if (reply.isError())
                    qCInfo(lcUi).noquote() << "No tray took the icon:" << reply.error().message();
                else
                    m_registeredWith = reply.reply().service();
                const QString since = std::exchange(m_ownerSince, {});
                if (!since.isEmpty() && since != m_registeredWith)
                    registerWithWatcher();
            });
}

StatusNotifierPixmapList StatusNotifierItem::pixmapsOf(const QIcon& icon)
{
    StatusNotifierPixmapList pixmaps;
    for (const int size : {16, 22, 24, 32, 48}) {
        const QImage image =
            icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        QByteArray bytes(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        // ARGB32 in network byte order: each pixel's word big-endian.
        auto* words = reinterpret_cast<quint32*>(bytes.data());
        for (qsizetype i = 0; i < bytes.size() / 4; ++i)
            words[i] = qToBigEndian(words[i]);
        pixmaps.append({image.width(), image.height(), bytes});
    }
    return pixmaps;
}

void StatusNotifierItem::setIcon(const QString& name, const QIcon& pictures,
                                 const QString& description)
{
    m_iconName = name;
    m_pixmaps = pixmapsOf(pictures);
    m_description = description;
    // Hosts read the name, the pictures and the description again on this one signal.
    Q_EMIT NewIcon();
}

void StatusNotifierItem::setToolTip(const QString& text)
{
    if (text == m_toolTip)
        return;
    m_toolTip = text;
    Q_EMIT NewToolTip();
}

StatusNotifierToolTip StatusNotifierItem::toolTip() const
{
    return {{}, {}, QStringLiteral("Berthline"), m_toolTip};
}

QDBusObjectPath StatusNotifierItem::menu() const
{
    return QDBusObjectPath(StatusNotifierNames::menuPath);
}

void StatusNotifierItem::Activate(int x, int y)
{
    const QString token = takeActivationToken();
    if (m_activate)
        m_activate(token, QPoint(x, y));
}

void StatusNotifierItem::ProvideXdgActivationToken(const QString& token)
{
    m_activationToken = token;
}

void StatusNotifierItem::SecondaryActivate(int, int) {}

// The host draws the exported menu on a right click; a host that asks the item instead gets the
// program's own menu where one can be popped up (X11), and nothing elsewhere.
void StatusNotifierItem::ContextMenu(int x, int y)
{
    if (m_contextMenu)
        m_contextMenu(QPoint(x, y));
}

void StatusNotifierItem::Scroll(int, const QString&) {}

#include "moc_StatusNotifierItem.cpp"

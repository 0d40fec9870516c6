#include "platform/DesktopNotifier.h"

#include <QDBusMessage>
#include <QVariantMap>

DesktopNotifier::DesktopNotifier(QDBusConnection bus) : m_bus(std::move(bus)) {}

void DesktopNotifier::notify(const QString& title, const QString& body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Replacing id 0: always a new notification. Expiry -1: the server's own default.
    call << QStringLiteral("Berthline") << uint(0) << QString() << title << body << QStringList()
         << QVariantMap() << int(-1);
    m_bus.send(call);
}

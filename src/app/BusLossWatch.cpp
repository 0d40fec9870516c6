#include "app/BusLossWatch.h"

#include "app/AppLog.h"

namespace
{
// libdbus's own names for the signal it synthesises when the transport closes.
const QString localPath = QStringLiteral("/org/freedesktop/DBus/Local");
const QString localInterface = QStringLiteral("org.freedesktop.DBus.Local");
} // namespace

BusLossWatch::BusLossWatch(const QDBusConnection& bus, QObject* parent) : QObject(parent)
{
    QDBusConnection connection = bus;
    // No sender: the signal is made inside this process, not sent by the daemon.
    m_watching = connection.isConnected() &&
                 connection.connect(QString(), localPath, localInterface,
                                    QStringLiteral("Disconnected"), this, SLOT(disconnected()));
    if (!m_watching)
        qCWarning(lcApp) << "cannot watch the bus connection" << connection.name();
}

void BusLossWatch::disconnected()
{
    if (std::exchange(m_lost, true))
        return;
    qCDebug(lcApp) << "the bus connection ended";
    Q_EMIT lost();
}

#include "moc_BusLossWatch.cpp"

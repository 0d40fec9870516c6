#include "PrivateBus.h"

#include <QDeadlineTimer>
#include <QUuid>

PrivateBus::PrivateBus()
    : m_connectionName(QStringLiteral("privatebus-") + QUuid::createUuid().toString(QUuid::Id128))
{
}

PrivateBus::~PrivateBus()
{
    stop();
}

bool PrivateBus::start(const QProcessEnvironment& environment, const QString& logFile)
{
    QProcess& daemon = m_daemon.process();
    daemon.setStandardErrorFile(logFile.isEmpty() ? QProcess::nullDevice() : logFile);
    if (!m_daemon.start(QStringLiteral("dbus-daemon"),
                        {QStringLiteral("--session"), QStringLiteral("--nofork"),
                         QStringLiteral("--print-address=1")},
                        environment))
        return false;
    // The address is the first line the daemon prints, once it listens.
    QDeadlineTimer deadline(10000);
    while (!daemon.canReadLine() && !deadline.hasExpired() && daemon.state() == QProcess::Running)
        daemon.waitForReadyRead(100);
    if (daemon.canReadLine())
        m_address = QString::fromUtf8(daemon.readLine()).trimmed();
    return !m_address.isEmpty();
}

QDBusConnection PrivateBus::connection() const
{
    return QDBusConnection::connectToBus(m_address, m_connectionName);
}

QDBusConnection PrivateBus::connect(const QString& name)
{
    m_names << name;
    return QDBusConnection::connectToBus(m_address, name);
}

void PrivateBus::stop()
{
    // A named connection outlives its bus: left open, the next bus's connect() under the same
    // name would be handed this one, dead.
    for (const QString& name : std::as_const(m_names))
        QDBusConnection::disconnectFromBus(name);
    m_names.clear();
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_daemon.stop();
}

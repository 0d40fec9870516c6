/*
 * Starts a dbus-daemon, keeps the address it prints and hands out named connections to it, which
 * the destructor closes before it stops the daemon.
 */
#include "BusFixture.h"

#include <QDeadlineTimer>

BusFixture::BusFixture()
{
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000))
        return;
    QDeadlineTimer deadline(10000);
    // Bounded wait: a daemon that prints nothing in time leaves m_address empty, and isRunning()
    // then returns false.
    while (!m_daemon.canReadLine() && !deadline.hasExpired())
        m_daemon.waitForReadyRead(200);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

BusFixture::~BusFixture()
{
    for (const QString& name : std::as_const(m_names))
        QDBusConnection::disconnectFromBus(name);
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(3000))
        m_daemon.kill();
    m_daemon.waitForFinished(1000);
}

QDBusConnection BusFixture::connect(const QString& name)
{
    m_names << name;
    return QDBusConnection::connectToBus(m_address, name);
}

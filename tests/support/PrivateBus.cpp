#include "PrivateBus.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

PrivateBus::PrivateBus()
    : m_connectionName(QStringLiteral("privatebus-") + QUuid::createUuid().toString(QUuid::Id128))
{
}

PrivateBus::~PrivateBus()
{
    stop();
}

namespace
{
// The session bus's rules without its service folders: nothing is started on demand.
constexpr const char* noActivationConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
// The same, open to one unprivileged user of the bed's too, and to no other.
constexpr const char* sharedNoActivationConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="%1"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
} // namespace

bool PrivateBus::start(const QProcessEnvironment& environment, const QString& logFile,
                       Activation activation, const QString& sharedUser)
{
    // A user name goes into the bus's configuration: only a plain one.
    static const QRegularExpression plainName(QStringLiteral("^[a-z_][a-z0-9_-]{0,31}$"));
    if (activation == Activation::sharedNone && !plainName.match(sharedUser).hasMatch())
        return false;
    QStringList arguments{QStringLiteral("--nofork"), QStringLiteral("--print-address=1")};
    if (activation == Activation::session) {
        arguments.prepend(QStringLiteral("--session"));
    } else {
        QFile config(m_configDir.filePath(QStringLiteral("bus.conf")));
        if (!m_configDir.isValid() || !config.open(QIODevice::WriteOnly) ||
            config.write(
                activation == Activation::none
                    ? QByteArray(noActivationConfig)
                    : QString::fromLatin1(sharedNoActivationConfig).arg(sharedUser).toUtf8()) < 0)
            return false;
        config.close();
        arguments.prepend(QStringLiteral("--config-file=") + config.fileName());
    }
    QProcess& daemon = m_daemon.process();
    daemon.setStandardErrorFile(logFile.isEmpty() ? QProcess::nullDevice() : logFile);
    if (!m_daemon.start(QStringLiteral("dbus-daemon"), arguments, environment))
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

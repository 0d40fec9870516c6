/*
 * Starts a bus daemon and puts one python-dbusmock process on it per startTemplate() call. The
 * constructor has no way to report a bus that failed to start, so startTemplate() asks isRunning()
 * before it launches anything. Started processes stay in m_mocks until killTemplates() or the
 * destructor ends them.
 */
#include "MockBus.h"

#include "MockCalls.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QThread>

MockBus::MockBus(PrivateBus::Activation activation)
{
    m_bus.start(QProcessEnvironment::systemEnvironment(), {}, activation);
}

MockBus::~MockBus()
{
    // This body runs before m_bus is destroyed, so the mocks are asked to end while their bus is
    // still up.
    for (auto& mock : m_mocks) {
        mock->terminate();
        if (!mock->waitForFinished(3000))
            mock->kill();
        mock->waitForFinished(1000);
    }
}

bool MockBus::startTemplate(const QString& templateName, const QString& busName,
                            const QString& parameters)
{
    if (!isRunning())
        return false;
    auto mock = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both variables name this bus, so a template lands here whichever of the two it asks for.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address());
    mock->setProcessEnvironment(env);
    mock->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mock->setStandardOutputFile(QProcess::nullDevice());
    // Debian's interpreter: it has the dbus bindings that dbusmock needs.
    mock->start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                 templateName, QStringLiteral("-p"), parameters});
    if (!mock->waitForStarted(5000))
        return false;
    // Kept before its name is awaited, so a mock that times out below is still ended later.
    m_mocks.push_back(std::move(mock));
    const QDBusConnection bus = connection();
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (bus.interface()->isServiceRegistered(busName))
            return true;
        QThread::msleep(50);
    }
    return false;
}

void MockBus::killTemplates()
{
    for (auto& mock : m_mocks) {
        mock->kill();
        mock->waitForFinished(3000);
    }
    m_mocks.clear();
}

int MockBus::callCount(const QString& busName, const QString& path, const QString& method) const
{
    const std::optional<QList<QVariantList>> calls =
        MockCalls::of(connection(), busName, path, method);
    // -1 keeps "could not be asked" apart from 0, no call recorded.
    return calls ? int(calls->size()) : -1;
}

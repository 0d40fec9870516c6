#include "app/InstanceClient.h"

#include "app/AppId.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <climits>

namespace
{

// libdbus's "no time-out": a command may take as long as its drives do.
constexpr int noTimeout = INT_MAX;

QString seconds(std::chrono::milliseconds limit)
{
    return QString::number(double(limit.count()) / 1000.0, 'g', 3);
}

} // namespace

InstanceClient::InstanceClient(const QDBusConnection& bus, Options options)
    : m_bus(bus), m_options(std::move(options))
{
}

QString InstanceClient::owner() const
{
    if (!m_bus.isConnected())
        return {};
    const QDBusReply<QString> reply = m_bus.interface()->serviceOwner(AppId::name());
    return reply.isValid() ? reply.value() : QString();
}

bool InstanceClient::instanceRunning() const
{
    return !owner().isEmpty();
}

QString InstanceClient::noInstance(const QString& problem) const
{
    if (m_bus.isConnected())
        return problem;
    return QStringLiteral("the session bus cannot be reached: %1").arg(m_bus.lastError().message());
}

QString InstanceClient::stuckText(const QString& owner) const
{
    const QDBusReply<uint> pid = m_bus.interface()->servicePid(owner);
    const QString who = pid.isValid()
                            ? QStringLiteral("another Berthline (process %1)").arg(pid.value())
                            : QStringLiteral("another Berthline");
    return QStringLiteral("%1 holds %2 on the session bus but did not answer within %3 s; "
                          "quit it or end that process, then try again")
        .arg(who, AppId::name(), seconds(m_options.answerLimit));
}

QDBusMessage InstanceClient::send(const QString& owner, const QString& interface,
                                  const QString& method, const QVariantList& arguments,
                                  int timeoutMs)
{
    // The owner's unique name, not the well-known one: the call goes to the instance that was
    // found, and its disappearance can be told from a late answer.
    QDBusMessage message =
        QDBusMessage::createMethodCall(owner, AppId::objectPath(), interface, method);
    message.setArguments(arguments);
    QDBusPendingCallWatcher watcher(m_bus.asyncCall(message, timeoutMs));
    // An event loop rather than a blocking call, so that an instance living in this very thread
    // (the tests) can still answer.
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    if (!watcher.isFinished())
        loop.exec();
    return watcher.reply();
}

QString InstanceClient::failure(const QString& owner, const QString& method,
                                const QDBusMessage& reply) const
{
    if (!m_bus.interface()->isServiceRegistered(owner).value())
        return QStringLiteral("the running Berthline quit before it answered %1").arg(method);
    if (reply.errorName() == u"org.freedesktop.DBus.Error.NoReply" ||
        reply.errorName() == u"org.freedesktop.DBus.Error.Timeout")
        return stuckText(owner);
    return QStringLiteral("the running Berthline refused %1: %2").arg(method, reply.errorMessage());
}

InstanceClient::Result InstanceClient::call(const QString& owner, const QString& interface,
                                            const QString& method, const QVariantList& arguments)
{
    const QDBusMessage reply =
        send(owner, interface, method, arguments, int(m_options.answerLimit.count()));
    if (reply.type() == QDBusMessage::ReplyMessage)
        return {};
    return {unreachable, {}, failure(owner, method, reply)};
}

InstanceClient::Result InstanceClient::open(const QStringList& urls,
                                            const QVariantMap& platformData)
{
    const QString instance = owner();
    if (instance.isEmpty())
        return {unreachable,
                {},
                noInstance(QStringLiteral("no running Berthline to hand the URLs to"))};
    return call(instance, AppId::applicationInterface(), QStringLiteral("Open"),
                {urls, platformData});
}

InstanceClient::Result InstanceClient::activate(const QVariantMap& platformData)
{
    const QString instance = owner();
    if (instance.isEmpty())
        return {unreachable, {}, noInstance(QStringLiteral("no running Berthline to show"))};
    return call(instance, AppId::applicationInterface(), QStringLiteral("Activate"),
                {platformData});
}

bool InstanceClient::startInstance(Result& result)
{
    result.status = unreachable;
    if (m_options.program.isEmpty()) {
        result.problem = QStringLiteral("no running Berthline, and none to start");
        return false;
    }
    // Watch before starting, so that a quick start cannot be missed.
    QDBusServiceWatcher watcher(AppId::name(), m_bus, QDBusServiceWatcher::WatchForRegistration);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QProcess process;
    process.setProgram(m_options.program);
    process.setArguments(m_options.programArguments);
    // The instance outlives this call: holding the caller's pipes would keep a script's
    // `$(berthline --wait …)` waiting for ever. (A detached start also gets a session of its
    // own, so a Ctrl+C meant for the script does not end the instance.)
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached(&m_started)) {
        result.problem = QStringLiteral("cannot start %1").arg(m_options.program);
        return false;
    }
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(m_options.startLimit);
    if (!instanceRunning())
        loop.exec();
    if (!instanceRunning()) {
        result.problem = QStringLiteral("Berthline did not start within %1 s")
                             .arg(seconds(m_options.startLimit));
        return false;
    }
    return true;
}

InstanceClient::Result InstanceClient::runAndWait(const QStringList& urls)
{
    Result result;
    if (!m_bus.isConnected())
        return {unreachable, {}, noInstance({})};
    if (!instanceRunning() && !startInstance(result))
        return result;
    const QString instance = owner();
    if (instance.isEmpty())
        return {unreachable, {}, QStringLiteral("the running Berthline quit before it answered")};

    // A stuck instance is told from a long command by a call it answers at once.
    result = call(instance, AppId::commandsInterface(), QStringLiteral("Ping"), {});
    if (result.status != succeeded)
        return result;

    const QString run = QStringLiteral("Run");
    const QDBusMessage reply = send(instance, AppId::commandsInterface(), run, {urls}, noTimeout);
    const QVariantList answer = reply.arguments();
    if (reply.type() == QDBusMessage::ReplyMessage && answer.size() == 2) {
        result.status = answer.at(0).toInt();
        result.alerts = answer.at(1).toStringList();
        return result;
    }
    return {unreachable, {}, failure(instance, run, reply)};
}

/*
 * Claims the application's bus name and answers callers that wait for commands to finish. claim()
 * exports the object and then asks for the name. From then on run() either starts a command or
 * queues it until setRunner() installs a runner. start() passes the command to the runner with a
 * callback that sends the delayed D-Bus reply.
 */
#include "app/SingleInstance.h"

#include "app/AppId.h"
#include "app/AppLog.h"
#include "app/ApplicationAdaptor.h"
#include "app/CommandsAdaptor.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <memory>

SingleInstance::SingleInstance(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus)
{
    // No pointer is kept: the adaptors are children of this object, which deletes them, and
    // ExportAdaptors in claim() finds them through that parentage.
    new ApplicationAdaptor(this);
    new CommandsAdaptor(this);
}

// Undoes claim() in reverse: the name goes first, so that no caller finds the name without its
// object.
SingleInstance::~SingleInstance()
{
    if (m_owned)
        m_bus.unregisterService(AppId::name());
    if (m_registered)
        m_bus.unregisterObject(AppId::objectPath());
}

SingleInstance::Claim SingleInstance::claim()
{
    if (!m_bus.isConnected()) {
        m_error = QStringLiteral("the session bus cannot be reached: %1")
                      .arg(m_bus.lastError().message());
        return Claim::failed;
    }
    // Objects first: a caller that sees the name appear must find them.
    if (!m_registered) {
        m_registered =
            m_bus.registerObject(AppId::objectPath(), this, QDBusConnection::ExportAdaptors);
        if (!m_registered) {
            m_error = QStringLiteral("cannot export %1 on the session bus: %2")
                          .arg(AppId::objectPath(), m_bus.lastError().message());
            return Claim::failed;
        }
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_bus.interface()->registerService(AppId::name(),
                                           QDBusConnectionInterface::DontQueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        m_error = QStringLiteral("cannot ask for %1 on the session bus: %2")
                      .arg(AppId::name(), reply.error().message());
        return Claim::failed;
    }
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return Claim::taken;
    m_owned = true;
    qCDebug(lcApp) << "owning" << AppId::name() << "as" << m_bus.baseService();
    return Claim::owned;
}

void SingleInstance::setRunner(Runner runner)
{
    m_runner = std::move(runner);
    if (!m_runner)
        return;
    // Emptied before the loop, so a nested call to setRunner() cannot start the same command twice
    // or change the list being walked.
    const QList<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting& each : waiting)
        start(each);
}

void SingleInstance::run(const QStringList& urls, const QDBusMessage& call)
{
    // Has to be set before control returns to Qt D-Bus, which would otherwise send a reply of its
    // own.
    call.setDelayedReply(true);
    if (m_runner)
        start({urls, call});
    else
        m_waiting.append({urls, call});
}

void SingleInstance::start(const Waiting& waiting)
{
    // The runner may answer at once or much later; the caller gets exactly one answer.
    auto answered = std::make_shared<bool>(false);
    // The callback holds copies of the connection and message, not `this`, so it can still answer
    // after this object is gone.
    QDBusConnection bus = m_bus;
    const QDBusMessage call = waiting.call;
    m_runner(waiting.urls, [bus, call, answered](int status, const QStringList& alerts) mutable {
        if (*answered)
            return;
        *answered = true;
        if (!bus.send(call.createReply(QVariantList{status, alerts})))
            qCDebug(lcApp) << "the waiting caller" << call.service() << "is gone";
    });
}

#include "moc_SingleInstance.cpp"

/*
 * Talks to logind over the system bus without blocking: start() subscribes to the sleep signal,
 * asks for the delay budget and takes the first hold, and the replies arrive later in watcher
 * callbacks. While m_lock holds a valid descriptor, logind delays sleep; release() drops it. A
 * missing bus or a refused Inhibit sets m_unavailable, after which hold() sends nothing more.
 */
#include "platform/LogindSleep.h"

#include "platform/LogindNames.h"
#include "platform/PlatformLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

LogindSleep::LogindSleep(QDBusConnection bus, QObject* parent)
    : SleepService(parent), m_bus(std::move(bus))
{
}

void LogindSleep::start()
{
    if (!m_bus.isConnected()) {
        m_unavailable = true;
        qCInfo(lcPlatform) << "No system bus: drives are not put away before sleep.";
        return;
    }
    m_bus.connect(LogindNames::service, LogindNames::path, LogindNames::manager,
                  QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    // Asynchronous: budget() reports the 5000 ms preset until the answer arrives, and keeps it if
    // the call fails or yields zero.
    readBudget();
    hold();
}

void LogindSleep::readBudget()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        LogindNames::service, LogindNames::path, LogindNames::properties, QStringLiteral("Get"));
    get << LogindNames::manager << QStringLiteral("InhibitDelayMaxUSec");
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    // With `this` as context and parent, no answer can reach a destroyed object.
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *done;
                if (reply.isError())
                    return;
                bool ok = false;
                const qulonglong microseconds = reply.value().variant().toULongLong(&ok);
                // logind counts in microseconds: 5000000 becomes 5000 ms.
                if (ok && microseconds > 0)
                    m_budget = std::chrono::milliseconds(microseconds / 1000);
            });
}

void LogindSleep::hold()
{
    // Set before the early return and before the call, because the reply handler reads it to
    // decide whether the lock is still needed.
    m_wanted = true;
    if (m_unavailable || m_lock.isValid())
        return;
    QDBusMessage inhibit = QDBusMessage::createMethodCall(
        LogindNames::service, LogindNames::path, LogindNames::manager, QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("sleep") << QStringLiteral("Berthline")
            << QStringLiteral("Unmounting drives before sleep") << QStringLiteral("delay");
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(inhibit), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
                if (reply.isError()) {
                    // Several requests may fail together; only the first is logged.
                    if (!m_unavailable)
                        qCInfo(lcPlatform).noquote()
                            << "logind does not answer (" + reply.error().message() +
                                   "): drives are not put away before sleep.";
                    m_unavailable = true;
                    return;
                }
                // Released meanwhile: the answer comes too late to hold anything back.
                if (m_wanted)
                    m_lock = reply.value();
            });
}

void LogindSleep::release()
{
    // Clearing this makes a reply still on its way be discarded instead of becoming a lock nobody
    // releases.
    m_wanted = false;
    m_lock = QDBusUnixFileDescriptor(); // closes our copy of the descriptor
}

void LogindSleep::prepareForSleep(bool sleeping)
{
    // logind sends true just before sleep and false after waking.
    if (sleeping)
        Q_EMIT this->sleeping();
    else
        Q_EMIT woke();
}

#include "moc_LogindSleep.cpp"

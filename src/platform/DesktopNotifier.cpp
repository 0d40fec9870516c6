/*
 * Sends each notification as a D-Bus call, but holds it back until a single capability query has
 * settled whether bodies must be escaped. The state in m_markup steers this: it goes from Unknown
 * through Asking to Plain or Escaped and then stays. The reply handler settles it first and then
 * sends the queued notifications in the order they were raised.
 */
#include "platform/DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <utility>

namespace
{
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus) : m_bus(std::move(bus)) {}

void DesktopNotifier::notify(const QString& title, const QString& body)
{
    if (m_markup == Markup::Plain || m_markup == Markup::Escaped) {
        send(title, body);
        return;
    }
    m_waiting.append({title, body});
    // Only the first notification asks; those raised while the state is Asking just join the
    // queue.
    if (m_markup == Markup::Unknown)
        askCapabilities();
}

void DesktopNotifier::askCapabilities()
{
    m_markup = Markup::Asking;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QStringList> reply = *finished;
                // No answer (no server yet, or one that cannot say): plain text is the form every
                // server shows as it is.
                const bool markup =
                    !reply.isError() && reply.value().contains(QStringLiteral("body-markup"));
                // Must be settled before the queue is sent, because send() reads it to choose the
                // body's form.
                m_markup = markup ? Markup::Escaped : Markup::Plain;
                const auto waiting = std::exchange(m_waiting, {});
                for (const auto& [title, body] : waiting)
                    send(title, body);
            });
}

void DesktopNotifier::send(const QString& title, const QString& body)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    // For an escaping server "Cut <final>" goes out as "Cut &lt;final&gt;"; the title is passed
    // unchanged in either case.
    const QString text = m_markup == Markup::Escaped ? body.toHtmlEscaped() : body;
    // Replacing id 0: always a new notification. Expiry -1: the server's own default.
    call << QStringLiteral("Berthline") << uint(0) << QString() << title << text << QStringList()
         << QVariantMap() << int(-1);
    m_bus.send(call);
}

#include "moc_DesktopNotifier.cpp"

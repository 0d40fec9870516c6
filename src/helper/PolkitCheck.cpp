#include "helper/PolkitCheck.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace PolkitCheck
{

void check(const QDBusConnection& bus, const QString& sender, const QString& action,
           std::function<void(bool authorized, const QString& error)> done)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.PolicyKit1"),
                                       QStringLiteral("/org/freedesktop/PolicyKit1/Authority"),
                                       QStringLiteral("org.freedesktop.PolicyKit1.Authority"),
                                       QStringLiteral("CheckAuthorization"));
    // The subject is the caller's bus connection, which polkit resolves to a process and a
    // user itself: nothing the caller says about itself is taken.
    QDBusArgument subject;
    subject.beginStructure();
    subject << QStringLiteral("system-bus-name");
    subject.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QDBusVariant>());
    subject.beginMapEntry();
    subject << QStringLiteral("name") << QDBusVariant(sender);
    subject.endMapEntry();
    subject.endMap();
    subject.endStructure();
    QDBusArgument details;
    details.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
    details.endMap();
    constexpr uint allowUserInteraction = 1;
    call << QVariant::fromValue(subject) << action << QVariant::fromValue(details)
         << allowUserInteraction << QString();
    // polkit may be waiting for the user to type a password.
    constexpr int fiveMinutes = 5 * 60 * 1000;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, fiveMinutes));
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, done = std::move(done)] {
            watcher->deleteLater();
            const QDBusMessage reply = watcher->reply();
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                done(false, reply.errorMessage());
                return;
            }
            const auto result = reply.arguments().constFirst().value<QDBusArgument>();
            bool authorized = false;
            bool challenge = false;
            result.beginStructure();
            result >> authorized >> challenge;
            result.endStructure();
            done(authorized, QString());
        });
}

} // namespace PolkitCheck

/*
 * Asks a dbusmock object for its record of one method with a blocking call and unpacks the reply
 * into one argument list per recorded call.
 */
#include "MockCalls.h"

#include <QDBusArgument>
#include <QDBusMessage>

std::optional<QList<QVariantList>> MockCalls::of(const QDBusConnection& bus, const QString& service,
                                                 const QString& path, const QString& method)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Mock"),
                                       QStringLiteral("GetMethodCalls"));
    call << method;
    const QDBusMessage reply = bus.call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // a(tav): the time of each call, and its arguments.
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    QList<QVariantList> calls;
    list.beginArray();
    while (!list.atEnd()) {
        qulonglong time = 0;
        QVariantList arguments;
        // Reading follows the signature: the time has to be taken, though it is dropped, to reach
        // the arguments behind it. An empty array gives an empty list, not nullopt.
        list.beginStructure();
        list >> time >> arguments;
        list.endStructure();
        calls.append(arguments);
    }
    list.endArray();
    return calls;
}

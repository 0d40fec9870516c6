#include "MockBus.h"
#include "platform/DesktopNotifier.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QTest>

// The notification as the desktop's notification server receives it: dbusmock's notification
// daemon on a private bus records every Notify call.
class TestDesktopNotifier : public QObject
{
    Q_OBJECT

    static const inline QString service = QStringLiteral("org.freedesktop.Notifications");
    static const inline QString path = QStringLiteral("/org/freedesktop/Notifications");

    // The arguments of each Notify call the mock server has recorded.
    static QList<QVariantList> notifyCalls(const QDBusConnection& bus)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("org.freedesktop.DBus.Mock"),
            QStringLiteral("GetMethodCalls"));
        call << QStringLiteral("Notify");
        const QDBusMessage reply = bus.call(call);
        QList<QVariantList> calls;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return calls;
        const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            qulonglong time = 0;
            QVariantList arguments;
            list.beginStructure();
            list >> time >> arguments;
            list.endStructure();
            calls.append(arguments);
        }
        list.endArray();
        return calls;
    }

private Q_SLOTS:
    void notifyReachesTheServer()
    {
        MockBus bus;
        if (!bus.isRunning())
            QSKIP("dbus-daemon could not be started");
        QVERIFY(bus.startTemplate("notification_daemon", service));

        DesktopNotifier notifier(bus.connection());
        notifier.notify("Safe to unplug", "Alpha, Bravo");
        notifier.notify("2 volumes connected, not mounted", "Alpha, Bravo\nMount from the "
                                                            "Berthline menu when you need it.");

        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls(bus.connection()).size(), 2, 10000);
        const QList<QVariantList> calls = notifyCalls(bus.connection());
        const QVariantList first = calls.first();
        QCOMPARE(first.size(), 8);
        QCOMPARE(first[0].toString(), QStringLiteral("Berthline")); // application name
        QCOMPARE(first[1].toUInt(), 0u);                            // a new notification
        QCOMPARE(first[3].toString(), QStringLiteral("Safe to unplug"));
        QCOMPARE(first[4].toString(), QStringLiteral("Alpha, Bravo"));
        QCOMPARE(calls[1][4].toString(),
                 QStringLiteral("Alpha, Bravo\nMount from the Berthline menu when you need it."));
    }

    void noServerIsNoFault()
    {
        MockBus bus;
        if (!bus.isRunning())
            QSKIP("dbus-daemon could not be started");
        DesktopNotifier notifier(bus.connection());
        notifier.notify("Safe to unplug", "Alpha"); // nobody listens: dropped, nothing waits
        QVERIFY(bus.connection().isConnected());
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "tst_desktopnotifier.moc"

#include "MockBus.h"
#include "MockCalls.h"
#include "platform/DesktopNotifier.h"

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
        return MockCalls::of(bus, service, path, QStringLiteral("Notify"))
            .value_or(QList<QVariantList>());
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

        // Each poll is a fresh query to the mock. Only when both calls are recorded is it safe to
        // index the list below.
        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls(bus.connection()).size(), 2, 10000);
        const QList<QVariantList> calls = notifyCalls(bus.connection());
        const QVariantList first = calls.first();
        // Notify takes eight arguments; the summary is at index 3 and the body at index 4.
        QCOMPARE(first.size(), 8);
        QCOMPARE(first[0].toString(), QStringLiteral("Berthline")); // application name
        QCOMPARE(first[1].toUInt(), 0u);                            // a new notification
        QCOMPARE(first[3].toString(), QStringLiteral("Safe to unplug"));
        QCOMPARE(first[4].toString(), QStringLiteral("Alpha, Bravo"));
        QCOMPARE(calls[1][4].toString(),
                 QStringLiteral("Alpha, Bravo\nMount from the Berthline menu when you need it."));
    }

    // A body is shown as the user's text whatever the server makes of markup: escaped for a
    // server that reads markup, as it is for one that does not.
    void bodyKeepsItsText_data()
    {
        QTest::addColumn<QString>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sent");
        // The ampersand has to be replaced before the angle brackets: done after them, it would
        // escape their new entities a second time.
        QTest::newRow("markup server") << "body body-markup"
                                       << "Cut <final> & A/B"
                                       << "Cut &lt;final&gt; &amp; A/B";
        QTest::newRow("markup server, plain text") << "body body-markup"
                                                   << "Alpha, Bravo\nZulu"
                                                   << "Alpha, Bravo\nZulu";
        QTest::newRow("plain server") << "body"
                                      << "Cut <final> & A/B"
                                      << "Cut <final> & A/B";
    }

    void bodyKeepsItsText()
    {
        QFETCH(QString, capabilities);
        QFETCH(QString, body);
        QFETCH(QString, sent);
        MockBus bus;
        if (!bus.isRunning())
            QSKIP("dbus-daemon could not be started");
        // The value is pasted into JSON text as it is, so a capabilities row must not contain
        // quotes or backslashes.
        QVERIFY(bus.startTemplate("notification_daemon", service,
                                  QStringLiteral("{\"capabilities\": \"%1\"}").arg(capabilities)));

        DesktopNotifier notifier(bus.connection());
        notifier.notify("Drive ejected", body); // raised before the server has said what it reads
        // Waiting for the first call to arrive keeps the two cases apart; sent back to back, both
        // could fall before the server's answer.
        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls(bus.connection()).size(), 1, 10000);
        notifier.notify("Drive ejected", body); // and after
        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls(bus.connection()).size(), 2, 10000);
        // Both calls must carry the same body, so the early one may not go out with the wrong
        // escaping.
        for (const QVariantList& call : notifyCalls(bus.connection())) {
            QCOMPARE(call[3].toString(), QStringLiteral("Drive ejected"));
            QCOMPARE(call[4].toString(), sent);
        }
    }

    void noServerIsNoFault()
    {
        MockBus bus;
        if (!bus.isRunning())
            QSKIP("dbus-daemon could not be started");
        // No template is started here, so the service name has no owner on this bus.
        DesktopNotifier notifier(bus.connection());
        notifier.notify("Safe to unplug", "Alpha"); // nobody listens: dropped, nothing waits
        QVERIFY(bus.connection().isConnected());
    }
};

// A QCoreApplication is enough: it gives D-Bus and the polling macros an event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "tst_desktopnotifier.moc"

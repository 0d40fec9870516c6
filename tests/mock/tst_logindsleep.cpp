/*
 * Runs LogindSleep on a private bus where logind is either a dbusmock template or absent. The
 * first test sets a property and emits PrepareForSleep through the mock's control methods, then
 * checks what the object holds and which signals it passes on. The second makes the same calls
 * with no service behind them and counts matching log lines through a message handler of its own.
 */
#include "MockBus.h"
#include "platform/LogindSleep.h"

#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

namespace
{
int logLines = 0;
// The handler that countSleepLines replaced. Each message is forwarded to it, counted or not, so
// the test's own log output stays complete.
QtMessageHandler previous = nullptr;

void countSleepLines(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Matches a fragment of the logged text, so rewording that message in the program makes
    // withoutLogind fail.
    if (text.contains(QLatin1String("not put away before sleep")))
        ++logLines;
    previous(type, context, text);
}

QDBusMessage mockCall(const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.DBus.Mock", method);
    call.setArguments(arguments);
    return call;
}
} // namespace

// logind's delay inhibitor as the program takes it, on a private bus with dbusmock's logind:
// held from the start, let go of and taken again, the budget read from logind, the sleep
// announcements passed on; and without logind, one line in the log and nothing else.
class TestLogindSleep : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void inhibitorAndAnnouncements()
    {
        MockBus bus;
        QVERIFY(bus.isRunning());
        QVERIFY(bus.startTemplate("logind", "org.freedesktop.login1"));
        QDBusConnection connection = bus.connection();
        // logind's budget for a delay inhibitor, in microseconds: 3.5 s.
        QVERIFY(connection
                    .call(mockCall("AddProperty", {QStringLiteral("org.freedesktop.login1.Manager"),
                                                   QStringLiteral("InhibitDelayMaxUSec"),
                                                   QVariant::fromValue(qulonglong(3500000))}))
                    .type() == QDBusMessage::ReplyMessage);

        // Created after the property is in place, so the budget is there to be read at whatever
        // point it is asked for.
        LogindSleep sleep(connection);
        QSignalSpy sleeping(&sleep, &SleepService::sleeping);
        QSignalSpy woke(&sleep, &SleepService::woke);
        sleep.start();
        QTRY_VERIFY(sleep.holding());
        // 3500000 microseconds divided by 1000 gives 3500 ms.
        QTRY_COMPARE(sleep.budget(), std::chrono::milliseconds(3500));

        QVERIFY(connection
                    .call(mockCall("EmitSignal", {QStringLiteral("org.freedesktop.login1.Manager"),
                                                  QStringLiteral("PrepareForSleep"),
                                                  QStringLiteral("b"), QVariantList{true}}))
                    .type() == QDBusMessage::ReplyMessage);
        QTRY_COMPARE(sleeping.size(), 1);
        sleep.release();
        // Checked without waiting: release() has to take effect before it returns, while taking
        // the inhibitor needs an answer over the bus.
        QVERIFY(!sleep.holding());
        QVERIFY(connection
                    .call(mockCall("EmitSignal", {QStringLiteral("org.freedesktop.login1.Manager"),
                                                  QStringLiteral("PrepareForSleep"),
                                                  QStringLiteral("b"), QVariantList{false}}))
                    .type() == QDBusMessage::ReplyMessage);
        QTRY_COMPARE(woke.size(), 1);
        sleep.hold();
        QTRY_VERIFY(sleep.holding());
    }

    void withoutLogind()
    {
        MockBus bus;
        QVERIFY(bus.isRunning());
        LogindSleep sleep(bus.connection());
        logLines = 0;
        previous = qInstallMessageHandler(countSleepLines);
        sleep.start();
        QTRY_COMPARE(logLines, 1);
        sleep.release();
        sleep.hold();
        // QTRY_COMPARE stops at the first line, so a second one is given 300 ms to turn up before
        // the count is compared again.
        QTest::qWait(300);
        qInstallMessageHandler(previous);
        QCOMPARE(logLines, 1);
        QVERIFY(!sleep.holding());
    }
};

QTEST_GUILESS_MAIN(TestLogindSleep)
#include "tst_logindsleep.moc"

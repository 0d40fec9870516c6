/*
 * Asks the factory for a back end on a display without global shortcuts and checks that the choice
 * holds none, gives the reason, and logs that reason once as a warning; a second test pins the log
 * category's default levels.
 */
#include "hotkeys/HotKeyBackendFactory.h"
#include "hotkeys/HotKeyLog.h"

#include <QGuiApplication>
#include <QTest>

namespace
{

struct Logged {
    QtMsgType type;
    QString category;
    QString text;
};
QList<Logged> logged;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    logged.append({type, QString::fromLatin1(context.category), text});
}

} // namespace

// Runs on the offscreen platform: a display without global shortcuts.
class TestHotKeyBackendFactory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noShortcutsWithoutX11()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        logged.clear();
        // Installed only around create(), so the list holds just its messages and the checks below
        // report through the previous handler again.
        const QtMessageHandler previous = qInstallMessageHandler(capture);
        const HotKeyBackendFactory::Choice choice = HotKeyBackendFactory::create();
        qInstallMessageHandler(previous);

        QVERIFY(!choice.available());
        QVERIFY(!choice.backend);
        const QString reason = QStringLiteral(
            "the display (Qt platform \"offscreen\") offers no way to register them");
        QCOMPARE(choice.unavailable, reason);
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged[0].type, QtWarningMsg);
        QCOMPARE(logged[0].category, QStringLiteral("berthline.hotkeys"));
        QCOMPARE(logged[0].text,
                 QStringLiteral("Global shortcuts are unavailable: ") + reason + u'.');
    }

    // As every folder's category: the trace only when QT_LOGGING_RULES asks for it.
    void traceOffByDefault()
    {
        QVERIFY(!lcHotKeys().isDebugEnabled());
        QVERIFY(lcHotKeys().isInfoEnabled());
    }
};

// Creates the GUI application whose platform name the first test reads; the guiless variant would
// not.
QTEST_MAIN(TestHotKeyBackendFactory)
#include "tst_hotkeybackendfactory.moc"

#include "hotkeys/HotKeyBackendFactory.h"

#include <QGuiApplication>
#include <QTest>

// Runs on the offscreen platform: a display without global shortcuts.
class TestHotKeyBackendFactory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noShortcutsWithoutX11()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        QTest::ignoreMessage(QtWarningMsg,
                             "Global shortcuts are unavailable: the display (Qt platform "
                             "\"offscreen\") offers no way to register them.");
        const HotKeyBackendFactory::Choice choice = HotKeyBackendFactory::create();
        QVERIFY(!choice.available());
        QVERIFY(!choice.backend);
        QVERIFY(choice.unavailable.contains(QStringLiteral("Global shortcuts are unavailable")));
    }
};

QTEST_MAIN(TestHotKeyBackendFactory)
#include "tst_hotkeybackendfactory.moc"

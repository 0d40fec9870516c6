#include "DesktopFixture.h"

#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// GNOME Shell without the AppIndicator extension, as Fedora ships it: no tray at all. A login
// start must not leave the user with nothing: it says once how to reach Berthline, and the
// launcher's start shows the window with the focus.
class TestGnomeBare : public DesktopFixture
{
    Q_OBJECT

    QString focusedWindow() const
    {
        const std::optional<QString> json =
            desktop->gnome()->eval(QStringLiteral("(w => w ? `${w.get_title()} ${w.get_wm_class()}`"
                                                  " : '')(global.display.focus_window)"));
        return json ? QJsonDocument::fromJson("[" + json->toUtf8() + "]").array().at(0).toString()
                    : QString();
    }

    void setUp() override
    {
        QVERIFY(!desktop->bus().interface()->isServiceRegistered(
            QStringLiteral("org.kde.StatusNotifierWatcher")));
    }

    void describeFailure() override
    {
        qInfo() << "Notifications:" << desktop->notificationTitles();
        if (desktop && desktop->gnome())
            desktop->screenshot(
                work->filePath(QStringLiteral("failed-%1.png").arg(QTest::currentTestFunction())));
    }

public:
    TestGnomeBare()
        : DesktopFixture(QStringLiteral("gnomebare"), Drives, PrivateDesktop::Panel::gnomeBare)
    {
    }

private Q_SLOTS:
    // The first login start says, in one notification, that Berthline runs and how to open it;
    // the next login start says nothing again.
    void aLoginStartSaysOnceHowToReachIt()
    {
        startApp();
        QTRY_COMPARE_WITH_TIMEOUT(desktop->notificationTitles(),
                                  QStringList{QStringLiteral("Berthline is running")}, 10000);
        QVERIFY(focusedWindow().isEmpty());
        stopApp();
        startApp();
        QTest::qWait(3000); // the time the first notice took, many times over
        QCOMPARE(desktop->notificationTitles(),
                 QStringList{QStringLiteral("Berthline is running")});
    }

    // The launcher starts the program again: the running instance shows its window, focused.
    void theLauncherShowsTheWindowWithFocus()
    {
        GroupProcess launcher;
        QVERIFY(desktop->startApp(launcher, work->filePath(QStringLiteral("launcher.log")), {}));
        QTRY_VERIFY2_WITH_TIMEOUT(focusedWindow().contains(QLatin1String("erthline")),
                                  qPrintable(focusedWindow()), 15000);
        QTest::qWait(500); // drawn
        QVERIFY(desktop->screenshot(work->filePath(QStringLiteral("window.png"))));
    }
};

QTEST_GUILESS_MAIN(TestGnomeBare)
#include "tst_gnomebare.moc"

/*
 * Checks which kind of tray icon TrayChoice::choose picks for a desktop situation. choose_data()
 * fills a table whose rows describe the session, the watcher and the tray, with the expected icon
 * last, and Qt Test calls choose() once for each row. The rows share no state, so a new case needs
 * only a new row.
 */
#include "menu/TrayChoice.h"

#include <QTest>

// Lets Icon be a column type: addColumn and QFETCH go through Qt's meta-type system, which has to
// know the enum.
Q_DECLARE_METATYPE(TrayChoice::Icon)

class TestTrayChoice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void choose_data()
    {
        using I = TrayChoice::Icon;
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<bool>("watcher");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<bool>("xembedTray");
        QTest::addColumn<I>("icon");

        QTest::newRow("trayer: no watcher") << false << false << ""
                                            << "" << true << I::qtXEmbed;
        QTest::newRow("GNOME X11 without the extension: no tray at all")
            << false << false << ""
            << "GNOME" << false << I::qtXEmbed;
        QTest::newRow("GNOME X11 with the extension") << false << true << "gnome-shell"
                                                      << "GNOME" << true << I::ownXEmbed;
        // The desktop name may be a list separated by colons: one entry equal to GNOME is enough
        // here, while "GNOME-Flashback" below does not count as GNOME.
        QTest::newRow("Ubuntu's session name") << false << true << "gnome-shell"
                                               << "ubuntu:GNOME" << true << I::ownXEmbed;
        QTest::newRow("the name in other case") << false << true << "gnome-shell"
                                                << "Gnome" << true << I::ownXEmbed;
        // Same as the plain extension row but for xembedTray, so this pair pins down that
        // ownXEmbed needs an XEmbed tray to dock in.
        QTest::newRow("GNOME X11, the extension's XEmbed tray turned off")
            << false << true << "gnome-shell"
            << "GNOME" << false << I::itemPopsUp;
        QTest::newRow("GNOME Wayland") << true << true << "gnome-shell"
                                       << "GNOME" << false << I::itemShowsWindow;
        QTest::newRow("a watcher of another program on GNOME") << false << true << "snixembed"
                                                               << "GNOME" << true << I::itemPopsUp;
        QTest::newRow("watcher's process not known") << false << true << ""
                                                     << "GNOME" << true << I::itemPopsUp;
        QTest::newRow("a GNOME-derived desktop with a shell of its own")
            << false << true << "budgie-panel"
            << "Budgie:GNOME" << true << I::itemPopsUp;
        QTest::newRow("a name that only contains GNOME")
            << false << true << "gnome-shell"
            << "GNOME-Flashback" << true << I::itemPopsUp;
        QTest::newRow("Plasma X11") << false << true << "kded5"
                                    << "KDE" << true << I::itemPopsUp;
        QTest::newRow("Xfce") << false << true << "xfce4-panel"
                              << "XFCE" << true << I::itemPopsUp;
        QTest::newRow("Plasma Wayland") << true << true << "kded5"
                                        << "KDE" << false << I::itemShowsWindow;
        QTest::newRow("Wayland without a watcher") << true << false << ""
                                                   << "sway" << false << I::itemShowsWindow;
    }
    void choose()
    {
        QFETCH(bool, wayland);
        QFETCH(bool, watcher);
        QFETCH(QString, program);
        QFETCH(QString, desktop);
        QFETCH(bool, xembedTray);
        QFETCH(TrayChoice::Icon, icon);
        // The braces fill the argument by position, in column order. Swapping two of the bools or
        // the two strings would still compile.
        QCOMPARE(TrayChoice::choose({wayland, watcher, program, desktop, xembedTray}), icon);
    }
};

// No application object is created; choose() is handed plain values.
QTEST_APPLESS_MAIN(TestTrayChoice)
#include "tst_traychoice.moc"

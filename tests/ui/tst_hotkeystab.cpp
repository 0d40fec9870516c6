#include "SettingsBed.h"
#include "hotkeys/HotKeyRegistration.h"
#include "ui/settings/HotKeyRecorder.h"
#include "ui/settings/HotKeysTab.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace
{
const HotKeyCombo shiftCommandM{46, 0x300, QStringLiteral("⇧⌘M")};
const HotKeyCombo f5{96, 0, QStringLiteral("F5")};
const HotKeyCombo controlAltF{3, 0x1800, QStringLiteral("⌃⌥F")};
const QString taken = QStringLiteral("taken by another program");

HotKeysTab* openTab(SettingsBed& s)
{
    s.controller.show();
    s.controller.window()->tabs()->setCurrentIndex(4);
    QApplication::setActiveWindow(s.controller.window());
    return s.controller.window()->findChild<HotKeysTab*>();
}

QLabel* unavailableLine(HotKeysTab* tab)
{
    return tab->findChild<QLabel*>(QStringLiteral("hotKeysUnavailable"));
}

// The shortcuts of the configuration registered as the application registers them.
void registerShortcuts(SettingsBed& s)
{
    s.hotKeys.set(HotKeyRegistration::bindings(HotKeyRegistration::fromConfig(s.bed.store.config()),
                                               [](const DriveCommand&) {}));
}
} // namespace

// What the hot-keys tab tells of the desktop's side: whether it offers global shortcuts at all,
// and which combinations other programs hold.
class TestHotKeysTab : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Told when the window opens (no back end) or later (the portal turns out to be missing);
    // either way the shortcuts are still recorded and saved.
    void unavailableDesktopStillRecords_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("learntLater");
        QTest::addColumn<QString>("line"); // empty: none shown
        QTest::newRow("available") << QString() << false << QString();
        QTest::newRow("no back end")
            << QStringLiteral("the display (Qt platform \"offscreen\") offers no way to register "
                              "them")
            << false
            << QStringLiteral("Global shortcuts are not available on this desktop: the display "
                              "(Qt platform \"offscreen\") offers no way to register them.");
        QTest::newRow("no portal, learnt later")
            << QStringLiteral("the desktop portal offers no GlobalShortcuts interface") << true
            << QStringLiteral("Global shortcuts are not available on this desktop: the desktop "
                              "portal offers no GlobalShortcuts interface.");
    }
    void unavailableDesktopStillRecords()
    {
        QFETCH(QString, reason);
        QFETCH(bool, learntLater);
        QFETCH(QString, line);
        SettingsBed s;
        if (!learntLater)
            s.hotKeys.setUnavailable(reason);
        HotKeysTab* tab = openTab(s);
        if (learntLater) {
            QVERIFY(!unavailableLine(tab)->isVisibleTo(tab));
            s.hotKeys.setUnavailable(reason);
        }
        QCOMPARE(unavailableLine(tab)->isVisibleTo(tab), !line.isEmpty());
        QCOMPARE(unavailableLine(tab)->text(), line);

        HotKeyRecorder* recorder = tab->recorder("Mount All");
        QVERIFY(recorder->isEnabled());
        recorder->start();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                    : s.controller.window(),
                        Qt::Key_M, Qt::MetaModifier | Qt::ShiftModifier);
        QCOMPARE(s.bed.store.config().mountAllHotKey, shiftCommandM);
        QCOMPARE(s.file().value("mountAllHotKey").toObject().value("keyCode").toInt(), 46);
    }

    // Each shortcut whose combination the display server refused says so beside it, as the
    // registrations come in after the window opened; a free one says nothing.
    void takenCombinationsAreMarked()
    {
        SettingsBed s;
        AppConfig config = s.bed.store.config();
        config.mountAllHotKey = shiftCommandM;
        config.ejectAllHotKey = f5;
        Project film;
        film.name = QStringLiteral("Feature Film");
        film.hotKey = controlAltF;
        Project ad;
        ad.name = QStringLiteral("Commercial");
        config.projects = {film, ad};
        s.bed.store.setConfig(config);
        s.hotKeyBackend.held = {shiftCommandM.keyCode, controlAltF.keyCode};
        HotKeysTab* tab = openTab(s);
        QCOMPARE(tab->note("Mount All")->text(), QString());

        registerShortcuts(s);
        QCOMPARE(tab->note("Mount All")->text(), taken);
        QVERIFY(tab->note("Mount All")->isVisibleTo(tab));
        QCOMPARE(tab->note("Feature Film")->text(), taken);
        QCOMPARE(tab->note("Eject All")->text(), QString());
        QCOMPARE(tab->note("Unmount All")->text(), QString());
        QCOMPARE(tab->note("Commercial")->text(), QString());

        // Another combination recorded: the note goes at once, before the re-registration.
        tab->recorder("Mount All")->start();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                    : s.controller.window(),
                        Qt::Key_U, Qt::MetaModifier);
        QCOMPARE(s.bed.store.config().mountAllHotKey->keyCode, 32u);
        QCOMPARE(tab->note("Mount All")->text(), QString());
        QCOMPARE(tab->note("Feature Film")->text(), taken);

        // The other program let go: the next registration clears the mark.
        s.hotKeyBackend.held.clear();
        registerShortcuts(s);
        QCOMPARE(tab->note("Feature Film")->text(), QString());
    }
};

QTEST_MAIN(TestHotKeysTab)
#include "tst_hotkeystab.moc"

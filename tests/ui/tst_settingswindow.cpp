/*
 * Tests the settings window as a whole: one window that is made once and reused, its tabs in their
 * order, and the options of the general tab, which are saved the moment they change. Each test
 * makes its own SettingsBed, which holds the store, the controller and a scripted login item, and
 * works the real widgets. Saved options are looked up in the store and in the written file, since
 * a change could reach one without the other. The tests that take pictures run only when
 * BERTHLINE_SHOTS is set.
 */
#include "SettingsBed.h"
#include "hotkeys/HotKeyRegistration.h"
#include "ui/settings/HotKeyRecorder.h"
#include "ui/settings/HotKeysTab.h"
#include "ui/settings/ProjectsTab.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// The first button with exactly this label, or null. click() checks for null, so its callers can
// pass the result straight on.
QAbstractButton* button(QWidget* parent, const QString& text)
{
    for (QAbstractButton* b : parent->findChildren<QAbstractButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Clicks a check box or radio button on its indicator, as a row may be stretched wide.
void click(QAbstractButton* button)
{
    QVERIFY(button);
    // Eight pixels from the left edge at half height: in a row 20 high that is the point (8, 10).
    // The middle of a stretched row may lie outside the part that reacts to a click.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

QWidget* generalTab(SettingsBed& s)
{
    s.controller.show();
    // General is at index 3, see tabsInOrder(). show() has to come first, because window() is null
    // until then.
    s.controller.window()->tabs()->setCurrentIndex(3);
    return s.controller.window()->tabs()->widget(3);
}
} // namespace

// The settings window's shell, and the general tab's options.
class TestSettingsWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Without a desktop's icon theme (a bare X server, offscreen) the window still tells a
    // mounted share from one that is not: the freedesktop icons come from Adwaita.
    void bareSessionShareIcons()
    {
        // An empty name and "hicolor", the bare fallback theme, both count as having no desktop
        // theme. With any other theme set, the icons would not show whether the fallback works.
        if (!QIcon::themeName().isEmpty() && QIcon::themeName() != QLatin1String("hicolor"))
            QSKIP("a desktop icon theme is set");
        if (!QFile::exists("/usr/share/icons/Adwaita/index.theme"))
            QSKIP("the Adwaita icons are not installed");
        SettingsBed s;
        s.bed.addShare("Studio NAS", true);
        s.bed.addShare("Archive", false);
        s.controller.show();
        auto* list = s.controller.window()->findChild<QListWidget*>("sharesList");
        QVERIFY(list);
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), "Studio NAS");
        // The first share is mounted and the second is not, and the icon's name is what tells them
        // apart.
        QCOMPARE(list->item(0)->icon().name(), "folder-remote");
        QCOMPARE(list->item(1)->icon().name(), "network-server");
    }

    void showTwiceMakesOneWindow()
    {
        SettingsBed s;
        // Making the controller makes no window; that waits for the first show().
        QVERIFY(!s.controller.window());
        s.controller.show();
        SettingsWindow* first = s.controller.window();
        QVERIFY(first && first->isVisible());
        s.controller.show();
        QCOMPARE(s.controller.window(), first);
        // Counts the windows made, so a second one would be noticed even if window() still gave
        // the first.
        QCOMPARE(s.created, 1);
        QCOMPARE(first->windowTitle(), "Berthline Settings");
        QCOMPARE(first->minimumSize(), QSize(680, 440));
    }

    void tabsInOrder()
    {
        SettingsBed s;
        s.controller.show();
        QTabWidget* tabs = s.controller.window()->tabs();
        QStringList labels;
        for (int i = 0; i < tabs->count(); ++i) {
            labels.append(tabs->tabText(i));
            QVERIFY2(!tabs->tabIcon(i).isNull(), qPrintable(tabs->tabText(i)));
        }
        // Other tests open the tabs by these positions, for example 3 for General, so a new order
        // here means changing their indexes as well.
        QCOMPARE(labels, (QStringList{"Projects", "Drives", "Network", "General", "Hotkeys"}));
        QCOMPARE(tabs->currentIndex(), 0);
    }

    // The drives tab's "Set Up New Drive…" opens the setup sheet on the settings window.
    void setUpNewDriveOpensOnTheWindow()
    {
        SettingsBed s;
        s.controller.show();
        SettingsWindow* window = s.controller.window();
        window->tabs()->setCurrentIndex(1);
        auto* setUp = window->findChild<QAbstractButton*>("setUpNewDrive");
        QVERIFY(setUp);
        QCOMPARE(setUp->text(), QStringLiteral("Set Up New Drive\u2026"));
        click(setUp);
        // The bed notes the widget each request came with. The list must hold the settings window
        // once, so a click that asked twice would fail too.
        QCOMPARE(s.setUpOn, QList<QWidget*>{window});
    }

    void hidingKeepsTheTabAndTheSelection()
    {
        SettingsBed s;
        AppConfig config = s.bed.store.config();
        // Two projects are needed, because the first is selected by default. Only a selection of
        // the second can show that it was kept and not made anew when the window came back.
        config.projects = {Project{}, Project{}};
        config.projects[0].name = "One";
        config.projects[1].name = "Two";
        s.bed.store.setConfig(config);
        s.controller.show();
        SettingsWindow* window = s.controller.window();
        auto* projects = window->findChild<ProjectsTab*>();
        QCOMPARE(projects->selection(), config.projects[0].id); // the first, on appearing
        projects->select(config.projects[1].id);
        window->tabs()->setCurrentIndex(3);
        // Closing only hides the window. The object stays alive, which is how the tab and the
        // selection are still there at the next show().
        window->close();
        QVERIFY(!window->isVisible());
        s.controller.show();
        QCOMPARE(s.controller.window(), window);
        QCOMPARE(window->tabs()->currentIndex(), 3);
        QCOMPARE(projects->selection(), config.projects[1].id);
    }

    void generalOptionsSaveAtOnce()
    {
        SettingsBed s;
        QWidget* general = generalTab(s);
        click(button(general, "Grouped by project"));
        QCOMPARE(s.bed.store.config().menuLayout, MenuLayout::grouped);
        QCOMPARE(s.file().value("menuLayout").toString(), "grouped");
        click(button(general, "Ask"));
        QCOMPARE(s.bed.store.config().defaultPolicy, MountPolicy::ask);
        QCOMPARE(s.file().value("defaultPolicy").toString(), "ask");
        QAbstractButton* freeSpace = button(general, "Show free space next to each drive");
        QVERIFY(freeSpace->isChecked());
        click(freeSpace);
        // The fallback is the opposite of what is expected, so a missing key fails: without
        // "showFreeSpace" in the file toBool(true) gives true, not false.
        QCOMPARE(s.file().value("showFreeSpace").toBool(true), false);

        // A change made elsewhere shows here.
        AppConfig config = s.bed.store.config();
        config.defaultPolicy = MountPolicy::dontAutoMount;
        s.bed.store.setConfig(config);
        QVERIFY(button(general, "Don't auto-mount")->isChecked());

        QTest::mouseClick(button(general, "Show in File Manager"), Qt::LeftButton);
        // The bed keeps the paths it was asked to show, and the button must ask for the config
        // file itself.
        QCOMPARE(s.shown, QStringList{s.bed.store.filePath()});
    }

    void loginItem()
    {
        SettingsBed s;
        s.loginEnabled = true; // enabled outside the program
        QWidget* general = generalTab(s);
        QAbstractButton* toggle = button(general, "Launch Berthline at login");
        auto* error = general->findChild<QLabel*>("loginError");
        QVERIFY(toggle->isChecked());
        // The item was on, so this click turns it off, and both the login item and the box must
        // follow.
        click(toggle);
        QVERIFY(!s.loginEnabled);
        QVERIFY(!toggle->isChecked());

        // The click asks for on, but the change fails. The box has to fall back to the real state
        // instead of showing what was asked for.
        s.loginFails = true;
        click(toggle);
        QVERIFY(!toggle->isChecked());
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), "Couldn't change login item: Permission denied. Check that "
                                "/home/editor/.config/autostart can be written.");

        // A later success also takes the old error line away.
        s.loginFails = false;
        click(toggle);
        QVERIFY(toggle->isChecked());
        QVERIFY(s.loginEnabled);
        QVERIFY(!error->isVisible());

        // Turned off outside the program while the window was closed.
        s.controller.window()->close();
        // Nothing tells the window of this change. The box is right again because the state is
        // read anew when the window is shown.
        s.loginEnabled = false;
        s.controller.show();
        QVERIFY(!toggle->isChecked());
    }

    // The Volumes folder's switch and path save at once; a path that is not a full one is
    // refused with a line that says so, and nothing is saved.
    void volumesFolderOption()
    {
        SettingsBed s;
        QWidget* general = generalTab(s);
        QAbstractButton* on = button(general, "Keep stable paths to mounted drives and shares");
        auto* path = general->findChild<QLineEdit*>("volumesFolder");
        auto* error = general->findChild<QLabel*>("volumesError");
        QVERIFY(on && path && error);
        QVERIFY(on->isChecked());
        // The default is shown as a path, while the config keeps an empty string for it, as the
        // check after the refused path confirms.
        QCOMPARE(path->text(), "~/Volumes");

        path->setFocus();
        path->setText("Volumes");
        // Return ends the edit and makes the field emit editingFinished, which setText() alone
        // does not do. "Volumes" does not start at the root, so it is refused.
        QTest::keyClick(path, Qt::Key_Return);
        QVERIFY(error->isVisible());
        QVERIFY(error->text().contains("full path"));
        QCOMPARE(s.bed.store.config().volumesFolder, QString());
        QVERIFY(!s.file().contains("volumesFolder"));

        // The closing slash is dropped before saving, and the field then shows the stored form.
        path->setText("/srv/Volumes/");
        QTest::keyClick(path, Qt::Key_Return);
        QVERIFY(!error->isVisible());
        QCOMPARE(s.file().value("volumesFolder").toString(), "/srv/Volumes");
        QCOMPARE(path->text(), "/srv/Volumes");

        click(on);
        // Here and three lines on, the fallback is the opposite of the expected value, so the key
        // must really be in the file both times, also after going back to on.
        QCOMPARE(s.file().value("volumesFolderOn").toBool(true), false);
        QVERIFY(!path->isEnabled());
        click(on);
        QCOMPARE(s.file().value("volumesFolderOn").toBool(false), true);
        QVERIFY(path->isEnabled());
    }

    // Pictures of the tabs for a person to look at, when BERTHLINE_SHOTS names a folder: run
    // on a real display (Xvfb), the whole screen is taken as the desktop shows it.
    void screenshots()
    {
        const QString shots = qEnvironmentVariable("BERTHLINE_SHOTS");
        if (shots.isEmpty())
            QSKIP("BERTHLINE_SHOTS is not set");
        SettingsBed s;
        // Among both the drives and the shares one is mounted and one is not, so the pictures show
        // the two states side by side.
        s.bed.add("sdb1", "Rushes A", "11111111-1111-1111-1111-111111111111", "sdb", true);
        s.bed.add("sdc1", "Rushes B", "22222222-2222-2222-2222-222222222222", "sdc", false);
        const Drive nas = s.bed.addShare("Studio NAS", true);
        s.bed.addShare("Archive", false);
        AppConfig config = s.bed.store.config();
        // This drive is only remembered and never added to the bed, so the pictures include one
        // that is not connected.
        KnownDrive old;
        old.id = "33333333-3333-3333-3333-333333333333";
        old.name = "Audio 2019";
        old.size = 2'000'000'000'000;
        old.lastSeen = QDateTime::currentDateTimeUtc();
        config.knownDrives.append(old);
        Project film;
        film.name = "Feature Film";
        // Mixes a connected drive, the remembered one and a share, while the second project below
        // stays bare.
        film.driveIDs = {"11111111-1111-1111-1111-111111111111", old.id, nas.id};
        film.hotKey = HotKeyCombo{3, 0x1800, "⌃⌥F"};
        film.avidWhileOn = true;
        film.openAfterMount = "/media/editor/Rushes A/Feature Film/Feature Film.avp";
        Project ad;
        ad.name = "Commercial";
        config.projects = {film, ad};
        config.mountAllHotKey = HotKeyCombo{46, 0x300, "⇧⌘M"};
        config.ejectAllHotKey = HotKeyCombo{96, 0, "F5"};
        s.bed.store.setConfig(config);

        s.controller.show();
        SettingsWindow* window = s.controller.window();
        const auto take = [&](const QString& name) {
            QVERIFY(screenPicture(shots + "/" + name + ".png"));
        };
        take("projects");
        window->tabs()->setCurrentIndex(1);
        take("drives");
        window->tabs()->setCurrentIndex(2);
        take("network");
        window->tabs()->setCurrentIndex(3);
        take("general");
        window->tabs()->setCurrentIndex(4);
        // Pictures the recorder in the middle of a recording. It is stopped again before the
        // pictures that follow.
        window->findChild<HotKeysTab*>()->recorder("Unmount All")->start();
        take("hotkeys");
        window->findChild<HotKeysTab*>()->recorder("Unmount All")->stop();
        // Another program holds ⇧⌘M.
        s.hotKeyBackend.held = {46};
        // Sets the bindings again so that the manager meets the held key. The action is empty, as
        // only the outcome of the registration is pictured.
        s.hotKeys.set(HotKeyRegistration::bindings(
            HotKeyRegistration::fromConfig(s.bed.store.config()), [](const DriveCommand&) {}));
        take("hotkeys-taken");
        // The key is let go and the bindings are applied once more, so that the last picture shows
        // the missing interface and not a taken shortcut as well.
        s.hotKeyBackend.held.clear();
        s.hotKeys.apply();
        s.hotKeys.setUnavailable(
            QStringLiteral("the desktop portal offers no GlobalShortcuts interface"));
        take("hotkeys-unavailable");
    }

    // The drives list with stable paths: two drives of one label mounted, each with its link
    // in the Volumes folder of a home of its own.
    void stablePathScreenshots()
    {
        const QString shots = qEnvironmentVariable("BERTHLINE_SHOTS");
        if (shots.isEmpty())
            QSKIP("BERTHLINE_SHOTS is not set");
        QTemporaryDir home;
        const QByteArray realHome = qgetenv("HOME");
        // Set before the bed is made, so that a folder under "~" lies in the temporary home and
        // the real one is left alone.
        qputenv("HOME", home.path().toUtf8());
        // Puts HOME back on every way out, including a failed check, which returns early. It runs
        // after the bed is destroyed, since the bed is declared later.
        const auto restore = qScopeGuard([&] { qputenv("HOME", realHome); });
        SettingsBed s({}, home.filePath(".local/state/Berthline"));
        // The two drives share a label on purpose: two links in one folder cannot have the same
        // name, so at least one has to differ from "Rushes".
        s.bed.add("sdb1", "Rushes", "11111111-1111-1111-1111-111111111111", "sdb", true);
        s.bed.add("sdc1", "Rushes", "22222222-2222-2222-2222-222222222222", "sdc", true);
        s.bed.add("sdd1", "Audio", "44444444-4444-4444-4444-444444444444", "sdd", false);
        s.bed.settle();
        // Moves the bed's clock one second past the initial scan, so the test need not wait that
        // long in real time.
        s.bed.scheduler.advance(DiskManager::initialScanWindow + std::chrono::seconds(1));
        // Keeps the event loop running until the second drive of the shared label has its path, as
        // a picture taken earlier could miss it.
        QTRY_VERIFY(s.bed.engine.snapshot().stablePathOf("22222222-2222-2222-2222-222222222222"));

        s.controller.show();
        SettingsWindow* window = s.controller.window();
        window->tabs()->setCurrentIndex(1);
        QVERIFY(screenPicture(shots + "/drives-stable.png"));
        window->tabs()->setCurrentIndex(3);
        QVERIFY(screenPicture(shots + "/general-volumes.png"));
    }
};

QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"

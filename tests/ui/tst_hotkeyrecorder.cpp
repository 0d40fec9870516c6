/*
 * Opens the settings window on its shortcuts page, sends key presses to it and checks what is
 * recorded in the button text, the store and the saved file. Recording starts with a click or
 * start() and ends with an accepted combination, Escape, another recorder starting or the recorder
 * going away. Throughout, the list `suspended` gathers a true when the global shortcuts are held
 * back and a false when they are given back, so the tests can check that none stay held.
 */
#include "SettingsBed.h"
#include "ui/WindowCommands.h"
#include "ui/settings/HotKeyRecorder.h"
#include "ui/settings/HotKeysTab.h"
#include "ui/settings/ProjectsTab.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

// Lets the modifiers travel in a QVariant, which the test data columns are built on.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace
{
// The settings window shown, active and turned to the shortcuts page. That state matters:
// isVisible() is false on a page that is not current, and key presses need a window that can hold
// the focus.
struct HotKeysBed : SettingsBed {
    HotKeysBed()
    {
        controller.show();
        // The page is chosen by position, so this number has to follow if the tabs are reordered.
        controller.window()->tabs()->setCurrentIndex(4);
        tab = controller.window()->findChild<HotKeysTab*>();
        QApplication::setActiveWindow(controller.window());
    }
    static QPushButton* record(HotKeyRecorder* recorder)
    {
        return recorder->findChild<QPushButton*>("record");
    }
    // Where the keys of the window go.
    QWidget* keyTarget() const
    {
        // Asked at each key press because recording may move the focus; with no focused widget,
        // the window itself gets the keys.
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus : controller.window();
    }

    // Belongs to the window and is just looked up here, so it is valid as long as the window is.
    HotKeysTab* tab;
};
} // namespace

// Recording shortcuts with key presses, as the user does it.
class TestHotKeyRecorder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void recordsAKeyCombination_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint32>("carbon");
        QTest::addColumn<QString>("display"); // the file's text
        QTest::addColumn<QString>("shown");   // the button's
        // The modifier number is a sum of bits: 0x100 for Super and 0x200 for Shift give 0x300.
        // The file keeps the Mac symbols while the button spells the names out.
        QTest::newRow("super-shift-M")
            << int(Qt::Key_M) << Qt::KeyboardModifiers(Qt::MetaModifier | Qt::ShiftModifier) << 46u
            << 0x300u << "⇧⌘M"
            << "Shift+Super+M";
        // A function key is accepted with no modifier at all, unlike the plain letter refused in
        // the next test.
        QTest::newRow("F5") << int(Qt::Key_F5) << Qt::KeyboardModifiers() << 96u << 0u << "F5"
                            << "F5";
        QTest::newRow("alt-space") << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::AltModifier)
                                   << 49u << 0x800u << "⌥Space"
                                   << "Alt+Space";
    }
    void recordsAKeyCombination()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(quint32, keyCode);
        QFETCH(quint32, carbon);
        QFETCH(QString, display);
        HotKeysBed s;
        HotKeyRecorder* recorder = s.tab->recorder("Mount All");
        QPushButton* button = HotKeysBed::record(recorder);
        QCOMPARE(button->text(), "Record");
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->text(), "Press keys…");
        // The global shortcuts are held back as soon as recording starts, so that pressing one
        // records it instead of running it.
        QCOMPARE(s.suspended, QList<bool>{true});

        QTest::keyClick(s.keyTarget(), Qt::Key(key), modifiers);
        const HotKeyCombo expected{keyCode, carbon, display};
        QCOMPARE(s.bed.store.config().mountAllHotKey, expected);
        // QTEST compares with the "shown" column directly, which is why that column is not fetched
        // above.
        QTEST(button->text(), "shown");
        QVERIFY(!recorder->isRecording());
        QCOMPARE(s.suspended, (QList<bool>{true, false}));
        // The file is read back without an explicit save, so recording alone must have written it.
        // The modifiers are stored as a plain number: 0x300 is read as 768.
        const QJsonObject saved = s.file().value("mountAllHotKey").toObject();
        QCOMPARE(saved.value("keyCode").toInt(), int(keyCode));
        QCOMPARE(saved.value("modifiers").toInt(), int(carbon));
        QCOMPARE(saved.value("display").toString(), display);
    }

    void refusedKeysKeepRecordingAndEscapeCancels()
    {
        HotKeysBed s;
        AppConfig config = s.bed.store.config();
        // A shortcut is there beforehand, so that cancelling can be told apart from clearing.
        config.ejectAllHotKey = HotKeyCombo{14, 0x1000, "⌃E"};
        s.bed.store.setConfig(config);
        HotKeyRecorder* recorder = s.tab->recorder("Eject All");
        QCOMPARE(HotKeysBed::record(recorder)->text(), "Ctrl+E");
        recorder->start();
        // Three presses that make no shortcut: a bare letter, a letter with Shift alone and a
        // modifier by itself. None of them ends the recording.
        QTest::keyClick(s.keyTarget(), Qt::Key_A);
        QTest::keyClick(s.keyTarget(), Qt::Key_A, Qt::ShiftModifier);
        QTest::keyClick(s.keyTarget(), Qt::Key_Control, Qt::ControlModifier);
        QVERIFY(recorder->isRecording());
        QTest::keyClick(s.keyTarget(), Qt::Key_Escape);
        QVERIFY(!recorder->isRecording());
        QCOMPARE(s.bed.store.config().ejectAllHotKey, config.ejectAllHotKey);
        QCOMPARE(HotKeysBed::record(recorder)->text(), "Ctrl+E");
        // One pair for the whole recording: the refused presses neither give the shortcuts back
        // nor suspend them again.
        QCOMPARE(s.suspended, (QList<bool>{true, false}));
    }

    // The window's own keys do not run while a shortcut is recorded: Ctrl+W is recorded.
    void windowKeysAreRecordedNotRun()
    {
        HotKeysBed s;
        // The three callbacks do nothing; what matters is that the window's own key shortcuts are
        // installed.
        WindowCommands{[] {}, [] {}, [] {}}.install(s.controller.window());
        QVERIFY(QTest::qWaitForWindowActive(s.controller.window()));
        HotKeyRecorder* recorder = s.tab->recorder("Show Berthline Window");
        recorder->start();
        // Sent to the window and not to keyTarget(), so the recorder has to get hold of a key that
        // is not addressed to it.
        QTest::keyClick(s.controller.window(), Qt::Key_W, Qt::ControlModifier);
        QVERIFY(s.controller.window()->isVisible());
        QCOMPARE(s.bed.store.config().showWindowHotKey, (HotKeyCombo{0x0D, 0x1000, "⌃W"}));
    }

    void clearRemovesTheShortcutFromTheFile()
    {
        HotKeysBed s;
        AppConfig config = s.bed.store.config();
        config.unmountAllHotKey = HotKeyCombo{32, 0x100, "⌘U"};
        s.bed.store.setConfig(config);
        // Shows that the entry was in the file, so its absence below is the work of the button.
        QVERIFY(s.file().contains("unmountAllHotKey"));
        auto* clear = s.tab->recorder("Unmount All")->findChild<QToolButton*>("clear");
        QVERIFY(clear->isVisible());
        QTest::mouseClick(clear, Qt::LeftButton);
        QVERIFY(!s.bed.store.config().unmountAllHotKey);
        // The entry is removed altogether, not written as an empty value.
        QVERIFY(!s.file().contains("unmountAllHotKey"));
        QVERIFY(!clear->isVisible());
        QCOMPARE(HotKeysBed::record(s.tab->recorder("Unmount All"))->text(), "Record");
    }

    void oneRecorderAtATime()
    {
        HotKeysBed s;
        HotKeyRecorder* first = s.tab->recorder("Mount All");
        HotKeyRecorder* second = s.tab->recorder("Unmount All");
        first->start();
        // Starting the second recorder stops the first, which falls back to "Record" with nothing
        // stored.
        second->start();
        QVERIFY(!first->isRecording());
        QVERIFY(second->isRecording());
        QCOMPARE(HotKeysBed::record(first)->text(), "Record");
        QTest::keyClick(s.keyTarget(), Qt::Key_U, Qt::ControlModifier);
        QVERIFY(s.bed.store.config().unmountAllHotKey);
        QVERIFY(!s.bed.store.config().mountAllHotKey);
        // However they changed hands, the shortcuts are back at the end.
        QCOMPARE(s.suspended.last(), false);
    }

    void projectRowsAndTheEditorShareTheField()
    {
        HotKeysBed s;
        QLabel* none = nullptr;
        for (QLabel* label : s.tab->findChildren<QLabel*>())
            if (label->text() == "Create a project to give it a shortcut.")
                none = label;
        QVERIFY(none && none->isVisible());
        auto* projects = s.controller.window()->findChild<ProjectsTab*>();
        projects->addProject();
        // Read after addProject(), because the copy must already contain the new project for index
        // 0 to exist.
        AppConfig config = s.bed.store.config();
        config.projects[0].name = "Feature";
        s.bed.store.setConfig(config);
        // Rows are looked up by project name, so finding this one also shows that the tab followed
        // the rename.
        HotKeyRecorder* row = s.tab->recorder("Feature");
        QVERIFY(row);
        QVERIFY(!none->isVisible());
        row->start();
        QTest::keyClick(s.keyTarget(), Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
        // Control is 0x1000 and Alt 0x800, together 0x1800.
        QCOMPARE(s.bed.store.config().projects[0].hotKey, (HotKeyCombo{0x03, 0x1800, "⌃⌥F"}));
        // The project editor has its own recorder for the same stored shortcut and must show what
        // was recorded in the other tab.
        auto* editorRecorder = projects->findChild<HotKeyRecorder*>();
        QCOMPARE(HotKeysBed::record(editorRecorder)->text(), "Ctrl+Alt+F");
    }

    // A recorder taken away while recording gives the shortcuts back.
    void removedWhileRecording()
    {
        HotKeysBed s;
        auto* projects = s.controller.window()->findChild<ProjectsTab*>();
        projects->addProject();
        s.tab->recorder("New Project")->start();
        QCOMPARE(s.suspended, QList<bool>{true});
        // Removes the project just added, and with it the row whose recorder is still waiting for
        // keys.
        projects->deleteSelected();
        // recorder() gives null for a name that has no row.
        QVERIFY(!s.tab->recorder("New Project"));
        QCOMPARE(s.suspended, (QList<bool>{true, false}));
    }
};

QTEST_MAIN(TestHotKeyRecorder)
#include "tst_hotkeyrecorder.moc"

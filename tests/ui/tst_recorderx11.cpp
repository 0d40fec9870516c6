/*
 * Tests the global shortcuts against a private X server with real key presses sent by xdotool.
 * main() starts the server before it makes the QApplication, because Qt picks its platform and
 * display from the environment at that moment, and hands any start error to the test object. The
 * test presses one combination three times: it runs the shortcut, is then recorded in the settings
 * window without running it, and finally runs it again.
 */
#include "PrivateXServer.h"
#include "SettingsBed.h"
#include "hotkeys/HotKeyManager.h"
#include "hotkeys/X11HotKeyBackend.h"
#include "ui/settings/HotKeyRecorder.h"
#include "ui/settings/HotKeysTab.h"
#include "ui/settings/SettingsWindowController.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace
{
// Used both for the grab and as the expected recording, so the recorder has to receive a
// combination this very program has taken.
const HotKeyCombo shiftCommandM{46, 0x300, QStringLiteral("⇧⌘M")};

// Waits up to ten seconds for xdotool to end. A failed check returns from this function only: the
// failure is recorded, but the calling test goes on.
void xdotool(const QStringList& arguments)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    QVERIFY(xdotool.waitForFinished(10000));
    QCOMPARE(xdotool.exitCode(), 0);
}
} // namespace

// Recording a shortcut on a real X server while the global shortcuts are grabbed: a taken
// combination reaches the recorder instead of running, and works again afterwards.
class TestRecorderX11 : public QObject
{
    Q_OBJECT
public:
    explicit TestRecorderX11(QString unavailable) : m_unavailable(std::move(unavailable)) {}

private Q_SLOTS:
    void initTestCase()
    {
        // A machine without Xvfb skips the tests, while any other start error fails them below.
        // The two are told apart by how the message begins, so this text has to match what
        // Xvfb::error() gives.
        if (m_unavailable.startsWith(QStringLiteral("Xvfb is not installed")))
            QSKIP(qPrintable(m_unavailable));
        QVERIFY2(m_unavailable.isEmpty(), qPrintable(m_unavailable));
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
                 "xdotool is not installed (Debian package xdotool)");
    }

    void takenShortcutIsRecordedNotRun()
    {
        ActionsBed bed;
        std::unique_ptr<X11HotKeyBackend> backend = X11HotKeyBackend::create();
        QVERIFY(backend);
        HotKeyManager manager(backend.get(), bed.scheduler);
        int fired = 0;
        manager.set({{shiftCommandM, [&] { ++fired; }}});
        // Runs what the scheduler holds before reading the count. QTRY_COMPARE calls this again
        // and again, which gives the key press time to come through the X server.
        const auto ran = [&] {
            bed.scheduler.runPending();
            return fired;
        };
        xdotool({"key", "shift+super+m"});
        QTRY_COMPARE(ran(), 1);

        SettingsWindow::Services services{{[](QString*) { return true; },
                                           [](QString*) { return true; }, [] { return false; },
                                           QString()},
                                          [](const QString&) {},
                                          [](QWidget*) {},
                                          &manager};
        // This is how a taken combination gets to the recorder: while suspended is true the
        // manager is paused, and the press goes to the window instead of the shortcut's action.
        SettingsWindowController controller(settingsSources(bed), services, [&](bool suspended) {
            manager.setPaused(suspended);
            manager.apply();
        });
        controller.show();
        SettingsWindow* window = controller.window();
        window->tabs()->setCurrentIndex(4);
        // xdotool sends its keys to whichever window has the focus, so the settings window must be
        // active before the next press.
        QVERIFY(QTest::qWaitForWindowActive(window));
        HotKeyRecorder* recorder = window->findChild<HotKeysTab*>()->recorder("Mount All");
        QTest::mouseClick(recorder->findChild<QPushButton*>("record"), Qt::LeftButton);
        QVERIFY(recorder->isRecording());

        xdotool({"key", "shift+super+m"});
        QTRY_COMPARE(bed.store.config().mountAllHotKey, shiftCommandM);
        QVERIFY(!recorder->isRecording());
        // Still 1: the press was recorded and did not run the action as well.
        QCOMPARE(ran(), 1);

        // Recording is over: the shortcut runs again.
        xdotool({"key", "shift+super+m"});
        QTRY_COMPARE(ran(), 2);
        QCOMPARE(bed.store.config().mountAllHotKey, shiftCommandM);
    }

private:
    QString m_unavailable;
};

int main(int argc, char** argv)
{
    // Declared before the QApplication and so destroyed after it, because the application needs
    // its display until the end.
    Xvfb xvfb;
    if (xvfb.start()) {
        qputenv("DISPLAY", xvfb.display());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        // Only to report the reason: the test needs the X server.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    TestRecorderX11 test(xvfb.error());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recorderx11.moc"

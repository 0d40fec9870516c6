#include "DesktopFixture.h"
#include "XWindowTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QTest>
#include <memory>
#include <optional>

namespace
{
// A drive that is not plugged in, remembered under a name longer than its row has room for.
const QString archiveID = QStringLiteral("0B9C5A3E-9999-4A2B-9C3D-999999999999");
const QString archiveName =
    QStringLiteral("Camera Originals Reel 12 from the second unit of the night shoot");

// The recorder's button stays down while recording: a checkable button, which toolkits
// publish as a check box or toggle button rather than a push button.
const QString recorderRoles = QStringLiteral("push button|check box|toggle button");

} // namespace

// A shortcut recorded in the settings window of the real program and then used: the program on
// a private desktop with the real UDisks2 test bed, its window driven with the mouse on buttons
// found on the accessibility bus and with keys typed through XTEST, as a user types them.
class TestSettingsHotKey : public DesktopFixture
{
    Q_OBJECT

    QString media; // the partition of the test drive, "Media"

    QJsonObject savedConfig() const
    {
        QFile file(desktop->configFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    std::optional<QString> run(const QString& program, const QStringList& arguments)
    {
        return desktop->run(program, arguments);
    }

    // The program's top-level window with this title, when it is on screen.
    xcb_window_t window(const QString& title)
    {
        return XWindowTree(desktop->display()).shownWindows(app->pid(), title).value(0);
    }

    bool click(const QRect& rect)
    {
        return !rect.isEmpty() && run("xdotool", {"mousemove", QString::number(rect.center().x()),
                                                  QString::number(rect.center().y()), "click", "1"})
                                      .has_value();
    }

    bool press(const QString& keys) { return run("xdotool", {"key", keys}).has_value(); }

    // The window as the user sees it, kept with the test's output (and copied to
    // $BERTHLINE_SHOTS_DIR when set).
    void screenshot(xcb_window_t shown, const QString& name)
    {
        QVERIFY(settledPicture(QString::number(shown), "settings-shots", name));
    }

    void setUp() override
    {
        const QString loop = bed->addDisk({"ext4:Media:16"});
        QVERIFY(!loop.isEmpty());
        media = loop + "p1";

        // The project "Feature" of the test drive on ⇧⌘F (key code 3 = F; command 0x100 + shift
        // 0x200), the drive held back until the shortcut turns the project on. A project rather
        // than "Unmount All": its shortcut touches the test drive alone, never another loop drive
        // the machine may hold.
        const QString uuid = run("blkid", {"-s", "UUID", "-o", "value", "/dev/" + media})
                                 .value_or(QString())
                                 .toUpper();
        QVERIFY(!uuid.isEmpty());
        const QJsonObject config{
            {"defaultPolicy", "dontAutoMount"},
            {"projects", QJsonArray{QJsonObject{{"id", "5d0c4f9e-0000-4000-8000-000000000001"},
                                                {"name", "Feature"},
                                                {"driveIDs", QJsonArray{uuid}},
                                                {"hotKey", QJsonObject{{"keyCode", 3},
                                                                       {"modifiers", 0x300},
                                                                       {"display", "⇧⌘F"}}}}}},
            {"knownDrives", QJsonArray{QJsonObject{{"id", archiveID},
                                                   {"name", archiveName},
                                                   {"size", qint64(2000000000000)},
                                                   {"lastSeen", "2026-01-01T12:00:00Z"}}}}};
        QVERIFY(desktop->writeConfig(config));

        startApp();
    }

    void tearDown() override
    {
        // Unmounted before the bed goes, so that no mount folder is left behind for the next bed.
        if (bed && !media.isEmpty() && !TestBed::mountPointOf(media).isEmpty())
            bed->run("unmount", {media});
    }

public:
    // The program's widgets on the accessibility bus, where the test finds them by name.
    TestSettingsHotKey() : DesktopFixture(QStringLiteral("hotkey"), Drives | Accessibility) {}

private Q_SLOTS:
    // Settings opened with Ctrl+, from the control window; the project's shortcut, shown as
    // Linux writes it, re-recorded as Ctrl+Alt+F by keys typed on the display: the file holds the
    // new combination (its display text in the file's own symbols), and with the window
    // closed that combination, pressed anywhere, turns the project on (its drive mounts).
    void recordAndUse()
    {
        if (!TestBed::mountPointOf(media).isEmpty())
            QVERIFY(!bed->run("unmount", {media}).isNull());
        QCOMPARE(TestBed::mountPointOf(media), QString());

        // A second start shows the control window; its Ctrl+, opens the settings.
        GroupProcess second;
        second.process().setStandardOutputFile(QProcess::nullDevice());
        QVERIFY(second.start(BERTHLINE_BINARY, {}, desktop->environment()));
        QVERIFY(second.finish(30000));
        QCOMPARE(second.process().exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(window("Berthline") != XCB_NONE, 20000);
        QVERIFY(run("xdotool", {"windowfocus", "--sync", QString::number(window("Berthline"))}));
        QVERIFY(press("ctrl+comma"));
        QTRY_VERIFY_WITH_TIMEOUT(window("Berthline Settings") != XCB_NONE, 20000);
        const xcb_window_t settings = window("Berthline Settings");

        // The remembered drive's long name ends in "…" before its pickers.
        QVERIFY(click(accessible("Drives", "page tab")));
        screenshot(settings, "drives");

        QVERIFY(click(accessible("Hotkeys", "page tab")));
        QVERIFY(click(accessible("Shift+Super+F", recorderRoles)));
        QVERIFY(!accessible("Press keys…", recorderRoles).isEmpty());
        screenshot(settings, "hotkeys-recording");
        // Typed on the display while the button waits for keys.
        QVERIFY(press("ctrl+alt+f"));
        const QJsonObject recorded{{"keyCode", 3}, {"modifiers", 0x1800}, {"display", "⌃⌥F"}};
        const auto projectHotKey = [this] {
            return savedConfig()["projects"][0]["hotKey"].toObject();
        };
        QTRY_COMPARE_WITH_TIMEOUT(projectHotKey(), recorded, 10000);
        QVERIFY(!accessible("Ctrl+Alt+F", recorderRoles).isEmpty());
        screenshot(settings, "hotkeys-recorded");
        // Recording is no use of the shortcut.
        QCOMPARE(TestBed::mountPointOf(media), QString());

        QVERIFY(press("ctrl+w"));
        QTRY_VERIFY_WITH_TIMEOUT(window("Berthline Settings") == XCB_NONE, 10000);

        // The new combination, pressed with the pointer anywhere on the display.
        QVERIFY(run("xdotool", {"mousemove", "5", "5"}));
        QVERIFY(press("ctrl+alt+f"));
        QTRY_VERIFY_WITH_TIMEOUT(!TestBed::mountPointOf(media).isEmpty(), 15000);
    }
};

QTEST_GUILESS_MAIN(TestSettingsHotKey)
#include "tst_settingshotkey.moc"

#include "DesktopFixture.h"
#include "XWindowTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QScopeGuard>
#include <QTest>
#include <csignal>
#include <memory>
#include <optional>

namespace
{
// A drive of the project that is not plugged in; the configuration remembers its name.
const QString missingID = QStringLiteral("0B9C5A3E-9999-4A2B-9C3D-999999999999");

} // namespace

// The control window of the real program on a private desktop with the real UDisks2 test bed:
// opened by a second start, used with the mouse, and where the user left it after a restart.
class TestControlWindowGui : public DesktopFixture
{
    Q_OBJECT

    QString media; // the partition of the test drive, "Media"
    QRect movedFrame;

    void writeConfig(const QJsonObject& config) { QVERIFY(desktop->writeConfig(config)); }

    std::optional<QString> run(const QString& program, const QStringList& arguments)
    {
        return desktop->run(program, arguments);
    }

    // The program's control window, when it is on screen.
    xcb_window_t controlWindow()
    {
        return XWindowTree(desktop->display()).shownWindows(app->pid(), "Berthline").value(0);
    }

    QRect geometryOf(xcb_window_t window)
    {
        QRect rect;
        const QString shell =
            run("xdotool", {"getwindowgeometry", "--shell", QString::number(window)})
                .value_or(QString());
        for (const QString& line : shell.split(u'\n')) {
            const int value = line.section(u'=', 1).toInt();
            if (line.startsWith("X="))
                rect.moveLeft(value);
            else if (line.startsWith("Y="))
                rect.moveTop(value);
            else if (line.startsWith("WIDTH="))
                rect.setWidth(value);
            else if (line.startsWith("HEIGHT="))
                rect.setHeight(value);
        }
        return rect;
    }

    void openBySecondStart()
    {
        GroupProcess client;
        client.process().setStandardOutputFile(QProcess::nullDevice());
        QVERIFY(client.start(BERTHLINE_BINARY, {}, desktop->environment()));
        QVERIFY(client.finish(30000));
        QCOMPARE(client.process().exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(controlWindow() != XCB_NONE, 10000);
    }

    // The window as the user sees it, kept with the test's output (and copied to
    // $BERTHLINE_SHOTS_DIR when set).
    void screenshot(const QString& name)
    {
        QVERIFY(settledPicture(QString::number(controlWindow()), "control-shots", name));
    }

    void setUp() override
    {
        // Drives stay unmounted until a button says otherwise.
        writeConfig({{"defaultPolicy", "dontAutoMount"}});
        startApp();
    }

public:
    // The program's widgets on the accessibility bus, where the test finds buttons by name.
    TestControlWindowGui() : DesktopFixture(QStringLiteral("control"), Drives | Accessibility) {}

private Q_SLOTS:
    // No projects, no drives: the second start opens the window on its empty state. Moved and
    // resized, it writes its frame to the state file.
    void emptyWindowKeepsItsFrame()
    {
        openBySecondStart();
        screenshot("empty");
        const xcb_window_t window = controlWindow();
        QCOMPARE(geometryOf(window).size(), QSize(480, 540));

        movedFrame = QRect(60, 40, 520, 600);
        QVERIFY(run("xdotool", {"windowmove", QString::number(window), "60", "40"}));
        QVERIFY(run("xdotool", {"windowsize", QString::number(window), "520", "600"}));
        QTRY_COMPARE_WITH_TIMEOUT(geometryOf(window), movedFrame, 5000);
        const QString stateFile =
            desktop->environment().value("XDG_STATE_HOME") + "/Berthline/windows.json";
        const auto saved = [&] {
            QFile file(stateFile);
            if (!file.open(QIODevice::ReadOnly))
                return QRect();
            const QJsonObject frame = QJsonDocument::fromJson(file.readAll())
                                          .object()["BerthlineControlWindow"]
                                          .toObject();
            return QRect(frame["x"].toInt(), frame["y"].toInt(), frame["width"].toInt(),
                         frame["height"].toInt());
        };
        QTRY_COMPARE_WITH_TIMEOUT(saved(), movedFrame, 5000);
    }

    // After a restart with a project of the test drive and a drive that is gone, the window
    // reopens where it was left, with the project's card.
    void restartKeepsFrameAndShowsProject()
    {
        const QString loop = bed->addDisk({"ext4:Media:16"});
        QVERIFY(!loop.isEmpty());
        media = loop + "p1";
        const QString uuid = run("blkid", {"-s", "UUID", "-o", "value", "/dev/" + media})
                                 .value_or(QString())
                                 .toUpper();
        QVERIFY(!uuid.isEmpty());

        stopApp();
        writeConfig(
            {{"defaultPolicy", "dontAutoMount"},
             {"projects", QJsonArray{QJsonObject{{"id", "5d0c4f9e-0000-4000-8000-000000000001"},
                                                 {"name", "Feature"},
                                                 {"driveIDs", QJsonArray{uuid, missingID}}}}},
             {"knownDrives", QJsonArray{QJsonObject{{"id", missingID},
                                                    {"name", "Archive 2019"},
                                                    {"size", qint64(2000000000000)},
                                                    {"lastSeen", "2026-01-01T12:00:00Z"}}}}});
        startApp();
        openBySecondStart();
        QCOMPARE(geometryOf(controlWindow()), movedFrame);
        QVERIFY(TestBed::mountPointOf(media).isEmpty());
        screenshot("missing-drives");
    }

    // The row's Mount button, clicked with the mouse, mounts the drive through UDisks2; while
    // UDisks2 has not answered, the row shows its progress.
    void rowButtonMounts()
    {
        const QRect button = accessible("Mount Media");
        QVERIFY(!button.isEmpty());

        // Paused, UDisks2 keeps the request open long enough to see the busy state.
        const qint64 udisksd = run("pidof", {"-s", "udisksd"}).value_or(QString()).toLongLong();
        QVERIFY(udisksd > 0);
        QCOMPARE(::kill(pid_t(udisksd), SIGSTOP), 0);
        // Never left paused, whatever fails on the way.
        auto resume = qScopeGuard([udisksd] { ::kill(pid_t(udisksd), SIGCONT); });
        const QPoint centre = button.center();
        const bool clicked = run("xdotool", {"mousemove", QString::number(centre.x()),
                                             QString::number(centre.y()), "click", "1"})
                                 .has_value();
        QTest::qWait(500);
        screenshot("busy-drive");
        resume.dismiss();
        QCOMPARE(::kill(pid_t(udisksd), SIGCONT), 0);
        QVERIFY(clicked);
        QTRY_COMPARE_WITH_TIMEOUT(TestBed::mountPointOf(media), "/media/root/Media", 15000);
        QVERIFY(!accessible("Unmount Media").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestControlWindowGui)
#include "tst_controlwindow.moc"

#include "DesktopFixture.h"
#include "MenuImage.h"
#include "XWindowTree.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <memory>

using MenuImage::background;
using MenuImage::inked;
using MenuImage::textLines;

// The tray menu as a user meets it: the real program in a private desktop with a tray host and
// a real UDisks2 drive, "Media", kept unmounted at the start, in a project "Edit" shown grouped
// (the project row with its pills, the drive's row right below it).
class TestTrayMenu : public DesktopFixture
{
    Q_OBJECT

    QString media;

    bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
    {
        const std::optional<QString> printed = desktop->run(program, arguments);
        if (printed && output)
            *output = printed->toUtf8();
        return printed.has_value();
    }

    xcb_window_t trayIcon()
    {
        XWindowTree x(desktop->display());
        for (const xcb_window_t window : x.windowsOfProcess(app->pid()))
            if (x.hasProperty(window, "_XEMBED_INFO") && x.isViewable(window) &&
                x.processOf(x.topLevelOf(window)) == desktop->trayHost())
                return window;
        return XCB_NONE;
    }

    xcb_window_t openMenu() { return XWindowTree(desktop->display()).popupOf(app->pid()); }

    // The program's control window, when it is on screen.
    xcb_window_t controlWindow()
    {
        return XWindowTree(desktop->display()).shownWindows(app->pid(), "Berthline").value(0);
    }

    // The top-level window that has the keyboard focus.
    xcb_window_t focusedTopLevel()
    {
        QByteArray focus;
        if (!run("xdotool", {"getwindowfocus"}, &focus))
            return XCB_NONE;
        return XWindowTree(desktop->display()).topLevelOf(xcb_window_t(focus.toULong()));
    }

    // Whether the program has recorded the drive as seen in its configuration.
    bool knowsDrive(const QString& id)
    {
        QFile file(desktop->configFile());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QJsonArray known = QJsonDocument::fromJson(file.readAll())["knownDrives"].toArray();
        return std::any_of(known.begin(), known.end(),
                           [&](const QJsonValue& drive) { return drive["id"].toString() == id; });
    }

    QImage shot(xcb_window_t window, const QString& name)
    {
        // Kept in the build folder for whoever looks at the menu.
        const QString file = QStringLiteral(ARTEFACTS "/") + name;
        // A slow program (a sanitizer build on a busy machine) may not have its window viewable
        // yet when it is found: the capture is tried again for a few seconds.
        QImage image;
        (void)QTest::qWaitFor(
            [&] {
                QFile::remove(file);
                if (run("import", {"-window", QString::number(window), file}))
                    image = QImage(file);
                return !image.isNull();
            },
            5000);
        return image;
    }

    void setUp() override
    {
        const QString loop = bed->addDisk({"ext4:Media:16"});
        QVERIFY(!loop.isEmpty());
        media = loop + "p1";

        QByteArray uuid;
        QVERIFY(run("blkid", {"-s", "UUID", "-o", "value", "/dev/" + media}, &uuid));
        const QString driveId = QString::fromLatin1(uuid).toUpper();
        const QJsonObject project{{"id", "6f1c7d2e-7b43-4c4f-9a51-3d2f0e8a9b10"},
                                  {"name", "Edit"},
                                  {"driveIDs", QJsonArray{driveId}}};
        const QJsonObject config{{"defaultPolicy", "dontAutoMount"},
                                 {"menuLayout", "grouped"},
                                 {"projects", QJsonArray{project}}};
        QVERIFY(desktop->writeConfig(config));

        startApp();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(trayIcon() != XCB_NONE, 15000);
        // The icon may be up before the program has heard of the drive (a slow sanitizer
        // build): until then the menu shows the project's member as not connected, and grows
        // under the pointer once it arrives. Seeing a drive records it in the configuration.
        QTRY_VERIFY_WITH_TIMEOUT(knowsDrive(driveId), 15000);
        QVERIFY(TestBed::mountPointOf(media).isEmpty());
    }

    void describeFailure() override
    {
        XWindowTree x(desktop->display());
        for (const xcb_window_t window : x.windowsOfProcess(app->pid()))
            qInfo() << "window" << window << x.sizeOf(window) << x.isViewable(window)
                    << (x.topLevelOf(window) == window);
    }

public:
    TestTrayMenu() : DesktopFixture(QStringLiteral("traymenu"), Drives) {}

private Q_SLOTS:

    // A click on the icon opens the menu; a click on the drive's row mounts the drive, and the
    // open menu shows it mounted; holding Alt turns the row into the eject command and letting
    // go turns it back.
    void menuMountsAndShowsAlternates()
    {
        const xcb_window_t icon = trayIcon();
        QVERIFY(run("xdotool",
                    {"mousemove", "--window", QString::number(icon), "8", "8", "click", "1"}));
        QTRY_VERIFY_WITH_TIMEOUT(openMenu() != XCB_NONE, 10000);
        const xcb_window_t menu = openMenu();
        QTest::qWait(300); // drawn
        const QImage closed = shot(menu, "menu-unmounted.png");
        QVERIFY(!closed.isNull());
        // It hangs below the icon, not over the tray it was opened from.
        const QRect iconFrame = XWindowTree(desktop->display()).frameOf(icon);
        const QRect menuFrame = XWindowTree(desktop->display()).frameOf(menu);
        QVERIFY(iconFrame.isValid() && menuFrame.isValid());
        QVERIFY2(menuFrame.top() > iconFrame.bottom(),
                 qPrintable(QStringLiteral("menu at y %1, icon from %2 to %3")
                                .arg(menuFrame.top())
                                .arg(iconFrame.top())
                                .arg(iconFrame.bottom())));

        // The project row is the first with a band 17 high drawn near the right edge: its
        // "Unmount" pill. The drive's row is the next row down.
        int pillTop = -1;
        int pillBottom = -1;
        for (int y = 0; y < closed.height() / 2 && pillBottom < 0; ++y) {
            const bool ink = inked(closed, QRect(closed.width() - 30, y, 10, 1));
            if (ink && pillTop < 0)
                pillTop = y;
            if (!ink && pillTop >= 0) {
                if (y - pillTop >= 15 && y - pillTop <= 19)
                    pillBottom = y - 1;
                else
                    pillTop = -1; // a frame line, not a pill
            }
        }
        QVERIFY2(pillBottom >= 0, "no pill found in the menu");
        const int driveRowY = (pillTop + pillBottom) / 2 + 22;
        // The drive's mark (indent 18 + 9): none while unmounted.
        const QRect mark(27, driveRowY - 7, 10, 14);
        QVERIFY(!inked(closed, mark));

        QVERIFY(run("xdotool", {"mousemove", "--window", QString::number(menu), "60",
                                QString::number(driveRowY), "click", "1"}));
        QTRY_COMPARE_WITH_TIMEOUT(TestBed::mountPointOf(media), QStringLiteral("/media/root/Media"),
                                  15000);
        QTest::qWait(500);
        QCOMPARE(openMenu(), menu);
        const QImage mounted = shot(menu, "menu-mounted.png");
        // The row is highlighted under the pointer: its own colour between title and detail.
        QVERIFY(inked(mounted, mark, mounted.pixel(mounted.width() / 2, driveRowY)));
        const QRect driveRow(0, driveRowY - 10, mounted.width(), 20);
        const QImage rowMounted = mounted.copy(driveRow);

        QVERIFY(run("xdotool", {"keydown", "alt"}));
        QTest::qWait(500);
        const QImage held = shot(menu, "menu-alt.png");
        QVERIFY(run("xdotool", {"keyup", "alt"}));
        // The menu keeps its size; the drive's row shows the eject command instead, still
        // highlighted under the pointer; the foot's six entries, with their shortcut column,
        // stay as they were.
        QCOMPARE(held.size(), mounted.size());
        QVERIFY(held.copy(driveRow) != rowMounted);
        const QPoint band(10, driveRowY);
        QVERIFY(mounted.pixel(band) != background(mounted));
        QCOMPARE(held.pixel(band), mounted.pixel(band));
        const QList<int> lines = textLines(mounted);
        QVERIFY(lines.size() >= 6);
        const int footTop = lines[lines.size() - 6] - 10;
        const QRect foot(0, footTop, held.width(), held.height() - footTop);
        QCOMPARE(held.copy(foot), mounted.copy(foot));
        QTest::qWait(500);
        QCOMPARE(openMenu(), menu);
        const QImage released = shot(menu, "menu-released.png");
        QCOMPARE(released.size(), mounted.size());
        QCOMPARE(released.copy(driveRow), rowMounted);

        QVERIFY(run("xdotool", {"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(openMenu() == XCB_NONE, 5000);
    }

    // A drive plugged in while the menu is open rebuilds it under the pointer: the menu stays
    // on screen, taller by the new drive's header and row, and still answers the keyboard (it
    // kept its grab).
    void plugWhileOpenKeepsMenu()
    {
        QVERIFY(run("xdotool", {"mousemove", "--window", QString::number(trayIcon()), "8", "8",
                                "click", "1"}));
        QTRY_VERIFY_WITH_TIMEOUT(openMenu() != XCB_NONE, 10000);
        const xcb_window_t menu = openMenu();
        const int before = XWindowTree(desktop->display()).sizeOf(menu).height();

        QVERIFY(!bed->addDisk({"ext4:Card:16"}).isEmpty());
        // The new drive comes under "Other Drives": at least a header and its row.
        QTRY_VERIFY_WITH_TIMEOUT(
            XWindowTree(desktop->display()).sizeOf(menu).height() >= before + 2 * 22, 15000);
        QTest::qWait(500); // long enough for a lost grab to have closed it
        QCOMPARE(openMenu(), menu);
        QVERIFY(!shot(menu, "menu-plugged.png").isNull());

        QVERIFY(run("xdotool", {"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(openMenu() == XCB_NONE, 5000);
    }

    // "Open Berthline Window", clicked in the tray menu, puts the control window on screen as
    // the active window.
    void menuOpensControlWindow()
    {
        QVERIFY(controlWindow() == XCB_NONE);
        QVERIFY(run("xdotool", {"mousemove", "--window", QString::number(trayIcon()), "8", "8",
                                "click", "1"}));
        QTRY_VERIFY_WITH_TIMEOUT(openMenu() != XCB_NONE, 10000);
        const xcb_window_t menu = openMenu();
        QTest::qWait(300); // drawn
        const QImage image = shot(menu, "menu-foot.png");
        QVERIFY(!image.isNull());
        // From the bottom: "Quit Berthline", "Settings…", "Open Berthline Window".
        const QList<int> lines = textLines(image);
        QVERIFY(lines.size() >= 3);
        const int openItem = lines[lines.size() - 3];
        QVERIFY(run("xdotool", {"mousemove", "--window", QString::number(menu), "40",
                                QString::number(openItem), "click", "1"}));

        // The menu closes (it carries the program's title too), the window takes its place.
        QTRY_VERIFY_WITH_TIMEOUT(!XWindowTree(desktop->display()).isViewable(menu), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(controlWindow() != XCB_NONE, 10000);
        const xcb_window_t window = controlWindow();
        // Active: the window has the keyboard (there is no window manager to ask).
        QTRY_COMPARE_WITH_TIMEOUT(focusedTopLevel(), window, 5000);
        QTest::qWait(300); // drawn
        QVERIFY(!shot(window, "window-from-menu.png").isNull());
    }
};

QTEST_GUILESS_MAIN(TestTrayMenu)
#include "tst_traymenu.moc"

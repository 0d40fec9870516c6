#include "DesktopFixture.h"
#include "TrayItem.h"
#include "XWindowTree.h"

#include <QRegularExpression>
#include <QTest>

// The tray on Xfce's panel (X11), whose tray is a StatusNotifier host: a click reaches the
// program as the host's Activate, and the program pops up its own rich menu beside the panel,
// never over it.
class TestXfceTray : public DesktopFixture
{
    Q_OBJECT

    std::unique_ptr<TrayItem> item;

    void setUp() override
    {
        QVERIFY(!bed->addDisk({QStringLiteral("ext4:Rushes:16")}).isEmpty());
        startApp();
        if (QTest::currentTestFailed())
            return;
        item = std::make_unique<TrayItem>(*desktop);
        QTRY_VERIFY_WITH_TIMEOUT(item->find(), 15000);
    }

    xcb_window_t openMenu() const { return XWindowTree(desktop->display()).popupOf(app->pid()); }

    // The numbers of a tool's output, as in "_NET_WORKAREA(CARDINAL) = 0, 27, 1280, 773".
    static QList<int> numbers(const QString& text)
    {
        QList<int> found;
        QRegularExpressionMatchIterator it =
            QRegularExpression(QStringLiteral("\\d+")).globalMatch(text);
        while (it.hasNext())
            found.append(it.next().captured().toInt());
        return found;
    }

public:
    TestXfceTray() : DesktopFixture(QStringLiteral("xfcetray"), Drives, PrivateDesktop::Panel::xfce)
    {
    }

private Q_SLOTS:
    // The panel is the strip at the top that the window manager keeps out of the work area. A
    // click in it, on the tray, opens the menu right under the panel, wholly on the screen.
    void menuOpensBesideThePanel()
    {
        const QList<int> area =
            numbers(desktop
                        ->run(QStringLiteral("xprop"),
                              {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")})
                        .value_or(QString()));
        QVERIFY(area.size() >= 4);
        const int panelBottom = area[1];
        QVERIFY2(panelBottom > 0, "the panel reserves no strip");

        // Where the host's icon is, the pointer is when the click comes; the host then calls
        // Activate, as Xfce's tray does.
        QVERIFY(desktop->run(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QStringLiteral("1150"),
                              QString::number(panelBottom / 2)}));
        QVERIFY(item->activate());
        QTRY_VERIFY_WITH_TIMEOUT(openMenu() != XCB_NONE, 10000);
        const xcb_window_t menu = openMenu();
        QTest::qWait(300); // drawn
        QVERIFY(desktop->screenshot(work->filePath(QStringLiteral("xfce-menu.png"))));

        const QRect frame = XWindowTree(desktop->display()).frameOf(menu);
        QVERIFY(frame.isValid());
        const int x = frame.x();
        const int y = frame.y();
        const int width = frame.width();
        const int height = frame.height();
        QVERIFY2(
            y >= panelBottom,
            qPrintable(QStringLiteral("menu top %1 over the panel (%2)").arg(y).arg(panelBottom)));
        QVERIFY(x >= 0 && x + width <= 1280 && y + height <= 800);
        QVERIFY(desktop->run(QStringLiteral("xdotool"),
                             {QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(openMenu() == XCB_NONE, 10000);
    }

    // The item is the program's own, as on Wayland: the same name and category for the host,
    // and an exported menu, which a host that opens the menu on a single click and activates
    // only on a double one (GNOME's AppIndicator extension) opens. The host's Activate says where
    // the click was, and the rich menu opens there, whatever the pointer's place.
    void theHostsClickOpensTheRichMenuWhereItWas()
    {
        QCOMPARE(item->property(QStringLiteral("Id")), QStringLiteral("<'berthline'>"));
        QCOMPARE(item->property(QStringLiteral("Category")), QStringLiteral("<'Hardware'>"));
        QCOMPARE(item->property(QStringLiteral("Menu")), QStringLiteral("<objectpath '/MenuBar'>"));
        QTRY_VERIFY_WITH_TIMEOUT(item->entry(QStringLiteral("Rushes    ")).has_value(), 10000);
        QVERIFY(item->entry(QStringLiteral("Open Berthline Window")).has_value());

        QVERIFY(
            desktop->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"),
                                                     QStringLiteral("40"), QStringLiteral("400")}));
        for (int round = 0; round < 2; ++round) { // every click, not the first alone
            QVERIFY(item->activate(1100, 12));
            QTRY_VERIFY_WITH_TIMEOUT(openMenu() != XCB_NONE, 10000);
            QTest::qWait(300); // placed
            const QRect frame = XWindowTree(desktop->display()).frameOf(openMenu());
            QVERIFY2(frame.left() <= 1100 && frame.right() >= 1100 - 1 && frame.top() < 100,
                     qPrintable(QStringLiteral("menu at %1,%2 %3x%4, not at the click")
                                    .arg(frame.x())
                                    .arg(frame.y())
                                    .arg(frame.width())
                                    .arg(frame.height())));
            QVERIFY(desktop->run(QStringLiteral("xdotool"),
                                 {QStringLiteral("key"), QStringLiteral("Escape")}));
            QTRY_VERIFY_WITH_TIMEOUT(openMenu() == XCB_NONE, 10000);
        }
    }
};

QTEST_GUILESS_MAIN(TestXfceTray)
#include "tst_xfcetray.moc"

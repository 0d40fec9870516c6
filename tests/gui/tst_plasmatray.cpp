#include "DesktopFixture.h"
#include "MenuImage.h"
#include "TrayItem.h"
#include "XWindowTree.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QTest>

// The tray on KDE Plasma 5, on X11 (kwin_x11) or on Wayland (kwin_wayland's virtual back end):
// the panel's tray shows the icon; on X11 a click on it pops up the program's rich menu, on
// Wayland Plasma draws the exported menu and a left click shows the control window.
// BERTHLINE_PLASMA_WAYLAND picks the Wayland session. The pointer reaches the icon on X11
// (xdotool); on Wayland the item is mostly driven over D-Bus as Plasma drives it, and a real click
// comes through KWin's fake input where only a click gives what Plasma does (its menu's token).

namespace
{

#ifdef BERTHLINE_PLASMA_WAYLAND
constexpr auto panel = PrivateDesktop::Panel::plasmaWayland;
const QString name = QStringLiteral("plasmawaylandtray");
#else
constexpr auto panel = PrivateDesktop::Panel::plasmaX11;
const QString name = QStringLiteral("plasmax11tray");
#endif

// The panel's tray, left of the clock (which changes by the minute) at the bottom right.
const QRect trayArea(760, 758, 385, 40);

// Where a new icon is in `area`: the leftmost run of columns, at least 12 wide, in which two
// pictures of the screen differ (Plasma puts a new item left of those it had; the items it had
// may change too, as their highlight goes).
QRect newIcon(const QImage& before, const QImage& after, const QRect& area)
{
    QRect run;
    for (int x = area.left(); x <= area.right() + 1; ++x) {
        QRect column;
        for (int y = area.top(); x <= area.right() && y <= area.bottom(); ++y)
            if (before.pixel(x, y) != after.pixel(x, y))
                column |= QRect(x, y, 1, 1);
        if (column.isValid()) {
            run |= column;
        } else if (run.isValid()) {
            if (run.width() >= 12)
                return run;
            run = QRect();
        }
    }
    return {};
}

} // namespace

class TestPlasmaTray : public DesktopFixture
{
    Q_OBJECT

    QString rushes;
    QString cards;
    std::unique_ptr<TrayItem> item;
    QImage bare; // the screen before the program started

    QImage screen(const QString& file) const
    {
        const QString path = work->filePath(file);
        return desktop->screenshot(path) ? QImage(path) : QImage();
    }

    // Where the panel draws the program's icon: what changed in the tray since the start.
    QRect icon() const
    {
        const QImage now = screen(QStringLiteral("tray.png"));
        return now.isNull() ? QRect() : newIcon(bare, now, trayArea);
    }

    // The program's windows as KWin has them ("class|caption|active").
    QStringList programWindows() const
    {
        QStringList found;
        for (const QString& window : desktop->plasma()->windows().value_or(QStringList()))
            if (window.contains(QLatin1String("erthline"), Qt::CaseInsensitive))
                found.append(window);
        return found;
    }

    bool popupShown() const
    {
        return !desktop->isWayland() &&
               XWindowTree(desktop->display()).popupOf(app->pid()) != XCB_NONE;
    }

    bool clickIcon() const
    {
        const QRect at = icon();
        return at.isValid() &&
               desktop
                   ->run(QStringLiteral("xdotool"),
                         {QStringLiteral("mousemove"), QString::number(at.center().x()),
                          QString::number(at.center().y()), QStringLiteral("click"),
                          QStringLiteral("1")})
                   .has_value();
    }

    void setUp() override
    {
        rushes = bed->addDisk({QStringLiteral("ext4:Rushes:16")});
        cards = bed->addDisk({QStringLiteral("ext4:Cards:16")});
        QVERIFY(!rushes.isEmpty() && !cards.isEmpty());
        rushes += QStringLiteral("p1");
        cards += QStringLiteral("p1");
        QTest::qWait(1000); // the panel drawn
        bare = screen(QStringLiteral("bare.png"));
        QVERIFY(!bare.isNull());
        startApp();
        if (QTest::currentTestFailed())
            return;
        item = std::make_unique<TrayItem>(*desktop);
        QTRY_VERIFY_WITH_TIMEOUT(item->find(), 15000);
        // The menus must fit the screen for the clicks and the counts: drives that another test
        // left on the machine's bed would make them taller.
        QTRY_VERIFY_WITH_TIMEOUT(item->layout().contains(QLatin1String("'label': <'Quit")), 10000);
        const qsizetype drives = item->layout().count(QLatin1String("'label': <'Eject ")) -
                                 item->layout().count(QLatin1String("'label': <'Eject All"));
        QVERIFY2(drives <= 2, qPrintable(QStringLiteral("the bed holds %1 drives this test did not "
                                                        "make (left by another test?)")
                                             .arg(drives - 2)));
        QTRY_VERIFY_WITH_TIMEOUT(!TestBed::mountPointOf(rushes).isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!TestBed::mountPointOf(cards).isEmpty(), 15000);
    }

    // The lines of text of the program's own menu, opened by a click on the icon; a picture of
    // the screen with it open is kept as `picture`.
    int richMenuLines(const QString& picture)
    {
        if (!clickIcon())
            return -1;
        QDeadlineTimer deadline(5000);
        while (!popupShown() && !deadline.hasExpired())
            QTest::qWait(50);
        const xcb_window_t menu = XWindowTree(desktop->display()).popupOf(app->pid());
        if (menu == XCB_NONE)
            return -1;
        QTest::qWait(300); // drawn
        const QString file = work->filePath(QStringLiteral("rich-menu.png"));
        QImage image;
        if (desktop->run(QStringLiteral("import"),
                         {QStringLiteral("-window"), QString::number(menu), file}))
            image = QImage(file);
        desktop->screenshot(work->filePath(picture));
        desktop->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        return image.isNull() ? -1 : int(MenuImage::textLines(image).size());
    }

    // X11: the program's own menu loses the rows of a drive that goes (a change of shape).
    void richMenuFollowsAShapeChange()
    {
        const int before = richMenuLines(QStringLiteral("menu-before-shape-change.png"));
        QVERIFY(before > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!popupShown(), 5000);
        bed->run(QStringLiteral("remove-disk"), {cards.chopped(2)});
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(QStringLiteral("/dev/") + cards), 15000);
        QTest::qWait(500); // the program hears of it
        const int after = richMenuLines(QStringLiteral("menu-after-shape-change.png"));
        QVERIFY2(after > 0 && after < before,
                 qPrintable(QStringLiteral("%1 lines, %2 before").arg(after).arg(before)));
        QTRY_VERIFY_WITH_TIMEOUT(!popupShown(), 5000);
    }

    // The part of `area` where two pictures differ, as one rectangle.
    static QRect changed(const QImage& before, const QImage& after, const QRect& area)
    {
        QRect found;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (before.pixel(x, y) != after.pixel(x, y))
                    found |= QRect(x, y, 1, 1);
        return found;
    }

    // Wayland: Plasma's own menu, opened with a real right click on the icon (KWin's fake
    // input), and "Open Berthline Window" clicked in it: Plasma hands the program a fresh
    // activation token as the menu opens, and the window comes up over another one with the
    // focus.
    void menuRaisesTheWindowOnWayland()
    {
        // Skipped only where the client is not built or KWin offers it no fake input; any other
        // failure of it is the test's.
        if (!desktop->plasma()->pointer(
                {QStringLiteral("move"), QStringLiteral("640"), QStringLiteral("300")})) {
            const QString why = desktop->plasma()->error();
            if (why.contains(QLatin1String("is not built")) ||
                why.contains(QLatin1String("offers no fake input")))
                QSKIP(qPrintable(why));
            QFAIL(qPrintable(why));
        }
        GroupProcess other;
        other.process().setStandardOutputFile(QProcess::nullDevice());
        other.process().setStandardErrorFile(work->filePath(QStringLiteral("other.log")));
        QProcessEnvironment environment = desktop->environment();
        environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        QVERIFY(other.start(
            QStringLiteral("gjs"),
            {QStringLiteral("-c"),
             QStringLiteral("imports.gi.versions.Gtk = '3.0'; const { Gtk } = imports.gi;"
                            " Gtk.init(null); const w = new Gtk.Window({ title: 'Other' });"
                            " w.set_default_size(900, 600); w.show_all(); w.present();"
                            " Gtk.main();")},
            environment));
        // A click in it gives it the focus, as a user's does.
        QTRY_VERIFY_WITH_TIMEOUT(desktop->plasma()
                                     ->windows()
                                     .value_or(QStringList())
                                     .join(u'\n')
                                     .contains(QLatin1String("|Other|")),
                                 15000);
        QTest::qWait(300); // mapped
        QVERIFY(desktop->plasma()->pointer({QStringLiteral("move"), QStringLiteral("640"),
                                            QStringLiteral("300"), QStringLiteral("click"),
                                            QStringLiteral("1")}));
        QTRY_VERIFY_WITH_TIMEOUT(programWindows().isEmpty() &&
                                     desktop->plasma()
                                         ->windows()
                                         .value_or(QStringList())
                                         .join(u'\n')
                                         .contains(QLatin1String("|Other|1")),
                                 15000);
        const QRect at = icon();
        QVERIFY(at.isValid());
        // The screen still (the other window drawn with the focus): the picture the open menu
        // is compared with. The pointer stays off the icon until the click: hovered, Plasma
        // shows a tool tip in time.
        QImage closed = screen(QStringLiteral("menu-closed.png"));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QImage now = screen(QStringLiteral("menu-closed.png"));
                return std::exchange(closed, now) == now;
            }(),
            10000);
        QVERIFY(desktop->plasma()->pointer(
            {QStringLiteral("move"), QString::number(at.center().x()),
             QString::number(at.center().y()), QStringLiteral("click"), QStringLiteral("3")}));
        // The menu is what changed above the panel.
        QRect menu;
        QImage open;
        QTRY_VERIFY_WITH_TIMEOUT(
            (open = screen(QStringLiteral("plasma-menu.png")),
             menu = changed(closed, open, QRect(0, 0, 1280, trayArea.top() - 2)),
             menu.height() > 150),
            10000);
        QTest::qWait(300); // drawn
        open = screen(QStringLiteral("plasma-menu.png"));
        // Less its shadow: the menu's body is where its background colour is.
        const QImage shadowed = open.copy(menu);
        const QRgb body = MenuImage::background(shadowed);
        QRect inside;
        for (int y = 0; y < shadowed.height(); ++y)
            for (int x = 0; x < shadowed.width(); ++x)
                if (shadowed.pixel(x, y) == body)
                    inside |= QRect(x, y, 1, 1);
        menu = inside.translated(menu.topLeft());
        const QList<int> lines = MenuImage::textLines(open.copy(menu));
        // From the bottom: "Quit Berthline", "Settings…", "Open Berthline Window".
        QVERIFY2(lines.size() >= 3, qPrintable(QStringLiteral("%1 lines").arg(lines.size())));
        const int x = menu.left() + 60;
        const int y = menu.top() + lines[lines.size() - 3];
        QVERIFY(desktop->plasma()->pointer(
            {QStringLiteral("move"), QString::number(x), QString::number(y - 4),
             QStringLiteral("wait"), QStringLiteral("100"), QStringLiteral("move"),
             QString::number(x), QString::number(y), QStringLiteral("wait"), QStringLiteral("100"),
             QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_VERIFY2_WITH_TIMEOUT(programWindows().join(u' ').endsWith(QLatin1String("|1")),
                                  qPrintable(programWindows().join(u' ')), 10000);
        QTest::qWait(300); // drawn
        QVERIFY(!screen(QStringLiteral("window-from-plasma-menu.png")).isNull());
        other.stop();
    }

    void describeFailure() override
    {
        if (item)
            qInfo().noquote() << "The exported menu:" << item->layout();
        if (desktop && desktop->plasma())
            qInfo() << "Windows:" << desktop->plasma()->windows().value_or(QStringList());
    }

public:
    TestPlasmaTray() : DesktopFixture(name, Drives, panel) {}

private Q_SLOTS:
    // The panel's tray draws the icon: the tray's part of the screen has changed since the
    // program started, by an icon's size.
    void iconIsRegisteredAndDrawn()
    {
        QTRY_VERIFY_WITH_TIMEOUT(icon().width() >= 12, 10000);
        const QRect at = icon();
        QVERIFY2(at.width() <= 64 && at.height() >= 12,
                 qPrintable(QStringLiteral("%1x%2").arg(at.width()).arg(at.height())));
    }

    // X11: a left click on the icon pops up the program's menu, every time. Wayland: the
    // host's Activate (its left click) shows the control window, and hides it again.
    void aClickHasItsEffectEachTime()
    {
        for (int round = 0; round < 3; ++round) {
            if (desktop->isWayland()) {
                QVERIFY(item->activate());
                QTRY_VERIFY_WITH_TIMEOUT(!programWindows().isEmpty(), 10000);
                QVERIFY(item->activate());
                QTRY_VERIFY_WITH_TIMEOUT(programWindows().isEmpty(), 10000);
                continue;
            }
            QVERIFY(clickIcon());
            QTRY_VERIFY2_WITH_TIMEOUT(popupShown(),
                                      qPrintable(QStringLiteral("click %1").arg(round + 1)), 5000);
            if (round == 0) {
                QTest::qWait(300); // drawn
                QVERIFY(desktop->screenshot(work->filePath(QStringLiteral("menu.png"))));
            }
            QVERIFY(desktop->run(QStringLiteral("xdotool"),
                                 {QStringLiteral("key"), QStringLiteral("Escape")}));
            QTRY_VERIFY_WITH_TIMEOUT(!popupShown(), 5000);
        }
    }

    // The exported menu, as Plasma reads it on Wayland, before and after an unmount and a
    // mount from it, and after an eject that changes its shape.
    void entriesFollowAMountAnUnmountAndAnEject()
    {
        if (!desktop->isWayland()) {
            richMenuFollowsAShapeChange();
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(item->entry(QStringLiteral("Rushes    "))->checked(), 10000);
        const int id = item->entry(QStringLiteral("Rushes    "))->id;
        QVERIFY(item->click(id));
        QTRY_VERIFY_WITH_TIMEOUT(TestBed::mountPointOf(rushes).isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!item->entry(QStringLiteral("Rushes    "))->checked(), 10000);
        QVERIFY(item->click(id));
        QTRY_VERIFY_WITH_TIMEOUT(!TestBed::mountPointOf(rushes).isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(item->entry(QStringLiteral("Rushes    "))->checked(), 10000);

        const std::optional<TrayItem::Entry> eject = item->entry(QStringLiteral("Eject Cards"));
        QVERIFY2(eject, qPrintable(item->layout()));
        QVERIFY(item->click(eject->id));
        QTRY_VERIFY_WITH_TIMEOUT(TestBed::mountPointOf(cards).isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!item->entry(QStringLiteral("Cards    ")).has_value(), 15000);
        QVERIFY(item->entry(QStringLiteral("Rushes    "))->checked());
        QVERIFY(desktop->screenshot(work->filePath(QStringLiteral("tray-after-eject.png"))));
    }

    // The watcher (kded) ends and starts again: the item registers with the new one and the
    // panel draws it again.
    void itemReturnsWhenTheWatcherRestarts()
    {
        QVERIFY2(desktop->plasma()->restartWatcher(), qPrintable(desktop->plasma()->error()));
        QTRY_VERIFY_WITH_TIMEOUT(item->find(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(icon().width() >= 12, 15000);
    }

    // X11: "Open Berthline Window" in the program's menu puts the control window on top with
    // the focus, over another window.
    void theMenuRaisesTheWindowWithFocus()
    {
        if (desktop->isWayland()) {
            menuRaisesTheWindowOnWayland();
            return;
        }
        GroupProcess other;
        other.process().setStandardOutputFile(QProcess::nullDevice());
        other.process().setStandardErrorFile(work->filePath(QStringLiteral("other.log")));
        QVERIFY(other.start(QStringLiteral("xmessage"),
                            {QStringLiteral("-geometry"), QStringLiteral("900x600+100+60"),
                             QStringLiteral("Other")},
                            desktop->environment()));
        QTRY_VERIFY_WITH_TIMEOUT(programWindows().isEmpty() && desktop->plasma()
                                                                   ->windows()
                                                                   .value_or(QStringList())
                                                                   .join(u'\n')
                                                                   .contains(QLatin1String("|1")),
                                 10000);
        QVERIFY(clickIcon());
        QTRY_VERIFY_WITH_TIMEOUT(popupShown(), 5000);
        // From the bottom: "Quit Berthline", "Settings…", "Open Berthline Window".
        QVERIFY(clickPopupLine(2, work->filePath(QStringLiteral("menu-foot.png"))));
        QTRY_VERIFY2_WITH_TIMEOUT(programWindows().join(u' ').endsWith(QLatin1String("|1")),
                                  qPrintable(programWindows().join(u' ')), 10000);
        other.stop();
    }

    // X11: many drives (a disk of 40 partitions) make the program's menu taller than the
    // screen: it scrolls inside the screen less the panel, never over the panel. Last: the
    // drives stay until the end.
    void aTallMenuStaysOffThePanel()
    {
        if (desktop->isWayland())
            QSKIP("Plasma draws the exported menu on Wayland; tst_gnometray checks that a long "
                  "one fits the screen");
        QStringList partitions;
        for (int i = 1; i <= 40; ++i)
            partitions.append(QStringLiteral("ext4:Extra%1:2").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(!bed->addDisk(partitions).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(item->layout().contains(QLatin1String("Extra40")), 60000);
        // The panel's strip, as the window manager keeps it out of the work area.
        QList<int> area;
        const QString workArea =
            desktop
                ->run(QStringLiteral("xprop"),
                      {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")})
                .value_or(QString());
        for (const QString& number : workArea.section(u'=', 1).split(u',', Qt::SkipEmptyParts))
            area.append(number.trimmed().toInt());
        QVERIFY2(area.size() >= 4, qPrintable(workArea));
        const int panelTop = area[1] + area[3];
        QVERIFY2(panelTop < 800, "the panel reserves no strip");
        QVERIFY(clickIcon());
        QTRY_VERIFY_WITH_TIMEOUT(popupShown(), 5000);
        QTest::qWait(300); // drawn
        QVERIFY(desktop->screenshot(work->filePath(QStringLiteral("menu-many-drives.png"))));
        const QRect frame = XWindowTree(desktop->display())
                                .frameOf(XWindowTree(desktop->display()).popupOf(app->pid()));
        QVERIFY(frame.isValid());
        QVERIFY2(frame.top() >= area[1] && frame.bottom() < panelTop && frame.height() > 500,
                 qPrintable(QStringLiteral("menu from y %1 to %2, the panel from %3")
                                .arg(frame.top())
                                .arg(frame.bottom())
                                .arg(panelTop)));
        QVERIFY(desktop->run(QStringLiteral("xdotool"),
                             {QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(!popupShown(), 5000);
    }
};

QTEST_GUILESS_MAIN(TestPlasmaTray)
#include "tst_plasmatray.moc"

#include "DesktopFixture.h"
#include "MenuImage.h"
#include "TrayItem.h"
#include "XWindowTree.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <cmath>

// The tray on GNOME Shell with its AppIndicator extension, the host most editors have (Ubuntu's
// desktop), on headless Wayland or on X11: what the shell draws and does, read from the shell
// itself through the bed's extension, and clicked with a virtual pointer as a user clicks.
// BERTHLINE_GNOME_X11 picks the X11 session.

namespace
{

#ifdef BERTHLINE_GNOME_X11
constexpr auto panel = PrivateDesktop::Panel::gnomeX11;
const QString name = QStringLiteral("gnomex11tray");
#else
constexpr auto panel = PrivateDesktop::Panel::gnome;
const QString name = QStringLiteral("gnometray");
#endif

// The extension's button in the top bar.
const QString indicator = QStringLiteral(
    "Object.entries(Main.panel.statusArea).find(([k]) => k.startsWith('appindicator-'))?.[1]");

// One entry of a menu as a user reads it: its text, whether it can be clicked, its check mark.
struct Row {
    QString label;
    bool enabled = true;
    bool checked = false;
    bool operator==(const Row&) const = default;
};

QDebug operator<<(QDebug debug, const Row& row)
{
    return debug << row.label << (row.enabled ? "" : "(greyed)") << (row.checked ? "✓" : "");
}

// The entries of a com.canonical.dbusmenu layout (id, properties, children), depth first, the
// way the AppIndicator extension shows them: the first underscore un-doubled, toggle-state
// other than 0 a check mark, invisible entries and separators left out.
void readLayout(const QDBusArgument& argument, QList<Row>& rows, bool root)
{
    int id = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> id >> properties;
    if (!root && properties.value(QStringLiteral("visible"), true).toBool() &&
        properties.value(QStringLiteral("type")).toString() != QLatin1String("separator"))
        rows.append(
            {properties.value(QStringLiteral("label"))
                 .toString()
                 .replace(QRegularExpression(QStringLiteral("_([^_])")), QStringLiteral("\\1")),
             properties.value(QStringLiteral("enabled"), true).toBool(),
             properties.value(QStringLiteral("toggle-state"), 0).toInt() != 0});
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        readLayout(child.variant().value<QDBusArgument>(), rows, false);
    }
    argument.endArray();
    argument.endStructure();
}

// Relative luminance (WCAG 2) of a colour.
double luminance(QRgb colour)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) +
           0.0722 * channel(qBlue(colour));
}

} // namespace

// Where the shell draws no menu of the program's (an XEmbed icon: the program pops up its own).
constexpr const char* noHostMenu = "the program pops up its own menu here, the shell draws none";

// Every entry the shell draws says what the program exports now: nothing stale after a change of
// the menu's shape.
#define VERIFY_DRAWN_IS_EXPORTED() QTRY_COMPARE_WITH_TIMEOUT(drawnMenu(), exportedMenu(), 10000)

class TestGnomeTray : public DesktopFixture
{
    Q_OBJECT

    QString rushes; // the drives' volumes, as the kernel names them
    QString cards;
    std::unique_ptr<TrayItem> item;
    GroupProcess other; // a window of another program

    GnomeShellSession& shell() const { return *desktop->gnome(); }

    QJsonValue eval(const QString& code) const
    {
        const std::optional<QString> json = shell().eval(code);
        if (!json || json->isEmpty())
            return QJsonValue::Undefined;
        return QJsonDocument::fromJson("[" + json->toUtf8() + "]").array().at(0);
    }

    // Where the shell draws the program's icon; empty while there is none.
    QRect iconRect() const
    {
        const QJsonArray r = eval(QStringLiteral("(() => { const i = %1; if (!i) return null;"
                                                 " const [x, y] = i.get_transformed_position();"
                                                 " return [x, y, i.width, i.height]; })()")
                                      .arg(indicator))
                                 .toArray();
        return r.size() == 4 ? QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt())
                             : QRect();
    }

    // Whether the shell draws a menu of the program's: an exported one. On X11 the icon is an
    // XEmbed one, with no exported menu: a click makes the program pop up its rich menu itself.
    bool hostDrawsMenu() const
    {
        return eval(QStringLiteral("(%1?.menu?.numMenuItems ?? 0) > 0").arg(indicator)).toBool();
    }

    // Whether the shell shows the icon as a legacy (XEmbed) tray icon, whose clicks reach the
    // program itself.
    bool legacyIcon() const
    {
        return eval(QStringLiteral("Object.keys(Main.panel.statusArea).some(k =>"
                                   " k.startsWith('appindicator-legacy:'))"))
            .toBool();
    }

    // The program's own popup menu, on X11.
    bool popupShown() const
    {
        return !desktop->isWayland() && XWindowTree(desktop->display()).popupOf(app->pid());
    }

    // The program's own menu as the shell shows it on the screen: its part of a picture of the
    // screen (kept as `picture`), taken where the window list says the menu is. It hangs below
    // the bar the icon is in, wholly on the screen. Null when no menu is open or it is elsewhere.
    QImage richMenuAsShown(const QString& picture) const
    {
        XWindowTree windows(desktop->display());
        const QRect frame = windows.frameOf(windows.popupOf(app->pid()));
        const QRect icon = iconRect();
        const QString path = work->filePath(picture);
        if (!frame.isValid() || !icon.isValid() || !desktop->screenshot(path))
            return {};
        const QImage screen(path);
        if (frame.top() <= icon.bottom() || !screen.rect().contains(frame)) {
            qWarning() << "the menu at" << frame << "the icon at" << icon;
            return {};
        }
        return screen.copy(frame);
    }

    // Whether the shell draws the program's menu, once the icon is there and the extension has
    // read the menu.
    bool waitForHostMenu()
    {
        QDeadlineTimer deadline(10000);
        while (!iconRect().isValid() && !deadline.hasExpired())
            QTest::qWait(100);
        QTest::qWait(1000); // the extension's first read of the menu
        return hostDrawsMenu();
    }

    bool menuOpen() const
    {
        return eval(QStringLiteral("%1?.menu?.isOpen === true").arg(indicator)).toBool();
    }

    // The menu as the shell draws it (open or not), depth first, submenus after their entry.
    QList<Row> drawnMenu() const
    {
        const QJsonArray items =
            eval(QStringLiteral(
                     "(() => { const P = imports.ui.popupMenu; const i = %1; if (!i) return null;"
                     " const walk = m => m._getMenuItems().flatMap(it =>"
                     "  !it.visible || it instanceof P.PopupSeparatorMenuItem ? [] :"
                     "  [[it.label ? it.label.text : '', it.reactive,"
                     "    it._ornament === P.Ornament.CHECK]].concat("
                     "   it instanceof P.PopupSubMenuMenuItem ? walk(it.menu) : []));"
                     " return walk(i.menu); })()")
                     .arg(indicator))
                .toArray();
        QList<Row> rows;
        for (const QJsonValue row : items)
            rows.append({row[0].toString(), row[1].toBool(), row[2].toBool()});
        return rows;
    }

    // The menu the program exports at this moment.
    QList<Row> exportedMenu() const
    {
        // None on X11, where the icon is an XEmbed one; a Qt item ("name@path") has no menu.
        if (!item || item->service().contains(u'@'))
            return {};
        QDBusMessage get = QDBusMessage::createMethodCall(
            item->service(), QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
            QStringLiteral("GetLayout"));
        get << 0 << -1 << QStringList();
        const QDBusMessage reply = desktop->bus().call(get, QDBus::Block, 5000);
        QList<Row> rows;
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2)
            readLayout(reply.arguments().at(1).value<QDBusArgument>(), rows, true);
        return rows;
    }

    std::optional<Row> drawnRow(const QString& label) const
    {
        for (const Row& row : drawnMenu())
            if (row.label.startsWith(label))
                return row;
        return std::nullopt;
    }

    // A left click on the icon, with the virtual pointer.
    bool clickIcon(int button = 1) const
    {
        const QRect icon = iconRect();
        return icon.isValid() && shell().movePointer(icon.center().x(), icon.center().y()) &&
               shell().clickButton(button);
    }

    // Opens the drawn menu with a right click (at once, where a left click waits for a double
    // click) unless it is open.
    bool openMenu() const
    {
        if (menuOpen())
            return true;
        if (!clickIcon(3))
            return false;
        QDeadlineTimer deadline(5000);
        while (!menuOpen())
            if (deadline.hasExpired())
                return false;
            else
                QTest::qWait(50);
        return true;
    }

    // Opens the drawn menu and clicks the entry that starts with `label`, where the shell draws
    // it.
    bool clickEntry(const QString& label)
    {
        if (!openMenu())
            return false;
        QDeadlineTimer deadline(5000);
        QJsonArray r;
        while (r.size() != 4 && !deadline.hasExpired()) {
            r = eval(QStringLiteral("(() => { const i = %1; if (!i || !i.menu.isOpen) return null;"
                                    " const P = imports.ui.popupMenu;"
                                    " const walk = (m, up) => m._getMenuItems().flatMap(it =>"
                                    "  [[it, up]].concat(it instanceof P.PopupSubMenuMenuItem ?"
                                    "   walk(it.menu, it) : []));"
                                    " const f = walk(i.menu, null).find(([it]) => it.label &&"
                                    "  it.label.text.startsWith(%2));"
                                    " if (!f) return null;"
                                    " const [e, up] = f;"
                                    // Inside a closed submenu: open it, as a click on its
                                    // entry does, and look again once it is drawn.
                                    " if (!e.mapped) { up?.setSubmenuShown(true); return null; }"
                                    " const [x, y] = e.get_transformed_position();"
                                    " return [x, y, e.width, e.height]; })()")
                         .arg(indicator,
                              QString::fromUtf8(
                                  QJsonDocument(QJsonArray{label}).toJson(QJsonDocument::Compact))
                                  .mid(1)
                                  .chopped(1)))
                    .toArray();
            if (r.size() != 4)
                QTest::qWait(100);
        }
        if (r.size() != 4)
            return false;
        // A menu taller than the screen puts the entry off it, where a click would land on
        // another one.
        if (r[1].toDouble() < 0 || r[1].toDouble() + r[3].toDouble() > 800) {
            qWarning().noquote() << label << "is off the screen, at y" << r[1].toDouble();
            return false;
        }
        // The pointer comes from beside the entry: the shell picks the actor under it on a
        // motion, and a pointer left still since the last click would press what was there.
        const double x = r[0].toDouble() + r[2].toDouble() / 2;
        const double y = r[1].toDouble() + r[3].toDouble() / 2;
        if (!shell().movePointer(x, y - r[3].toDouble()) || !shell().movePointer(x, y))
            return false;
        QTest::qWait(100);
        return shell().clickButton(1);
    }

    // The focused window's title and class.
    QString focusedWindow() const
    {
        return eval(QStringLiteral("(w => w ? `${w.get_title()} ${w.get_wm_class()}` : '')"
                                   "(global.display.focus_window)"))
            .toString();
    }

    // As a user closes it: a click on the empty desktop, away from the bar and the menu (the
    // menu hangs from the bar's right end). Closing it from inside the shell instead can leave
    // the indicator's button in a state that a user never sees.
    void closeMenu()
    {
        QVERIFY(shell().movePointer(200, 600) && shell().clickButton(1));
        QTRY_VERIFY_WITH_TIMEOUT(!menuOpen(), 5000);
    }

    // X11: each line of text of the program's menu as the shell shows it, top to bottom:
    // whether a check mark is drawn at its start (a drive row's mark) and whether its text is
    // greyed (the darkest ink is light). Each line is judged on its own band's commonest colour,
    // so that the row under the pointer, highlighted, reads as the others do.
    struct Line {
        int y = 0;
        bool marked = false;
        bool greyed = false;
    };
    static QList<Line> linesOf(const QImage& menu)
    {
        QList<Line> lines;
        for (const int y : MenuImage::textLines(menu)) {
            const QImage band = menu.copy(QRect(0, y - 8, menu.width(), 16));
            const QRgb plain = MenuImage::background(band);
            int darkest = 255;
            for (int by = 0; by < band.height(); ++by)
                for (int bx = 6; bx < band.width() - 6; ++bx)
                    darkest = std::min(darkest, qGray(band.pixel(bx, by)));
            lines.append({y, MenuImage::inked(band, QRect(7, 2, 12, 12), plain),
                          darkest > qGray(plain) - 100});
        }
        return lines;
    }

    // X11: the program's menu is open and its lines as the shell shows them now; `ready` says
    // when they are as expected, else they are read again for a while.
    QList<Line> richMenuLines(const std::function<bool(const QList<Line>&)>& ready)
    {
        QList<Line> lines;
        (void)QTest::qWaitFor(
            [&] {
                lines = linesOf(richMenuAsShown(QStringLiteral("rich-menu-states.png")));
                return ready(lines);
            },
            10000);
        return lines;
    }

    // X11: the program's own menu, opened by a single click, says a drive is mounted with a
    // check mark and greys "Mount All" while everything is mounted; a click on the drive's row
    // unmounts it, and the menu, still open, shows the mark gone and "Mount All" enabled; a
    // second click mounts it again.
    void richMenuFollowsAMountAndAnUnmount()
    {
        QVERIFY(clickIcon());
        QTRY_VERIFY_WITH_TIMEOUT(popupShown(), 5000);
        const xcb_window_t menu = XWindowTree(desktop->display()).popupOf(app->pid());
        const auto marked = [](const QList<Line>& lines) {
            QList<qsizetype> found;
            for (qsizetype i = 0; i < lines.size(); ++i)
                if (lines[i].marked)
                    found.append(i);
            return found;
        };
        // Both drives mounted: two marked rows, "Mount All" (the line after them) greyed.
        const QList<Line> before =
            richMenuLines([&](const QList<Line>& lines) { return marked(lines).size() == 2; });
        const QList<qsizetype> rows = marked(before);
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows[1] + 1 < before.size());
        const qsizetype mountAll = rows[1] + 1;
        QVERIFY2(before[mountAll].greyed, "Mount All enabled with every drive mounted");

        for (const bool mounting : {false, true}) {
            QVERIFY(desktop->run(QStringLiteral("xdotool"),
                                 {QStringLiteral("mousemove"), QStringLiteral("--window"),
                                  QString::number(menu), QStringLiteral("60"),
                                  QString::number(before[rows[1]].y), QStringLiteral("click"),
                                  QStringLiteral("1")}));
            // The row is the second drive by name: Rushes.
            QTRY_COMPARE_WITH_TIMEOUT(TestBed::mountPointOf(rushes).isEmpty(), !mounting, 15000);
            const QList<Line> after = richMenuLines([&](const QList<Line>& lines) {
                return lines.size() == before.size() && lines[rows[1]].marked == mounting &&
                       lines[mountAll].greyed == mounting;
            });
            QCOMPARE(XWindowTree(desktop->display()).popupOf(app->pid()), menu);
            QCOMPARE(after.size(), before.size());
            QVERIFY2(after[rows[1]].marked == mounting,
                     mounting ? "no mark after the mount" : "a mark after the unmount");
            QVERIFY(after[rows[0]].marked); // Cards stays mounted
            QCOMPARE(after[mountAll].greyed, mounting);
        }
        QVERIFY(desktop->run(QStringLiteral("xdotool"),
                             {QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(!popupShown(), 5000);
    }

    // X11: with Alt held, the drive's row in the program's own menu ejects it; the menu, still
    // open, loses the drive's row, and the drive left is still marked.
    void richMenuFollowsAnEject()
    {
        const auto marks = [](const QList<Line>& lines) {
            return std::count_if(lines.begin(), lines.end(),
                                 [](const Line& line) { return line.marked; });
        };
        QVERIFY(clickIcon());
        QTRY_VERIFY_WITH_TIMEOUT(popupShown(), 5000);
        const xcb_window_t menu = XWindowTree(desktop->display()).popupOf(app->pid());
        const QList<Line> before =
            richMenuLines([&](const QList<Line>& lines) { return marks(lines) == 2; });
        QCOMPARE(marks(before), 2);
        qsizetype second = before.size();
        while (second > 0 && !before[second - 1].marked)
            --second;
        const int rushesRow = before[second - 1].y; // the second drive by name
        QVERIFY(
            desktop->run(QStringLiteral("xdotool"),
                         {QStringLiteral("mousemove"), QStringLiteral("--window"),
                          QString::number(menu), QStringLiteral("60"), QString::number(rushesRow),
                          QStringLiteral("keydown"), QStringLiteral("alt"), QStringLiteral("sleep"),
                          QStringLiteral("0.5"), QStringLiteral("click"), QStringLiteral("1"),
                          QStringLiteral("keyup"), QStringLiteral("alt")}));
        QTRY_VERIFY_WITH_TIMEOUT(TestBed::mountPointOf(rushes).isEmpty(), 15000);
        // The open menu follows: it stays open, one row shorter.
        const QList<Line> after = richMenuLines([&](const QList<Line>& lines) {
            return lines.size() == before.size() - 1 && marks(lines) == 1;
        });
        QVERIFY2(
            after.size() == before.size() - 1,
            qPrintable(QStringLiteral("%1 lines, %2 before").arg(after.size()).arg(before.size())));
        QCOMPARE(marks(after), 1);
        QVERIFY(desktop->screenshot(work->filePath(QStringLiteral("menu-after-eject.png"))));
        QVERIFY(desktop->run(QStringLiteral("xdotool"),
                             {QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(!popupShown(), 5000);
    }

    void setUp() override
    {
        rushes = bed->addDisk({QStringLiteral("ext4:Rushes:16")});
        cards = bed->addDisk({QStringLiteral("ext4:Cards:16")});
        QVERIFY(!rushes.isEmpty() && !cards.isEmpty());
        rushes += QStringLiteral("p1");
        cards += QStringLiteral("p1");
        startApp();
        if (QTest::currentTestFailed())
            return;
        if (!desktop->isWayland()) {
            // On X11 the icon is an XEmbed one, the only icon of the program's in the bar.
            QTRY_VERIFY_WITH_TIMEOUT(iconRect().isValid(), 15000);
            QVERIFY(legacyIcon());
            QCOMPARE(eval(QStringLiteral("Object.keys(Main.panel.statusArea).filter(k =>"
                                         " k.startsWith('appindicator-')).length"))
                         .toInt(),
                     1);
            QTRY_VERIFY_WITH_TIMEOUT(!TestBed::mountPointOf(rushes).isEmpty(), 15000);
            QTRY_VERIFY_WITH_TIMEOUT(!TestBed::mountPointOf(cards).isEmpty(), 15000);
            return;
        }
        item = std::make_unique<TrayItem>(*desktop);
        QTRY_VERIFY_WITH_TIMEOUT(item->find(), 15000);
        // The menu must fit the screen for the clicks: drives that another test left on the
        // machine's bed would push the entries off it.
        QTRY_VERIFY_WITH_TIMEOUT(!exportedMenu().isEmpty(), 10000);
        const QList<Row> menu = exportedMenu();
        const qsizetype drives = std::count_if(menu.begin(), menu.end(), [](const Row& row) {
            return row.label.startsWith(QLatin1String("Eject ")) &&
                   !row.label.startsWith(QLatin1String("Eject All"));
        });
        QVERIFY2(drives <= 2, qPrintable(QStringLiteral("the bed holds %1 drives this test did not "
                                                        "make (left by another test?)")
                                             .arg(drives - 2)));
        // Both drives are mounted by the default policy.
        QTRY_VERIFY_WITH_TIMEOUT(!TestBed::mountPointOf(rushes).isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!TestBed::mountPointOf(cards).isEmpty(), 15000);
    }

    void describeFailure() override
    {
        if (!desktop || !desktop->gnome())
            return;
        qInfo() << "Drawn:" << drawnMenu();
        if (item)
            qInfo() << "Exported:" << exportedMenu();
        desktop->screenshot(
            work->filePath(QStringLiteral("failed-%1.png").arg(QTest::currentTestFunction())));
    }

public:
    TestGnomeTray() : DesktopFixture(name, Drives, panel) {}

private Q_SLOTS:
    // The shell shows the icon in the top bar, drawn: the icon's place in a picture of the
    // screen is not the bar's plain colour.
    void iconIsRegisteredAndDrawn()
    {
        QTRY_VERIFY_WITH_TIMEOUT(iconRect().isValid(), 10000);
        const QRect icon = iconRect();
        QVERIFY2(icon.top() < 40 && icon.width() >= 16, qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                       .arg(icon.x())
                                                                       .arg(icon.y())
                                                                       .arg(icon.width())
                                                                       .arg(icon.height())));
        QTest::qWait(300); // drawn
        const QString path = work->filePath(QStringLiteral("tray.png"));
        QVERIFY(desktop->screenshot(path));
        const QImage screen(path);
        QVERIFY(!screen.isNull());
        // The bar's colour beside the button; the icon's brightest pixel against it, as WCAG
        // measures contrast: a symbolic icon in the bar's foreground is as plain as the shell's
        // own (white on black, about 19:1), the level for text (4.5:1) at the least.
        const QRgb bar = screen.pixel(icon.left() - 2, icon.top() + 1);
        double brightest = 0;
        for (int y = icon.top(); y <= icon.bottom(); ++y)
            for (int x = icon.left(); x <= icon.right(); ++x)
                brightest = std::max(brightest, luminance(screen.pixel(x, y)));
        const double contrast = (brightest + 0.05) / (luminance(bar) + 0.05);
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("contrast %1:1").arg(contrast)));
    }

    // A single left click opens a menu (the shell's on Wayland, the program's rich one on X11),
    // every time, not only the first.
    void aClickOpensTheMenuEachTime()
    {
        for (int round = 0; round < 3; ++round) {
            QVERIFY(clickIcon());
            if (!desktop->isWayland()) {
                QTRY_VERIFY2_WITH_TIMEOUT(
                    popupShown(), qPrintable(QStringLiteral("click %1").arg(round + 1)), 5000);
                QVERIFY(!menuOpen());
                QTest::qWait(300); // drawn
                const QImage menu =
                    richMenuAsShown(QStringLiteral("rich-menu-%1.png").arg(round + 1));
                QVERIFY2(MenuImage::textLines(menu).size() >= 8,
                         qPrintable(QStringLiteral("click %1: %2 lines of text on the screen")
                                        .arg(round + 1)
                                        .arg(MenuImage::textLines(menu).size())));
                QVERIFY(desktop->run(QStringLiteral("xdotool"),
                                     {QStringLiteral("key"), QStringLiteral("Escape")}));
                QTRY_VERIFY_WITH_TIMEOUT(!popupShown(), 5000);
                QTest::qWait(600); // longer than a double click
                continue;
            }
            QTRY_VERIFY2_WITH_TIMEOUT(menuOpen() || popupShown(),
                                      qPrintable(QStringLiteral("click %1").arg(round + 1)), 5000);
            if (menuOpen()) {
                QTRY_VERIFY_WITH_TIMEOUT(drawnRow(QStringLiteral("Rushes")).has_value(), 5000);
                closeMenu();
            } else {
                QVERIFY(desktop->run(QStringLiteral("xdotool"),
                                     {QStringLiteral("key"), QStringLiteral("Escape")}));
                QTRY_VERIFY_WITH_TIMEOUT(!popupShown(), 5000);
            }
            QTest::qWait(600); // longer than a double click
        }
    }

    // The entries and their states as the shell draws them (on X11 the program's own menu, as
    // the shell shows it), before and after an unmount and a mount from the menu.
    void entriesFollowAMountAndAnUnmount()
    {
        if (!desktop->isWayland()) {
            richMenuFollowsAMountAndAnUnmount();
            return;
        }
        if (!waitForHostMenu())
            QSKIP(noHostMenu);
        QTRY_VERIFY_WITH_TIMEOUT(drawnRow(QStringLiteral("Rushes")).has_value(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(drawnRow(QStringLiteral("Rushes"))->checked, 10000);
        VERIFY_DRAWN_IS_EXPORTED();
        QVERIFY(clickEntry(QStringLiteral("Rushes")));
        QTRY_VERIFY_WITH_TIMEOUT(TestBed::mountPointOf(rushes).isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!drawnRow(QStringLiteral("Rushes"))->checked, 10000);
        VERIFY_DRAWN_IS_EXPORTED();
        QVERIFY(clickEntry(QStringLiteral("Rushes")));
        QTRY_VERIFY_WITH_TIMEOUT(!TestBed::mountPointOf(rushes).isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(drawnRow(QStringLiteral("Rushes"))->checked, 10000);
        VERIFY_DRAWN_IS_EXPORTED();
        closeMenu();
    }

    // An eject changes the menu's shape (the drive's entries go): what the shell draws after
    // it is what the program exports, with no entry left greyed or ticked from before.
    void anEjectChangesTheShape()
    {
        if (!desktop->isWayland()) {
            richMenuFollowsAnEject();
            return;
        }
        if (!waitForHostMenu())
            QSKIP(noHostMenu);
        // Rushes unmounted, Cards mounted: the eject leaves nothing mounted, so "Unmount All",
        // an entry that stays, turns grey as the shape changes.
        if (!TestBed::mountPointOf(rushes).isEmpty()) {
            QVERIFY(clickEntry(QStringLiteral("Rushes")));
            QTRY_VERIFY_WITH_TIMEOUT(TestBed::mountPointOf(rushes).isEmpty(), 15000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(drawnRow(QStringLiteral("Cards")).has_value(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(drawnRow(QStringLiteral("Unmount All"))->enabled, 10000);
        QVERIFY(clickEntry(QStringLiteral("Eject Cards")));
        QTRY_VERIFY_WITH_TIMEOUT(TestBed::mountPointOf(cards).isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!drawnRow(QStringLiteral("Cards")).has_value(), 15000);
        VERIFY_DRAWN_IS_EXPORTED();
        QVERIFY(!drawnRow(QStringLiteral("Unmount All"))->enabled);
        QVERIFY(openMenu());
        QTest::qWait(500); // drawn
        QVERIFY(desktop->screenshot(work->filePath(QStringLiteral("menu-after-eject.png"))));
        VERIFY_DRAWN_IS_EXPORTED();
        closeMenu();
    }

    // Another program's window has the focus; "Open Berthline Window" from the menu raises the
    // control window and gives it the focus.
    void theMenuRaisesTheWindowWithFocus()
    {
        const bool hostMenu = waitForHostMenu();
        if (menuOpen())
            closeMenu(); // its grab keeps the focus from any window
        other.process().setStandardOutputFile(QProcess::nullDevice());
        other.process().setStandardErrorFile(work->filePath(QStringLiteral("other.log")));
        QProcessEnvironment environment = desktop->environment();
        environment.insert(QStringLiteral("GDK_BACKEND"), desktop->isWayland()
                                                              ? QStringLiteral("wayland")
                                                              : QStringLiteral("x11"));
        QVERIFY(other.start(
            QStringLiteral("gjs"),
            {QStringLiteral("-c"),
             QStringLiteral("imports.gi.versions.Gtk = '3.0'; const { Gtk } = imports.gi;"
                            " Gtk.init(null); const w = new Gtk.Window({ title: 'Other' });"
                            " w.set_wmclass('other', 'Other'); w.set_default_size(900, 600);"
                            " w.show_all(); w.present(); Gtk.main();")},
            environment));
        QTRY_VERIFY_WITH_TIMEOUT(focusedWindow().startsWith(QLatin1String("Other ")), 15000);
        if (hostMenu) {
            QVERIFY(clickEntry(QStringLiteral("Open Berthline Window")));
        } else {
            QVERIFY(clickIcon());
            QTRY_VERIFY_WITH_TIMEOUT(popupShown(), 5000);
            // From the bottom: "Quit Berthline", "Settings…", "Open Berthline Window".
            QVERIFY(clickPopupLine(2, work->filePath(QStringLiteral("menu-foot.png"))));
        }
        QTRY_VERIFY2_WITH_TIMEOUT(focusedWindow().contains(QLatin1String("erthline")),
                                  qPrintable(focusedWindow()), 10000);
        other.stop();
    }

    // The watcher leaves the bus while the screen is locked and comes back on the same
    // connection when it is unlocked: the icon is back each time.
    void iconReturnsAfterTheScreenLock()
    {
        const QDBusConnection session = desktop->bus();
        const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
        for (int round = 0; round < 3; ++round) {
            QVERIFY(
                eval(QStringLiteral("Main.sessionMode.pushMode('unlock-dialog')")).isUndefined());
            QTRY_VERIFY_WITH_TIMEOUT(!session.interface()->isServiceRegistered(watcher), 10000);
            QVERIFY(!iconRect().isValid());
            eval(QStringLiteral("Main.sessionMode.popMode('unlock-dialog')"));
            QTRY_VERIFY_WITH_TIMEOUT(session.interface()->isServiceRegistered(watcher), 10000);
            QTRY_VERIFY2_WITH_TIMEOUT(iconRect().isValid(),
                                      qPrintable(QStringLiteral("round %1").arg(round)), 5000);
        }
        if (hostDrawsMenu()) {
            QTRY_VERIFY_WITH_TIMEOUT(drawnRow(QStringLiteral("Rushes")).has_value(), 10000);
            VERIFY_DRAWN_IS_EXPORTED();
        }
    }

    // Many drives (a disk of 24 partitions) make the menu long: the shell draws the whole of it
    // on the screen, its last entry too, and every drive stays there to be toggled. Last: the
    // drives stay until the end.
    void aLongMenuFitsTheScreen()
    {
        if (!desktop->isWayland())
            QSKIP("the program's own menu on X11 keeps to the screen as on Plasma "
                  "(tst_plasmax11tray); here the drawn menu is checked");
        QStringList partitions;
        for (int i = 1; i <= 24; ++i)
            partitions.append(QStringLiteral("ext4:Extra%1:2").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(!bed->addDisk(partitions).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(drawnRow(QStringLiteral("Extra24")).has_value(), 30000);
        // In the program's order: the drives came one by one, and their entries moved.
        VERIFY_DRAWN_IS_EXPORTED();
        QVERIFY(openMenu());
        QTest::qWait(500); // drawn
        QVERIFY(desktop->screenshot(work->filePath(QStringLiteral("menu-many-drives.png"))));
        // Every entry, submenus' too, within the screen's 800 pixels once shown: the shell's
        // own entries first, then the submenu's when it is opened.
        const QString placed =
            QStringLiteral(
                "(() => { const P = imports.ui.popupMenu; const i = %1; if (!i) return null;"
                " const walk = m => m._getMenuItems().flatMap(it => !it.visible ? [] :"
                "  [[it.label ? it.label.text : '', ...it.get_transformed_position(), it.height,"
                "    it.mapped]].concat(it instanceof P.PopupSubMenuMenuItem ? walk(it.menu) : "
                "[]));"
                " return walk(i.menu); })()")
                .arg(indicator);
        int drives = 0;
        for (const QJsonValue entry : eval(placed).toArray()) {
            if (!entry[4].toBool())
                continue; // in a closed submenu
            const double top = entry[2].toDouble();
            const double bottom = top + entry[3].toDouble();
            QVERIFY2(top >= 0 && bottom <= 800, qPrintable(QStringLiteral("%1 from y %2 to %3")
                                                               .arg(entry[0].toString())
                                                               .arg(top)
                                                               .arg(bottom)));
            drives += entry[0].toString().startsWith(QLatin1String("Extra"));
        }
        QVERIFY2(drives >= 8, qPrintable(QStringLiteral("%1 drives shown").arg(drives)));
        const QList<Row> drawn = drawnMenu();
        QCOMPARE(std::count_if(
                     drawn.begin(), drawn.end(),
                     [](const Row& row) { return row.label.startsWith(QLatin1String("Extra")); }),
                 24);
        QVERIFY(drawnRow(QStringLiteral("Quit Berthline")).has_value());
        closeMenu();
    }
};

QTEST_GUILESS_MAIN(TestGnomeTray)
#include "tst_gnometray.moc"

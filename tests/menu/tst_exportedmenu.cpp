/*
 * Checks how the status menu's items become plain entries for a tray host, how a long menu is
 * shortened, and where a popup is placed. Small builders make the MenuItem rows and
 * ExportedMenu::of turns them into entries, whose text, toggle, command, shortcut and key are
 * compared. sameShape then compares two such lists, and fitted cuts one down to a number of
 * entries. The PopupPlacement tests are plain rectangle arithmetic and share nothing with the menu
 * tests.
 */
#include "menu/ExportedMenu.h"
#include "menu/PopupPlacement.h"

#include <QSet>
#include <QTest>

using Kind = MenuItem::Kind;
using Verb = DriveCommand::Verb;
using EKind = ExportedEntry::Kind;
using Toggle = ExportedEntry::Toggle;

namespace
{
// The base of the other builders. Fields not set here, such as hotKey, keys and pills, keep the
// defaults of MenuItem.
MenuItem item(Kind kind, Verb action, const QString& id, const QString& title,
              const QString& detail = {}, MenuItem::Mark mark = MenuItem::Mark::none)
{
    MenuItem made;
    made.kind = kind;
    made.action = action;
    made.id = id;
    made.title = title;
    made.detail = detail;
    made.mark = mark;
    return made;
}

// A project with one enabled and one disabled pill, so a test can see that the enabled flag
// reaches the entries made from them.
MenuItem projectRow(const QString& id, MenuItem::Mark mark)
{
    MenuItem row = item(Kind::projectRow, Verb::toggleProject, id, "Feature", "1 of 2", mark);
    row.pills = {{"Mount", true, Verb::turnOn}, {"Unmount", false, Verb::turnOff}};
    return row;
}

MenuItem driveRow(const QString& id, const QString& title, MenuItem::Mark mark)
{
    return item(Kind::driveRow, Verb::toggleDrive, id, title, "1.0 GB", mark);
}

// Carries the id of the drive it belongs to, not one of its own. The detail must not turn up in
// the exported text.
MenuItem alternate(const QString& id, Verb verb, const QString& title)
{
    return item(Kind::alternate, verb, id, title, "power down");
}

// Lists the keys in menu order. Keys of submenu children are indented by two spaces, so a nested
// key can't pass for a top-level one.
QStringList keysOf(const QList<ExportedEntry>& entries)
{
    QStringList keys;
    for (const ExportedEntry& entry : entries) {
        keys.append(entry.key);
        for (const ExportedEntry& child : entry.children)
            keys.append(QStringLiteral("  ") + child.key);
    }
    return keys;
}
} // namespace

Q_DECLARE_METATYPE(QList<MenuItem>)

// The status menu in the plain form a tray host draws, and where the rich menu opens.
class TestExportedMenu : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Rows become checkable entries that do what the row does; their pills and alternates
    // follow as entries of their own, named with the row's title, with no submenu anywhere (hosts
    // place submenus off the screen); the rest stays as it is.
    void rows()
    {
        const QString project = QUuid::createUuid().toString();
        // These 7 items give 9 entries, because the project row's two pills each become an entry
        // right after it.
        const QList<ExportedEntry> entries = ExportedMenu::of({
            item(Kind::header, Verb::none, {}, "Projects"),
            projectRow(project, MenuItem::Mark::mixed),
            item(Kind::separator, Verb::none, {}, {}),
            driveRow("A", "Rushes", MenuItem::Mark::check),
            alternate("A", Verb::eject, "Eject Rushes"),
            alternate("A", Verb::toggleAvid, "Deactivate Avid media on Rushes"),
            driveRow("S", "NAS", MenuItem::Mark::none),
        });
        QStringList shown;
        for (const ExportedEntry& entry : entries) {
            QVERIFY(entry.children.isEmpty());
            QVERIFY(entry.kind != EKind::submenu);
            shown.append(entry.kind == EKind::separator ? QStringLiteral("---") : entry.text);
        }
        // Title and detail are joined by four spaces. A pill puts its label before the row's
        // title, "Mount" and "Feature" giving "Mount Feature", while an alternate keeps its own
        // title and loses its detail.
        QCOMPARE(shown, (QStringList{"Projects", "Feature    1 of 2", "Mount Feature",
                                     "Unmount Feature", "---", "Rushes    1.0 GB", "Eject Rushes",
                                     "Deactivate Avid media on Rushes", "NAS    1.0 GB"}));
        QCOMPARE(entries[0].kind, EKind::text);
        QVERIFY(!entries[0].enabled);

        QCOMPARE(entries[1].toggle, Toggle::mixed);
        QCOMPARE(entries[1].command, DriveCommand({Verb::toggleProject, project}));
        // A pill's command takes the verb from the pill and the target from its row.
        QCOMPARE(entries[2].command, DriveCommand({Verb::turnOn, project}));
        QVERIFY(entries[2].enabled);
        // None means that the entry has no check box at all, which is different from off.
        QCOMPARE(entries[2].toggle, Toggle::none);
        QCOMPARE(entries[3].command, DriveCommand({Verb::turnOff, project}));
        QVERIFY(!entries[3].enabled);

        QCOMPARE(entries[5].toggle, Toggle::on);
        QCOMPARE(entries[5].command, DriveCommand({Verb::toggleDrive, "A"}));
        QCOMPARE(entries[6].command, DriveCommand({Verb::eject, "A"}));
        QCOMPARE(entries[7].command, DriveCommand({Verb::toggleAvid, "A"}));
        // A drive without a mark is off rather than none, so the host still draws it as checkable.
        QCOMPARE(entries.last().toggle, Toggle::off);
    }

    // Hot keys are the entries' shortcuts, never also in their labels (a host that draws the
    // shortcut column would show them twice); the window keys likewise.
    void shortcuts()
    {
        const HotKeyCombo shiftSuperM{46, 0x300, "\u21e7\u2318M"};
        // The detail is nothing but the hot key's text, so the label ends up as the bare title.
        MenuItem mountAll = item(Kind::command, Verb::mountAll, {}, "Mount All", "Shift+Super+M");
        mountAll.hotKey = shiftSuperM;
        mountAll.enabled = false;
        MenuItem settings = item(Kind::command, Verb::openSettings, {}, "Settings\u2026");
        settings.keys = "Ctrl+,";
        MenuItem project = projectRow("P", MenuItem::Mark::check);
        // Just the hot key's part of the detail is dropped: "2 drives" stays and the label becomes
        // "Feature    2 drives".
        project.detail = "2 drives   Shift+Super+M";
        project.hotKey = shiftSuperM;
        const QList<ExportedEntry> entries = ExportedMenu::of({mountAll, settings, project});
        QCOMPARE(entries[0].text, "Mount All");
        QCOMPARE(entries[0].hotKey, shiftSuperM);
        QVERIFY(!entries[0].enabled);
        // A hot key travels in hotKey and leaves this text empty; window keys such as "Ctrl+," go
        // into shortcut.
        QCOMPARE(entries[0].shortcut, QString());
        QCOMPARE(entries[0].toggle, Toggle::none);
        QCOMPARE(entries[1].text, "Settings\u2026");
        QCOMPARE(entries[1].shortcut, "Ctrl+,");
        QCOMPARE(entries[1].command, DriveCommand::of(Verb::openSettings));
        QCOMPARE(entries[2].text, "Feature    2 drives");
        QCOMPARE(entries[2].hotKey, shiftSuperM);
        // This is the project's "Mount" pill, which doesn't inherit the row's hot key.
        QVERIFY(!entries[3].hotKey);
    }

    // Keys stay the same for the same thing in the same place, and tell repeats apart.
    void keys()
    {
        const QList<ExportedEntry> entries = ExportedMenu::of({
            driveRow("A", "Rushes", MenuItem::Mark::none),
            item(Kind::separator, Verb::none, {}, {}),
            driveRow("A", "Rushes", MenuItem::Mark::check), // listed under a second project
            alternate("A", Verb::eject, "Eject Rushes"),
            item(Kind::separator, Verb::none, {}, {}),
            projectRow("P", MenuItem::Mark::none),
        });
        // A key is the kind plus the id, if there is one. The first use is bare and the second
        // gets "#1", for separators too. Pills take the project's key plus their index. Neither
        // title nor mark is part of it.
        QCOMPARE(keysOf(entries),
                 (QStringList{"drive:A", "separator", "drive:A#1", "alternate:A", "separator#1",
                              "project:P", "project:P/pill:0", "project:P/pill:1"}));
    }

    // Decides whether a menu on show can take over newly built entries: marks may differ, but the
    // entries themselves must be the same ones.
    void sameShape_data()
    {
        QTest::addColumn<QList<MenuItem>>("shown");
        QTest::addColumn<QList<MenuItem>>("built");
        QTest::addColumn<bool>("same");
        const QList<MenuItem> one{driveRow("A", "Rushes", MenuItem::Mark::none)};
        // Just the mark changed, so the shape is the same.
        QTest::newRow("a drive mounted meanwhile")
            << one << QList<MenuItem>{driveRow("A", "Rushes", MenuItem::Mark::check)} << true;
        // The titles are equal and the ids are not, so this is a different entry.
        QTest::newRow("another drive")
            << one << QList<MenuItem>{driveRow("B", "Rushes", MenuItem::Mark::none)} << false;
        QTest::newRow("a drive more")
            << one << QList<MenuItem>{one[0], driveRow("B", "Cards", {})} << false;
        QTest::newRow("an alternate more")
            << one << QList<MenuItem>{one[0], alternate("A", Verb::eject, "Eject")} << false;
    }
    void sameShape()
    {
        QFETCH(QList<MenuItem>, shown);
        QFETCH(QList<MenuItem>, built);
        QTEST(ExportedMenu::sameShape(ExportedMenu::of(shown), ExportedMenu::of(built)), "same");
    }

    // A menu taller than the budget folds the drives' own commands first, then the projects'
    // pills, then the headings; the drives that still do not fit go into "More Drives". Every
    // drive stays toggled by an entry of its own, the common commands and the foot stay.
    void fitted_data()
    {
        QTest::addColumn<int>("drives");
        QTest::addColumn<int>("projects");
        QTest::addColumn<bool>("driveCommands");
        QTest::addColumn<bool>("projectPills");
        QTest::addColumn<bool>("headings");
        QTest::addColumn<int>("moreDrives");
        // Without separators: 2 headings, 3 for the project with its pills, 4 for two drives with
        // their eject entries and 6 commands make 15, within the 18 allowed.
        QTest::newRow("two drives: all there") << 2 << 1 << true << true << true << 0;
        // 2 + 6 + 4 + 6 = 18, which still fits: the limit itself is allowed.
        QTest::newRow("at the budget: all there") << 2 << 2 << true << true << true << 0;
        // 2 + 3 + 8 + 6 = 19. Dropping the four eject entries leaves 15, so the folding stops
        // there.
        QTest::newRow("one over: the drives' commands go") << 4 << 1 << false << true << true << 0;
        // 2 + 9 + 12 + 6 = 29. Without the eject entries it is 23, and without the six pills 17.
        QTest::newRow("projects' pills next") << 6 << 3 << false << false << true << 0;
        // Without eject entries and pills there are still 2 + 3 + 9 + 6 = 20, so the two headings
        // go as well, which leaves 18.
        QTest::newRow("then the headings") << 9 << 3 << false << false << false << 0;
        // With everything folded, 3 + 12 + 6 = 21 is still too many. The submenu takes an entry
        // itself, so 18 - 6 - 3 - 1 = 8 drives stay and 4 move into it.
        QTest::newRow("12 drives, 3 projects: the last drives in a submenu")
            << 12 << 3 << false << false << false << 4;
        // No projects here: 18 - 6 - 1 = 11 drives stay and 19 move.
        QTest::newRow("30 drives") << 30 << 0 << false << false << false << 19;
    }
    void fitted()
    {
        QFETCH(int, drives);
        QFETCH(int, projects);
        // The heading and the separator after the projects are added even for 0 projects. Once the
        // headings are folded, that separator would be first in the menu, which the checks at the
        // end rule out.
        QList<MenuItem> items{item(Kind::header, Verb::none, {}, "Projects")};
        for (int i = 0; i < projects; ++i)
            items.append(projectRow(QStringLiteral("P%1").arg(i), MenuItem::Mark::none));
        items.append(item(Kind::separator, Verb::none, {}, {}));
        items.append(item(Kind::header, Verb::none, {}, "Drives"));
        for (int i = 0; i < drives; ++i) {
            const QString id = QStringLiteral("D%1").arg(i);
            items.append(driveRow(id, id, MenuItem::Mark::check));
            items.append(alternate(id, Verb::eject, "Eject " + id));
        }
        items.append(item(Kind::separator, Verb::none, {}, {}));
        for (const Verb verb : {Verb::mountAll, Verb::unmountAll, Verb::ejectAll})
            items.append(item(Kind::command, verb, {}, "All"));
        items.append(item(Kind::separator, Verb::none, {}, {}));
        for (const Verb verb : {Verb::openWindow, Verb::openSettings, Verb::quit})
            items.append(item(Kind::command, verb, {}, "Foot"));

        // 18 is the budget that the counts in fitted_data are worked out for.
        const QList<ExportedEntry> menu = ExportedMenu::fitted(ExportedMenu::of(items), 18);
        qsizetype shown = 0;
        QSet<QString> toggled;
        QList<Verb> commands;
        bool driveCommands = false, projectPills = false, headings = false;
        int moreDrives = 0;
        for (const ExportedEntry& entry : menu) {
            // Separators don't count towards the budget.
            shown += entry.kind != EKind::separator;
            // Normally the entry itself; for the submenu its children, so that drives moved there
            // are still found.
            QList<ExportedEntry> here{entry};
            if (entry.kind == EKind::submenu) {
                QCOMPARE(entry.text, QStringLiteral("More Drives"));
                moreDrives = int(entry.children.size());
                here = entry.children;
            }
            for (const ExportedEntry& e : here) {
                // Collected as a set of ids: its size equals the number of drives just when none
                // has lost its toggle entry.
                if (e.command.verb == Verb::toggleDrive)
                    toggled.insert(e.command.target);
                driveCommands = driveCommands || e.command.verb == Verb::eject;
                projectPills = projectPills || e.command.verb == Verb::turnOn;
                headings = headings || e.kind == EKind::text;
                // An empty target picks out the common commands and leaves aside those of a drive
                // or project. Their order is compared as well.
                if (e.kind == EKind::command && e.command.target.isEmpty())
                    commands.append(e.command.verb);
            }
        }
        QVERIFY2(shown <= 18, qPrintable(QStringLiteral("%1 entries").arg(shown)));
        QCOMPARE(toggled.size(), drives);
        QCOMPARE(commands, (QList<Verb>{Verb::mountAll, Verb::unmountAll, Verb::ejectAll,
                                        Verb::openWindow, Verb::openSettings, Verb::quit}));
        // QTEST compares the variable with the data column of the given name.
        QTEST(driveCommands, "driveCommands");
        QTEST(projectPills, "projectPills");
        QTEST(headings, "headings");
        QTEST(moreDrives, "moreDrives");
        // No separator first, last or twice in a row.
        QVERIFY(menu.constFirst().kind != EKind::separator);
        QVERIFY(menu.constLast().kind != EKind::separator);
        for (qsizetype i = 1; i < menu.size(); ++i)
            QVERIFY(menu[i].kind != EKind::separator || menu[i - 1].kind != EKind::separator);
    }

    // A 200 x 300 menu on a 1024 x 768 screen whose top 28 pixels are a panel.
    void placement_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QPoint>("topLeft");
        // The menu would reach 900 + 200 = 1100, past the screen's 1024, so it moves left to 1024
        // - 200 = 824. The icon ends at y 26, inside the panel, so the top is pushed down to 28.
        QTest::newRow("icon in a top panel: below the icon")
            << QRect(900, 2, 24, 24) << QPoint(824, 28);
        // 500 + 200 = 700 fits, so x stays; y is again held at the panel's lower edge.
        QTest::newRow("pointer in a top panel: below the panel")
            << QRect(500, 14, 1, 1) << QPoint(500, 28);
        // The icon reaches down to 744 + 24 = 768, the screen's end, so the menu goes above it:
        // 744 - 300 = 444.
        QTest::newRow("icon in a bottom panel: above it")
            << QRect(40, 744, 24, 24) << QPoint(40, 444);
        QTest::newRow("icon at the left edge") << QRect(0, 2, 24, 24) << QPoint(0, 28);
    }
    // Qt pairs a data function with its test by name, so it may stand between placement_data and
    // placement.
    void screenMargin_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<int>("margin");
        QTest::newRow("a top bar") << QRect(0, 32, 1280, 768) << 32;
        // The free area ends at 758 on a screen 800 high, which leaves 42 at the bottom.
        QTest::newRow("a bottom panel") << QRect(0, 0, 1280, 758) << 42;
        // 27 are taken at the top and 800 - (27 + 731) = 42 at the bottom; the larger one is
        // returned, not the sum.
        QTest::newRow("top and bottom: the wider") << QRect(0, 27, 1280, 731) << 42;
        // The sides count too: the area starts at x 64 and reaches the right edge at 64 + 1216 =
        // 1280.
        QTest::newRow("a side dock") << QRect(64, 0, 1216, 800) << 64;
        QTest::newRow("no panel") << QRect(0, 0, 1280, 800) << 0;
        // An empty area means no margin, rather than one as large as the screen.
        QTest::newRow("nothing known") << QRect() << 0;
    }
    void screenMargin()
    {
        QFETCH(QRect, area);
        QTEST(PopupPlacement::screenMargin(QRect(0, 0, 1280, 800), area), "margin");
    }

    void placement()
    {
        QFETCH(QRect, anchor);
        // The free area starts below the 28 pixel panel and ends at 28 + 740 = 768, the bottom of
        // the screen.
        QTEST(PopupPlacement::topLeft(anchor, QSize(200, 300), QRect(0, 28, 1024, 740)), "topLeft");
    }
};

QTEST_GUILESS_MAIN(TestExportedMenu)
#include "tst_exportedmenu.moc"

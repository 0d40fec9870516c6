/*
 * Checks the tray menu as data: the rows, alternates, labels, layout and width that
 * StatusMenuModel computes from a MenuBed's state. A typical test fills a fresh bed with drives,
 * then projects that refer to the drives' ids, optionally starts an operation, and only then reads
 * bed.state(). Small helpers turn compact strings such as "A+,B-" into drives and turn menu items
 * back into short text lines, so a whole menu can be compared as a list of strings. A final test
 * feeds the same state to StatusIcon.
 */
#include "MenuBed.h"
#include "menu/StatusIcon.h"
#include "menu/StatusMenuModel.h"

#include <QTest>

using Mark = MenuItem::Mark;
Q_DECLARE_METATYPE(MenuItem::Mark)

namespace
{

// Stands for a drive that a project remembers but that is not connected. No test adds a drive
// under this id.
const QString missingID = QStringLiteral("0B9C5A3E-9999-4A2B-9C3D-999999999999");

// Widths a font would give, distinct per font so that a rule using the wrong one shows.
qreal fakeWidth(RowWidth::Font font, const QString& text)
{
    // The same 13 characters of "not connected" measure 65 as detail but 91 as title and 78 as
    // button text, so a mixed-up font changes the sum expected in the width tests.
    switch (font) {
    case RowWidth::Font::title:
        return 7.0 * text.size();
    case RowWidth::Font::detail:
        return 5.0 * text.size();
    case RowWidth::Font::button:
        return 6.0 * text.size();
    }
    return 0;
}

// Drives written as "A+" (mounted) or "B-"; each letter is a local drive of that name on
// sd<letter>1. Answers letter -> drive id.
QHash<QString, QString> addDrives(MenuBed& bed, const QString& written)
{
    // "A+,B-" becomes a mounted drive A on sda1 and an unmounted drive B on sdb1. The ids come
    // from the bed, so tests keep this letter map to refer to the drives later.
    QHash<QString, QString> ids;
    for (const QString& w : written.split(u',', Qt::SkipEmptyParts)) {
        const QString letter = w.left(1);
        ids.insert(letter, bed.local(letter, QStringLiteral("sd%1").arg(letter.toLower()) + u'1',
                                     w.endsWith(u'+'))
                               .id);
    }
    return ids;
}

// "A,B,X": the ids of those letters; a letter with no drive stands for a drive not connected.
QStringList idsOf(const QHash<QString, QString>& ids, const QString& letters)
{
    // With drives A and B, "A,B,X" gives the two real ids followed by missingID. Empty parts are
    // skipped, so an empty string gives an empty list and thus a project without drives.
    QStringList result;
    for (const QString& letter : letters.split(u',', Qt::SkipEmptyParts))
        result.append(ids.value(letter, missingID));
    return result;
}

// Starts the operation a click on the drive's row would start, so the drive is in flight.
void startOperation(MenuBed& bed, const QString& id)
{
    // The id must belong to a drive in the bed, because the lookup result is dereferenced
    // unchecked. The current mount state picks the direction: a mounted drive starts unmounting,
    // an unmounted one starts mounting. No answer is given here, so the operation is still running
    // when the caller reads the state; sameEntries shows how bed.answer finishes one.
    const Drive drive = *bed.disks.drive(id);
    if (drive.isMounted())
        bed.actions.unmountBatch({drive});
    else
        bed.actions.mountBatch({drive});
    bed.settle();
}

// Writes one item as a line with a prefix for its kind, for instance "P beta | 1 drive" or "D A >
// | mounted", where " >" marks an indented row. Only placeholders and commands show "(off)".
// Marks, pills, and the enabled flag of project and drive rows are left out, so a layout
// comparison cannot notice a change in them; projectRow and driveRow check those.
QString line(const MenuItem& item)
{
    using Kind = MenuItem::Kind;
    switch (item.kind) {
    case Kind::projectRow:
        return QStringLiteral("P %1 | %2").arg(item.title, item.detail);
    case Kind::driveRow:
        return QStringLiteral("D %1%2 | %3")
            .arg(item.title, item.indent ? QStringLiteral(" >") : QString(), item.detail);
    // The alternate's detail is not written here, which keeps the layout lists short. The driveRow
    // test appends it itself.
    case Kind::alternate:
        return (item.modifier == MenuItem::Modifier::alt ? QStringLiteral("alt ")
                                                         : QStringLiteral("ctl ")) +
               item.title;
    case Kind::header:
        return QStringLiteral("H ") + item.title;
    case Kind::placeholder:
        return QStringLiteral("N ") + item.title +
               (item.enabled ? QString() : QStringLiteral(" (off)"));
    case Kind::separator:
        return QStringLiteral("-");
    case Kind::command:
        return QStringLiteral("C ") + item.title +
               (item.enabled ? QString() : QStringLiteral(" (off)"));
    }
    return {};
}

// Keeps the order of the items, so comparing the result also checks the order of the menu.
QStringList lines(const QList<MenuItem>& items)
{
    QStringList result;
    for (const MenuItem& item : items)
        result.append(line(item));
    return result;
}

// The end of the menu when no drive is connected: the three all-drives commands are off, while the
// window, settings and quit commands stay usable.
const QStringList footAllOff{QStringLiteral("-"),
                             QStringLiteral("C Mount All (off)"),
                             QStringLiteral("C Unmount All (off)"),
                             QStringLiteral("C Eject All (safe to unplug) (off)"),
                             QStringLiteral("-"),
                             QStringLiteral("C Open Berthline Window"),
                             QStringLiteral("C Settings\u2026"),
                             QStringLiteral("C Quit Berthline")};

} // namespace

class TestStatusMenuModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the drives to create, the letters of the project's members, and what the
    // project's row must then show. A member letter with no drive, such as X, plays a drive that
    // is not connected.
    void projectRow_data()
    {
        QTest::addColumn<QString>("drives");
        QTest::addColumn<QString>("members");
        QTest::addColumn<QString>("hotKey");
        QTest::addColumn<QString>("busy"); // letter of a drive with an operation running
        QTest::addColumn<QString>("detail");
        QTest::addColumn<Mark>("mark");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("mountPill");
        QTest::addColumn<bool>("unmountPill");

        QTest::newRow("all mounted, one missing")
            << "A+,B+"
            << "A,B,X"
            << ""
            << ""
            << "2 drives \u00b7 1 missing" << Mark::check << true << false << true;
        // Only connected members are counted: A and B make "of 2", and X is not mentioned, unlike
        // in the row above, where everything connected is mounted. With one drive in each state
        // both pills have work to do, so both are enabled.
        QTest::newRow("partly mounted") << "A+,B-"
                                        << "A,B,X"
                                        << ""
                                        << ""
                                        << "1 of 2 mounted" << Mark::mixed << true << true << true;
        QTest::newRow("none mounted") << "A-,B-"
                                      << "A,B"
                                      << ""
                                      << ""
                                      << "2 drives" << Mark::none << true << true << false;
        QTest::newRow("one drive") << "A+"
                                   << "A"
                                   << ""
                                   << ""
                                   << "1 drive" << Mark::check << true << false << true;
        // A is connected and mounted but is not a member, so it must not influence the result. The
        // row itself stays enabled even though both pills are off.
        QTest::newRow("not connected") << "A+"
                                       << "X"
                                       << ""
                                       << ""
                                       << "not connected" << Mark::none << true << false << false;
        QTest::newRow("no drives") << "A+"
                                   << ""
                                   << ""
                                   << ""
                                   << "no drives" << Mark::none << true << false << false;
        // The stored key text uses the Shift and Command symbols; the row spells them out as
        // Shift+Super+P and puts them after the drive count.
        QTest::newRow("hot key") << "A+,B+"
                                 << "A,B"
                                 << "\u21e7\u2318P"
                                 << ""
                                 << "2 drives   Shift+Super+P" << Mark::check << true << false
                                 << true;
        // The progress label replaces both the count and the hot key. The mark stays checked,
        // since B still counts as mounted until its unmount is answered, and the row and both
        // pills are disabled meanwhile.
        QTest::newRow("drive being unmounted")
            << "A+,B+"
            << "A,B"
            << "\u21e7\u2318P"
            << "B"
            << "unmounting\u2026" << Mark::check << false << false << false;
        QTest::newRow("drive being mounted, other mounted")
            << "A+,B-"
            << "A,B"
            << ""
            << "B"
            << "mounting\u2026" << Mark::mixed << false << false << false;
        // An operation on B must leave this row alone, because the project holds only A. Without
        // this case, a rule that looks at any running operation would pass.
        QTest::newRow("busy drive not in the project")
            << "A+,B-"
            << "A"
            << ""
            << "B"
            << "1 drive" << Mark::check << true << false << true;
    }
    void projectRow()
    {
        QFETCH(QString, drives);
        QFETCH(QString, members);
        QFETCH(QString, hotKey);
        QFETCH(QString, busy);
        MenuBed bed;
        // Drives are created before the project because the project stores their ids.
        const auto ids = addDrives(bed, drives);
        Project project = MenuBed::project(QStringLiteral("Feature"), idsOf(ids, members));
        if (!hotKey.isEmpty())
            project.hotKey = HotKeyCombo{35, 0x300, hotKey};
        bed.configure([&](AppConfig& c) { c.projects = {project}; });
        // The operation has to be running before bed.state() is read below, or the row would show
        // the idle text.
        if (!busy.isEmpty())
            startOperation(bed, ids.value(busy));

        const MenuItem row = StatusMenuModel::projectRow(bed.state(), project);
        QCOMPARE(row.kind, MenuItem::Kind::projectRow);
        QCOMPARE(row.title, QStringLiteral("Feature"));
        QCOMPARE(row.id, project.id.toString());
        QTEST(row.detail, "detail");
        QTEST(row.mark, "mark");
        QTEST(row.enabled, "enabled");
        // Both pills are present in every case and are disabled instead of removed. A failing
        // QCOMPARE returns from the test, so the indexing below is reached only with two pills.
        QCOMPARE(row.pills.size(), 2);
        QCOMPARE(row.pills[0].title, QStringLiteral("Mount"));
        QCOMPARE(row.pills[0].action, MenuItem::Action::turnOn);
        QTEST(row.pills[0].enabled, "mountPill");
        QCOMPARE(row.pills[1].title, QStringLiteral("Unmount"));
        QCOMPARE(row.pills[1].action, MenuItem::Action::turnOff);
        QTEST(row.pills[1].enabled, "unmountPill");
    }

    // A share whose server stopped answering keeps its row and mark, and says so instead of
    // showing figures it can no longer have.
    void deadServerRow()
    {
        MenuBed bed;
        const Drive share = bed.addShare(QStringLiteral("NAS"), true);
        // The share was added as mounted, so its mountURL can be dereferenced. The values are free
        // and total bytes, shown in decimal units: 1'500'000'000 becomes "1.5 GB" and
        // 2'000'000'000'000 becomes "2.0 TB".
        bed.space.insert(*share.mountURL, {1'500'000'000, 2'000'000'000'000});
        // The figures above stay in the bed, so this checks that a stalled mount takes precedence
        // over known free space. Clearing the mark further down brings the same figures back
        // without inserting them again.
        bed.stalled.insert(*share.mountURL);
        MenuItem row = StatusMenuModel::driveRow(bed.state(), share, 0);
        QCOMPARE(row.detail, QStringLiteral("not responding"));
        QCOMPARE(row.mark, Mark::check);
        QVERIFY(row.enabled); // it can still be unmounted
        bed.stalled.clear();
        row = StatusMenuModel::driveRow(bed.state(), share, 0);
        QCOMPARE(row.detail, QStringLiteral("1.5 GB free of 2.0 TB"));
    }

    // The rows combine independent facts about one drive called Media. A row may set figures only
    // together with mounted, because the test stores the figures under the drive's mount URL and
    // an unmounted drive has none.
    void driveRow_data()
    {
        QTest::addColumn<bool>("network");
        QTest::addColumn<bool>("mounted");
        QTest::addColumn<QString>("avid"); // "", none, active, inactive, conflict
        QTest::addColumn<bool>("figures"); // the volume's free space is known
        QTest::addColumn<bool>("showFreeSpace");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<Mark>("mark");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("alternates");

        // These are the texts the test builds from an alternate: the modifier, the title, then the
        // detail. Eject hangs on Alt and the Avid command on Ctrl.
        const QString eject = QStringLiteral("alt Eject Media | power down \u00b7 safe to unplug");
        const QString off =
            QStringLiteral("ctl Deactivate Avid media on Media | rename folder so Avid ignores it");
        const QString on =
            QStringLiteral("ctl Activate Avid media on Media | rename folder back for Avid");
        QTest::newRow("local, not mounted")
            << false << false << "" << false << true << false << "not mounted \u00b7 1.0 GB"
            << Mark::none << true << QStringList{eject};
        // A share shows "network" where a local drive shows its size, and it offers no eject
        // alternate.
        QTest::newRow("share, not mounted")
            << true << false << "" << false << true << false << "not mounted \u00b7 network"
            << Mark::none << true << QStringList{};
        QTest::newRow("mounted, nothing known")
            << false << true << "" << false << true << false << "mounted" << Mark::check << true
            << QStringList{eject};
        QTest::newRow("mounted, figures")
            << false << true << "none" << true << true << false << "1.5 GB free of 2.0 TB"
            << Mark::check << true << QStringList{eject};
        // The figures are known here but the setting is off, so the detail falls back to plain
        // "mounted".
        QTest::newRow("figures not wanted")
            << false << true << "" << true << false << false << "mounted" << Mark::check << true
            << QStringList{eject};
        QTest::newRow("Avid on") << false << true << "active" << true << true << false
                                 << "Avid \u2713 \u00b7 1.5 GB free of 2.0 TB" << Mark::check
                                 << true << QStringList{eject, off};
        // Inactive media offers the opposite command, Activate. The Avid part comes first in the
        // detail and is joined to whatever the rest would be, here "mounted" because no figures
        // are known.
        QTest::newRow("Avid off") << false << true << "inactive" << false << true << false
                                  << "Avid off \u00b7 mounted" << Mark::check << true
                                  << QStringList{eject, on};
        // A conflict is shown in the detail but offers neither Activate nor Deactivate, so only
        // eject remains.
        QTest::newRow("Avid conflict")
            << false << true << "conflict" << false << true << false << "Avid ?! \u00b7 mounted"
            << Mark::check << true << QStringList{eject};
        QTest::newRow("share with Avid on")
            << true << true << "active" << false << true << false << "Avid \u2713 \u00b7 mounted"
            << Mark::check << true << QStringList{off};
        QTest::newRow("being mounted")
            << false << false << "" << false << true << true << "mounting\u2026" << Mark::none
            << false << QStringList{eject};
        // The progress label hides the Avid part and the free space, although both are known. The
        // alternates do not depend on the operation: both are still listed while the row is
        // disabled.
        QTest::newRow("being unmounted")
            << false << true << "active" << true << true << true << "unmounting\u2026"
            << Mark::check << false << QStringList{eject, off};
    }
    void driveRow()
    {
        QFETCH(bool, network);
        QFETCH(bool, mounted);
        QFETCH(QString, avid);
        QFETCH(bool, figures);
        QFETCH(bool, showFreeSpace);
        QFETCH(bool, busy);
        MenuBed bed;
        bed.configure([&](AppConfig& c) { c.showFreeSpace = showFreeSpace; });
        const Drive drive =
            network ? bed.addShare(QStringLiteral("Media"), mounted)
                    : bed.local(QStringLiteral("Media"), QStringLiteral("sdb1"), mounted);
        QCOMPARE(drive.isMounted(), mounted);
        // A name that is not a key of this table leaves the bed without any Avid state for the
        // drive, which differs from State::none(), where the state is known and there is nothing
        // to show. Both give the same row text.
        const QHash<QString, AvidMedia::State> states{
            {QStringLiteral("none"), AvidMedia::State::none()},
            {QStringLiteral("active"), AvidMedia::State::active()},
            {QStringLiteral("inactive"), AvidMedia::State::inactive("Avid MediaFiles OFF")},
            {QStringLiteral("conflict"), AvidMedia::State::conflict()}};
        if (states.contains(avid))
            bed.avid.insert(drive.id, states.value(avid));
        // Dereferencing mountURL relies on the data rows asking for figures only on mounted
        // drives.
        if (figures)
            bed.space.insert(*drive.mountURL, {1'500'000'000, 2'000'000'000'000});
        if (busy)
            startOperation(bed, drive.id);

        // The indent of 18 is an arbitrary caller's value to driveRow; the check below is that it
        // comes back unchanged in the item.
        const MenuItem row = StatusMenuModel::driveRow(bed.state(), drive, 18);
        QCOMPARE(row.kind, MenuItem::Kind::driveRow);
        QCOMPARE(row.action, MenuItem::Action::toggleDrive);
        QCOMPARE(row.id, drive.id);
        QCOMPARE(row.title, QStringLiteral("Media"));
        QCOMPARE(row.indent, 18);
        QVERIFY(row.pills.isEmpty());
        QTEST(row.detail, "detail");
        QTEST(row.mark, "mark");
        QTEST(row.enabled, "enabled");

        QStringList alternates;
        // Each alternate must carry the id of the drive it belongs to, and its action must fit its
        // modifier: Alt ejects, otherwise the Avid state is toggled.
        for (const MenuItem& item : StatusMenuModel::alternates(bed.state(), drive, 18)) {
            QCOMPARE(item.id, drive.id);
            QCOMPARE(item.action, item.modifier == MenuItem::Modifier::alt
                                      ? MenuItem::Action::eject
                                      : MenuItem::Action::toggleAvid);
            alternates.append(line(item) + QStringLiteral(" | ") + item.detail);
        }
        QTEST(alternates, "alternates");
    }

    void lockedDriveRow()
    {
        MenuBed bed;
        Drive drive = bed.local(QStringLiteral("Vault"), QStringLiteral("sdb1"), false);
        // The flags are set on the local copy after the drive was added, so the row has to take
        // them from the drive passed in. "locked" then stands where an unlocked drive would say
        // "not mounted", and the size is kept.
        drive.encrypted = true;
        drive.locked = true;
        const MenuItem row = StatusMenuModel::driveRow(bed.state(), drive, 0);
        QCOMPARE(row.detail, QStringLiteral("locked \u00b7 1.0 GB"));
        QCOMPARE(row.mark, Mark::none);
        QCOMPARE(row.action, MenuItem::Action::toggleDrive); // a click unlocks and mounts it
        QVERIFY(row.enabled);
    }

    // A local drive gets its device name in brackets only when another drive or share has the same
    // name. Shares have no such suffix, so two shares called NAS keep identical labels.
    void labels_data()
    {
        QTest::addColumn<QStringList>("locals"); // name/bsdName
        QTest::addColumn<QStringList>("shares");
        QTest::addColumn<QStringList>("labels"); // in the list's order
        QTest::newRow("one Media") << QStringList{"Media/sdb1", "Other/sdc1"} << QStringList{}
                                   << QStringList{"Media", "Other"};
        QTest::newRow("two Media") << QStringList{"Media/sdb1", "Media/sdc1"} << QStringList{}
                                   << QStringList{"Media (sdb1)", "Media (sdc1)"};
        QTest::newRow("two shares named NAS")
            << QStringList{} << QStringList{"NAS", "NAS"} << QStringList{"NAS", "NAS"};
        QTest::newRow("a share and a volume named NAS")
            << QStringList{"NAS/sdb1"} << QStringList{"NAS"} << QStringList{"NAS", "NAS (sdb1)"};
    }
    void labels()
    {
        QFETCH(QStringList, locals);
        QFETCH(QStringList, shares);
        MenuBed bed;
        // "Media/sdb1" splits at the slash into the volume name Media and the device name sdb1.
        for (const QString& local : locals)
            bed.local(local.section(u'/', 0, 0), local.section(u'/', 1), false);
        for (const QString& share : shares)
            bed.addShare(share, false);
        QStringList shown;
        // The whole menu is built because a label depends on the other drives. Headers, alternates
        // and commands are skipped, leaving just the titles of the drive rows.
        for (const MenuItem& item : StatusMenuModel::build(bed.state(), fakeWidth).items)
            if (item.kind == MenuItem::Kind::driveRow)
                shown.append(item.title);
        QFETCH(QStringList, labels);
        // Share ids are random, and so is the order of equal names.
        shown.sort();
        labels.sort();
        QCOMPARE(shown, labels);
    }

    // Each row lists the complete menu, top to bottom, in the notation of line(). "Mount All" is
    // on when some drive is unmounted, "Unmount All" when some drive is mounted, and "Eject All"
    // when there is a local drive.
    void layout_data()
    {
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<QStringList>("projects"); // "Name:A,B"
        QTest::addColumn<QString>("drives");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("flat, nothing at all")
            << false << QStringList{} << ""
            << QStringList{"H Projects", "N No projects yet \u2014 add one in Settings (off)", "-",
                           "H Drives", "N No external drives connected (off)"} +
                   footAllOff;
        // With no project to group by, the grouped setting gives the flat menu, including its
        // "Projects" header and an unindented drive row.
        QTest::newRow("grouped without projects is flat")
            << true << QStringList{} << "A-"
            << QStringList{"H Projects",
                           "N No projects yet \u2014 add one in Settings (off)",
                           "-",
                           "H Drives",
                           "D A | not mounted \u00b7 1.0 GB",
                           "alt Eject A",
                           "-",
                           "C Mount All",
                           "C Unmount All (off)",
                           "C Eject All (safe to unplug)",
                           "-",
                           "C Open Berthline Window",
                           "C Settings\u2026",
                           "C Quit Berthline"};
        QTest::newRow("flat keeps the stored project order")
            << false << QStringList{"beta:B", "Alpha:A"} << "A+,B+"
            << QStringList{"H Projects",
                           "P beta | 1 drive",
                           "P Alpha | 1 drive",
                           "-",
                           "H Drives",
                           "D A | mounted",
                           "alt Eject A",
                           "D B | mounted",
                           "alt Eject B",
                           "-",
                           "C Mount All (off)",
                           "C Unmount All",
                           "C Eject All (safe to unplug)",
                           "-",
                           "C Open Berthline Window",
                           "C Settings\u2026",
                           "C Quit Berthline"};
        // "project 9" comes before "Project 10": case is ignored and the numbers compare as 9 and
        // 10, not digit by digit. Project 10 names its drives as B,A but they are listed as A, B.
        // A appears under both projects, and C, which no project holds, goes to "Other Drives".
        QTest::newRow("grouped, sorted, shared drive under both, other drives")
            << true << QStringList{"Project 10:B,A", "project 9:A"} << "A+,B-,C-"
            << QStringList{"P project 9 | 1 drive",
                           "D A > | mounted",
                           "alt Eject A",
                           "-",
                           "P Project 10 | 1 of 2 mounted",
                           "D A > | mounted",
                           "alt Eject A",
                           "D B > | not mounted \u00b7 1.0 GB",
                           "alt Eject B",
                           "-",
                           "H Other Drives",
                           "D C | not mounted \u00b7 1.0 GB",
                           "alt Eject C",
                           "-",
                           "C Mount All",
                           "C Unmount All",
                           "C Eject All (safe to unplug)",
                           "-",
                           "C Open Berthline Window",
                           "C Settings\u2026",
                           "C Quit Berthline"};
        // The "Other Drives" header must disappear together with its rows, so that no empty
        // section is left.
        QTest::newRow("grouped, every drive in a project: no other drives")
            << true << QStringList{"P:A"} << "A-"
            << QStringList{"P P | 1 drive",
                           "D A > | not mounted \u00b7 1.0 GB",
                           "alt Eject A",
                           "-",
                           "C Mount All",
                           "C Unmount All (off)",
                           "C Eject All (safe to unplug)",
                           "-",
                           "C Open Berthline Window",
                           "C Settings\u2026",
                           "C Quit Berthline"};
    }
    void layout()
    {
        QFETCH(bool, grouped);
        QFETCH(QStringList, projects);
        QFETCH(QString, drives);
        MenuBed bed;
        const auto ids = addDrives(bed, drives);
        // "Project 10:B,A" splits at the colon into the name and the member letters. Projects are
        // appended in the order written, which is the stored order the flat layout has to keep.
        bed.configure([&](AppConfig& c) {
            c.menuLayout = grouped ? MenuLayout::grouped : MenuLayout::flat;
            for (const QString& p : projects)
                c.projects.append(
                    MenuBed::project(p.section(u':', 0, 0), idsOf(ids, p.section(u':', 1))));
        });
        const StatusMenuModel::Menu menu = StatusMenuModel::build(bed.state(), fakeWidth);
        QTEST(lines(menu.items), "expected");
        // line() does not write the enabled flag of a header, so it is checked separately here.
        for (const MenuItem& item : menu.items)
            if (item.kind == MenuItem::Kind::header || item.kind == MenuItem::Kind::placeholder)
                QVERIFY(!item.enabled);
    }

    // The all-drives commands carry their global hot keys; the windows' shortcuts are the
    // desktop's usual ones.
    void footHotKeys()
    {
        MenuBed bed;
        bed.local(QStringLiteral("A"), QStringLiteral("sda1"), true);
        bed.configure([](AppConfig& c) {
            c.mountAllHotKey = HotKeyCombo{46, 0x300, QStringLiteral("\u21e7\u2318M")};
            c.ejectAllHotKey = HotKeyCombo{14, 0x300, QStringLiteral("\u21e7\u2318E")};
            c.showWindowHotKey = HotKeyCombo{11, 0x300, QStringLiteral("\u21e7\u2318B")};
        });
        // Each command is written as title|detail|keys, which shows where a shortcut ended up: the
        // configured global hot keys in the detail, the fixed window shortcuts in keys. "Unmount
        // All" has no hot key configured, so both of its parts are empty.
        QStringList foot;
        for (const MenuItem& item : StatusMenuModel::build(bed.state(), fakeWidth).items)
            if (item.kind == MenuItem::Kind::command)
                foot.append(QStringLiteral("%1|%2|%3").arg(item.title, item.detail, item.keys));
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE(foot, (QStringList{"Mount All|Shift+Super+M|", "Unmount All||",
                                    "Eject All (safe to unplug)|Shift+Super+E|",
                                    "Open Berthline Window|Shift+Super+B|",
                                    "Settings\u2026||Ctrl+,", "Quit Berthline||Ctrl+Q"}));
    }

    void width_data()
    {
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("drive");
        QTest::addColumn<qreal>("width");
        // 23 + title + 24 + detail + pills (Mount 6*5+16+6, Unmount 6*7+16+6) + 14
        const qreal pills = 52 + 64;
        QTest::newRow("nothing: the minimum") << false << ""
                                              << "" << 260.0;
        // The sum for this row would be 23 + 7 + 24 + 65 + 116 + 14 = 249, which is below the
        // minimum, so 260 applies.
        QTest::newRow("short project name: the minimum") << false << "P"
                                                         << "" << 260.0;
        // Its drive is not connected: that detail is wider than the widest progress label.
        QTest::newRow("long project name")
            << false << QString(40, u'p') << ""
            << 23 + 7 * 40 + 24 + 5 * qreal(QStringLiteral("not connected").size()) + pills + 14;
        // The drive is measured as "name (sdb1)" with the widest sample detail, indented when
        // the grouped layout is asked for.
        QTest::newRow("long drive name, flat")
            << false << "" << QString(30, u'd') << 23 + 7 * 37.0 + 24 + 5 * 36.0 + 14;
        // No project exists, so the menu itself is built flat, yet the 18 of indent still counts:
        // 518 instead of 500.
        QTest::newRow("long drive name, grouped")
            << true << "" << QString(30, u'd') << 18 + 23 + 7 * 37.0 + 24 + 5 * 36.0 + 14;
    }
    void width()
    {
        QFETCH(bool, grouped);
        QFETCH(QString, project);
        QFETCH(QString, drive);
        MenuBed bed;
        // The project's only member is never connected, so its detail is "not connected", 13
        // characters or 65 wide. With 40 letters in the name the total is 23 + 280 + 24 + 65 + 116
        // + 14 = 522.
        QString id = missingID;
        if (!drive.isEmpty())
            bed.local(drive, QStringLiteral("sdb1"), false);
        bed.configure([&](AppConfig& c) {
            c.menuLayout = grouped ? MenuLayout::grouped : MenuLayout::flat;
            if (!project.isEmpty())
                c.projects = {MenuBed::project(project, {id})};
        });
        QTEST(StatusMenuModel::build(bed.state(), fakeWidth).width, "width");
    }

    // An alternate is drawn in the row it replaces, so every row is as wide as the widest
    // alternate needs: its title, four spaces and its second part in the detail font.
    void widthMakesRoomForAlternates()
    {
        MenuBed bed;
        const Drive d = bed.local(QStringLiteral("D"), QStringLiteral("sdb1"), true);
        // This gives 297. The only drive is shown as plain "D", but the width already allows for
        // the longer label and detail, so it does not depend on what the row says at the moment.
        const qreal row = 23 + 7 * 8 + 24 + 5 * 36.0 + 14; // "D (sdb1)", the widest sample
        QCOMPARE(StatusMenuModel::build(bed.state(), fakeWidth).width, row);
        // The active state adds the Deactivate alternate, which needs 23 + 182 + 180 + 14 = 399
        // and so outgrows the 297 of the drive row.
        bed.avid.insert(d.id, AvidMedia::State::active());
        // "Deactivate Avid media on D", then "    rename folder so Avid ignores it"
        QCOMPARE(StatusMenuModel::build(bed.state(), fakeWidth).width,
                 23 + 7 * 26 + 5 * (4 + 32.0) + 14);
    }

    // Mounts finishing and Avid states arriving keep the open menu's entries; new Avid commands
    // do not.
    void sameEntries()
    {
        MenuBed bed;
        const Drive a = bed.local(QStringLiteral("A"), QStringLiteral("sda1"), false);
        const QList<MenuItem> before = StatusMenuModel::build(bed.state(), fakeWidth).items;
        bed.actions.mountBatch({a});
        bed.settle();
        // Answers the mount for device sda1, so the operation ends and the drive counts as mounted
        // in the next state.
        bed.answer(QStringLiteral("sda1"));
        bed.avid.insert(a.id, AvidMedia::State::none());
        const QList<MenuItem> mounted = StatusMenuModel::build(bed.state(), fakeWidth).items;
        // Shows that the items really differ, in details and mark; otherwise the next check would
        // hold trivially.
        QVERIFY(mounted != before);
        QVERIFY(StatusMenuModel::sameEntries(before, mounted));
        // An active state brings a further alternate item, so the two lists no longer match entry
        // by entry. State::none() above added none.
        bed.avid.insert(a.id, AvidMedia::State::active());
        QVERIFY(!StatusMenuModel::sameEntries(
            mounted, StatusMenuModel::build(bed.state(), fakeWidth).items));
    }

    // The tool tip and icon come from the same state as the rows.
    void toolTip()
    {
        MenuBed bed;
        QCOMPARE(StatusIcon::look(bed.state().drives, bed.state().inFlight),
                 (StatusIcon::Look{StatusIcon::Picture::none,
                                   QStringLiteral("Berthline \u2014 No external drives connected"),
                                   QStringLiteral("No external drives connected")}));
        const Drive a = bed.local(QStringLiteral("A"), QStringLiteral("sda1"), true);
        const Drive b = bed.local(QStringLiteral("B"), QStringLiteral("sdb1"), false);
        // A is mounted and B is not, so these start an unmount and a mount. The tool tip lists the
        // labels in plain text order, not in the order the operations began.
        startOperation(bed, a.id);
        startOperation(bed, b.id);
        QCOMPARE(StatusIcon::look(bed.state().drives, bed.state().inFlight).toolTip,
                 QStringLiteral("Berthline \u2014 mounting\u2026, unmounting\u2026"));
    }
};

// Provides a QCoreApplication without a GUI. No real fonts are needed, since the widths come from
// fakeWidth.
QTEST_GUILESS_MAIN(TestStatusMenuModel)
#include "tst_statusmenumodel.moc"

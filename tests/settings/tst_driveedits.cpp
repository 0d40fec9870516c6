/*
 * Tests the edits made from the drives list. The DriveEdits functions take a configuration or a
 * list of drives and return the result, while DriveSelection works out which ids an action covers.
 * Tests that need stored state build a fresh ActionsBed, pass an edit's result to setConfig and
 * read the configuration back, so nothing carries over from one test to the next. Table-driven
 * slots get their rows from the matching _data slot, which Qt Test calls first.
 */
#include "ActionsBed.h"
#include "settings/DriveEdits.h"
#include "settings/DriveSelection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace
{

const QString uuidA = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001");
const QString uuidB = QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002");
const QString uuidC = QStringLiteral("CCCCCCCC-0000-0000-0000-000000000003");
const QString uuidD = QStringLiteral("DDDDDDDD-0000-0000-0000-000000000004");

// Searches the store's current configuration and returns a pointer into its list, or null for an
// id that isn't there. The tests dereference the result at once, so the drive has to be stored
// first, and they look it up again after each setConfig instead of keeping the pointer.
const KnownDrive* knownDrive(const ActionsBed& bed, const QString& id)
{
    for (const KnownDrive& drive : bed.store.config().knownDrives)
        if (drive.id == id)
            return &drive;
    return nullptr;
}

// A drive remembered from an earlier day and not connected now.
void remember(ActionsBed& bed, const QString& id, const QString& name)
{
    AppConfig config = bed.store.config();
    // The three empty braces leave the drive's own choices unset, which is what the later
    // comparisons with std::nullopt start from.
    config.knownDrives.append({id, name, 1000, bed.scheduler.now().addDays(-3), {}, {}, {}});
    bed.store.setConfig(config);
}

} // namespace

// What the drives list changes: which drives a picker sets, which mounted drives a media policy
// acts on at once, and forgetting drives that are gone.
class TestDriveEdits : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A picker on a selected row speaks for the whole selection, while a picker on another row
    // ignores it: with A and B selected, a change on C's row yields C alone.
    void policyTargets_data()
    {
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("row in a selection of three: all three")
            << QStringList{uuidA, uuidB, uuidC} << uuidB << QStringList{uuidA, uuidB, uuidC};
        QTest::newRow("row outside the selection: the row alone")
            << QStringList{uuidA, uuidB} << uuidC << QStringList{uuidC};
        QTest::newRow("nothing selected: the row alone")
            << QStringList() << uuidA << QStringList{uuidA};
    }

    void policyTargets()
    {
        QFETCH(QStringList, selection);
        QFETCH(QString, row);
        QFETCH(QStringList, expected);
        const QSet<QString> targets =
            DriveSelection::policyTargets(row, QSet<QString>(selection.cbegin(), selection.cend()));
        QCOMPARE(targets, QSet<QString>(expected.cbegin(), expected.cend()));
    }

    void policiesAreStoredForTheTargetsOnly()
    {
        ActionsBed bed;
        for (const QString& id : {uuidA, uuidB, uuidC, uuidD})
            remember(bed, id, "Drive " + id.left(1));
        const QSet<QString> three{uuidA, uuidB, uuidC};

        // B's row is inside the selection of three, so the policy goes to A, B and C. D is stored
        // but not selected, and shows that the edit leaves other drives alone.
        bed.store.setConfig(DriveEdits::withPolicy(bed.store.config(),
                                                   DriveSelection::policyTargets(uuidB, three),
                                                   MountPolicy::dontAutoMount));
        for (const QString& id : three)
            QCOMPARE(knownDrive(bed, id)->policy, MountPolicy::dontAutoMount);
        QCOMPARE(knownDrive(bed, uuidD)->policy, std::nullopt);

        // Passing std::nullopt takes the drive's own policy away again. The stored field is then
        // empty, while config().policy() still answers MountPolicy::mountNormally for the drive.
        bed.store.setConfig(DriveEdits::withPolicy(bed.store.config(), {uuidA}, std::nullopt));
        QCOMPARE(knownDrive(bed, uuidA)->policy, std::nullopt);
        QCOMPARE(bed.store.config().policy(uuidA), MountPolicy::mountNormally);

        // The Avid and indexing pickers act on their own row, whatever the selection.
        bed.store.setConfig(DriveEdits::withAvid(bed.store.config(), {uuidB}, AvidPolicy::active));
        bed.store.setConfig(
            DriveEdits::withIndexing(bed.store.config(), {uuidC}, SpotlightPolicy::off));
        QCOMPARE(knownDrive(bed, uuidB)->avid, AvidPolicy::active);
        QCOMPARE(knownDrive(bed, uuidA)->avid, std::nullopt);
        QCOMPARE(knownDrive(bed, uuidC)->spotlight, SpotlightPolicy::off);
        QCOMPARE(knownDrive(bed, uuidB)->spotlight, std::nullopt);
    }

    // Choosing leave has to clear the setting, not store it as one more value. The raw text of the
    // configuration file is searched because the loaded configuration alone wouldn't show a
    // leftover key.
    void leaveAloneRemovesTheKeyFromTheFile()
    {
        ActionsBed bed;
        remember(bed, uuidA, "Rushes");
        bed.store.setConfig(
            DriveEdits::withAvid(bed.store.config(), {uuidA}, AvidPolicy::inactive));
        bed.store.setConfig(
            DriveEdits::withIndexing(bed.store.config(), {uuidA}, SpotlightPolicy::on));
        QFile file(bed.store.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        // Without this check the later search for missing keys would pass even if they had never
        // been written.
        QVERIFY(before.contains("\"avid\"") && before.contains("\"spotlight\""));
        // The same QFile is opened again below, and open() fails on a file that is still open.
        file.close();

        bed.store.setConfig(DriveEdits::withAvid(bed.store.config(), {uuidA}, AvidPolicy::leave));
        bed.store.setConfig(
            DriveEdits::withIndexing(bed.store.config(), {uuidA}, SpotlightPolicy::leave));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        QVERIFY(!after.contains("\"avid\""));
        QVERIFY(!after.contains("\"spotlight\""));
        QCOMPARE(knownDrive(bed, uuidA)->avid, std::nullopt);
    }

    // The drives a changed media policy acts on at once: those of the targets mounted now.
    void mountedAmong_data()
    {
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<QStringList>("expected");
        // A and C are mounted, B is connected and not mounted, D is not connected.
        QTest::newRow("mounted and not") << QStringList{uuidA, uuidB} << QStringList{uuidA};
        QTest::newRow("in the drives' order")
            << QStringList{uuidC, uuidA} << QStringList{uuidA, uuidC};
        QTest::newRow("not connected") << QStringList{uuidD} << QStringList{};
        QTest::newRow("no targets") << QStringList{} << QStringList{};
    }
    void mountedAmong()
    {
        QFETCH(QStringList, targets);
        // A drive counts as mounted through its mountURL, which is left unset for the others.
        const auto drive = [](const QString& id, bool mounted) {
            Drive d;
            d.id = id;
            if (mounted)
                d.mountURL = QUrl::fromLocalFile("/media/test/" + id);
            return d;
        };
        const QList<Drive> drives{drive(uuidA, true), drive(uuidB, false), drive(uuidC, true)};
        // Collected as a list because the order is part of the result. The targets go in as a set,
        // so C, A comes out as A, C, the order of drives.
        QStringList found;
        for (const Drive& d :
             DriveEdits::mountedAmong(drives, QSet<QString>(targets.cbegin(), targets.cend())))
            found.append(d.id);
        // QTEST compares with the row's column of that name, so it needs no QFETCH.
        QTEST(found, "expected");
    }

    // A drive has to be both selected and absent to be forgettable, and the result follows the
    // stored order: B is stored before C, so selecting C, B gives B, C.
    void forgettable_data()
    {
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<QStringList>("expected");
        // uuidA is connected, uuidB and uuidC are not.
        QTest::newRow("one present, one absent: the absent one")
            << QStringList{uuidA, uuidB} << QStringList{uuidB};
        QTest::newRow("present only: none") << QStringList{uuidA} << QStringList();
        QTest::newRow("absent ones in stored order")
            << QStringList{uuidC, uuidB} << QStringList{uuidB, uuidC};
        QTest::newRow("nothing selected") << QStringList() << QStringList();
    }

    void forgettable()
    {
        QFETCH(QStringList, selection);
        QFETCH(QStringList, expected);
        ActionsBed bed;
        bed.add("sdb1", "Alpha", uuidA, "sdb", false);
        remember(bed, uuidB, "Bravo");
        remember(bed, uuidC, "Charlie");
        // Presence is asked of the bed's disks, so uuidA counts as present although it isn't
        // mounted.
        const auto present = [&bed](const QString& id) { return bed.disks.drive(id).has_value(); };
        QCOMPARE(DriveSelection::forgettable(bed.store.config().knownDrives,
                                             QSet<QString>(selection.cbegin(), selection.cend()),
                                             present),
                 expected);
    }

    void forgetRemovesTheDriveFromEveryProject()
    {
        ActionsBed bed;
        remember(bed, uuidA, "Alpha");
        remember(bed, uuidB, "Bravo");
        AppConfig config = bed.store.config();
        Project film;
        film.name = QStringLiteral("Film");
        // B is listed twice, so removing just the first match would leave one behind; the test
        // expects A alone.
        film.driveIDs = {uuidB, uuidA, uuidB};
        Project promo;
        promo.name = QStringLiteral("Promo");
        promo.driveIDs = {uuidB};
        config.projects = {film, promo};
        bed.store.setConfig(config);

        bed.store.setConfig(DriveEdits::forgotten(bed.store.config(), {uuidB}));
        QCOMPARE(bed.store.config().knownDrives.size(), 1);
        QCOMPARE(bed.store.config().knownDrives.first().id, uuidA);
        QCOMPARE(bed.store.config().projects.size(), 2);
        QCOMPARE(bed.store.config().projects[0].driveIDs, QStringList{uuidA});
        // The project stays, even without drives.
        QCOMPARE(bed.store.config().projects[1].name, "Promo");
        QVERIFY(bed.store.config().projects[1].driveIDs.isEmpty());
    }

    // Selecting all is possible while fewer drives are selected than known: 2 < 3 gives true, 3 <
    // 3 and 0 < 0 give false. The count text depends on the selection alone, and zero has its own
    // wording.
    void bottomBarRules_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("known");
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<QString>("count");
        QTest::newRow("none of three") << 0 << 3 << true << "No drives selected";
        QTest::newRow("two of three") << 2 << 3 << true << "2 selected";
        QTest::newRow("all three") << 3 << 3 << false << "3 selected";
        QTest::newRow("no drives at all") << 0 << 0 << false << "No drives selected";
    }

    void bottomBarRules()
    {
        QFETCH(int, selected);
        QFETCH(int, known);
        QFETCH(bool, selectAll);
        QFETCH(QString, count);
        QCOMPARE(DriveSelection::canSelectAll(selected, known), selectAll);
        QCOMPARE(DriveSelection::countText(selected), count);
    }
};

// The class is declared in a .cpp file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestDriveEdits)
#include "tst_driveedits.moc"

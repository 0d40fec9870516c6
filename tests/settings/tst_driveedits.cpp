/*
 * Checks the edits behind the drives list against a test bed that holds a configuration store, a
 * fake disk service and an engine. DriveSelection works out which drives an action applies to, and
 * DriveEdits then changes the configuration through the engine. The tests read the result back
 * from the store, from the saved file or, for mounted drives, from a real temporary folder. Drives
 * are remembered or added to the bed before an edit names them.
 */
#include "../actions/ActionsBed.h"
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

// Gives null for an id that isn't in the configuration. The tests use the result without a check,
// so the id has to be remembered or added first. It points at a list element, so use it at once
// and don't keep it across an edit.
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
    // The configuration is changed as a copy and handed back whole. The three empty values at the
    // end of the entry leave the drive without policies of its own, which the tests later see as
    // nullopt.
    AppConfig config = bed.store.config();
    config.knownDrives.append({id, name, 1000, bed.scheduler.now().addDays(-3), {}, {}, {}});
    bed.store.setConfig(config);
}

// A drive mounted at a real folder, so that its media folders can be switched.
Drive addMountedAt(ActionsBed& bed, const QString& bsdName, const QString& uuid,
                   const QString& folder)
{
    // The parent disk's name is the first three characters, "sdb" for "sdb1", so this helper suits
    // only names of that shape.
    const QString wholeDisk = bsdName.left(3);
    bed.service.add(wholeDisk, FakeDiskService::volume(wholeDisk, {}, {}));
    FakeDiskService::Disk disk = FakeDiskService::volume(bsdName, "Media", uuid, wholeDisk);
    // The mount path has to be in the description before the disk is added, as the service is
    // given the disk in this state.
    disk.description->volumePath = QUrl::fromLocalFile(folder);
    bed.service.add(bsdName, disk);
    bed.settle();
    // The drive is looked up after the bed has settled. The uuid must lead to a drive by then,
    // because the optional is read without a check.
    return *bed.disks.drive(uuid);
}

} // namespace

// What the drives list changes: which drives a picker sets, the media policies acting at once on
// mounted drives, and forgetting drives that are gone.
class TestDriveEdits : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A picker acts on the whole selection if its own row is part of it. Otherwise it acts on its
    // row alone, and the selected drives stay as they are.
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
        // Both sides are sets, so the order in which the targets are found doesn't matter.
        QCOMPARE(targets, QSet<QString>(expected.cbegin(), expected.cend()));
    }

    void policiesAreStoredForTheTargetsOnly()
    {
        ActionsBed bed;
        for (const QString& id : {uuidA, uuidB, uuidC, uuidD})
            remember(bed, id, "Drive " + id.left(1));
        const QSet<QString> three{uuidA, uuidB, uuidC};

        // The picker is used on uuidB, which belongs to the three selected drives, so the policy
        // must reach uuidA and uuidC too. uuidD is there to show that a drive outside the
        // selection keeps no policy.
        DriveEdits::setPolicy(bed.engine, DriveSelection::policyTargets(uuidB, three),
                              MountPolicy::dontAutoMount);
        for (const QString& id : three)
            QCOMPARE(knownDrive(bed, id)->policy, MountPolicy::dontAutoMount);
        QCOMPARE(knownDrive(bed, uuidD)->policy, std::nullopt);

        // Passing nullopt takes the drive's own policy away. The entry then holds nothing, while
        // the configuration's policy() still answers with mountNormally.
        DriveEdits::setPolicy(bed.engine, {uuidA}, std::nullopt);
        QCOMPARE(knownDrive(bed, uuidA)->policy, std::nullopt);
        QCOMPARE(bed.store.config().policy(uuidA), MountPolicy::mountNormally);

        // The Avid and indexing pickers act on their own row, whatever the selection.
        DriveEdits::setAvid(bed.engine, {uuidB}, AvidPolicy::active);
        DriveEdits::setIndexing(bed.engine, {uuidC}, SpotlightPolicy::off);
        QCOMPARE(knownDrive(bed, uuidB)->avid, AvidPolicy::active);
        QCOMPARE(knownDrive(bed, uuidA)->avid, std::nullopt);
        QCOMPARE(knownDrive(bed, uuidC)->spotlight, SpotlightPolicy::off);
        QCOMPARE(knownDrive(bed, uuidB)->spotlight, std::nullopt);
    }

    void leaveAloneRemovesTheKeyFromTheFile()
    {
        ActionsBed bed;
        remember(bed, uuidA, "Rushes");
        DriveEdits::setAvid(bed.engine, {uuidA}, AvidPolicy::inactive);
        DriveEdits::setIndexing(bed.engine, {uuidA}, SpotlightPolicy::on);
        // The file itself is read, because a key that is still written there could not be told
        // from a missing one by looking at the effective policy.
        QFile file(bed.store.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        // Both keys must be in the file first, or their absence further down would prove nothing.
        QVERIFY(before.contains("\"avid\"") && before.contains("\"spotlight\""));
        // The same QFile is opened again below, and open() fails on a file that is still open.
        file.close();

        // The value "leave" is stored as no value at all: the key goes from the file, and the
        // entry in the configuration becomes nullopt.
        DriveEdits::setAvid(bed.engine, {uuidA}, AvidPolicy::leave);
        DriveEdits::setIndexing(bed.engine, {uuidA}, SpotlightPolicy::leave);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        QVERIFY(!after.contains("\"avid\""));
        QVERIFY(!after.contains("\"spotlight\""));
        QCOMPARE(knownDrive(bed, uuidA)->avid, std::nullopt);
    }

    void keepInactiveSwitchesAMountedDriveAtOnce()
    {
        ActionsBed bed;
        QTemporaryDir volume;
        // A folder of this name is what makes the drive's media count as active, so it has to
        // exist before the drive is added and its state is asked.
        QVERIFY(QDir(volume.path()).mkdir("Avid MediaFiles"));
        const Drive drive = addMountedAt(bed, "sdb1", uuidA, volume.path());
        QCOMPARE(bed.media.avidState(drive), AvidMedia::State::active());

        DriveEdits::setAvid(bed.engine, {uuidA}, AvidPolicy::inactive);
        // Switching off renames the folder on the drive. Checking that the old name is gone as
        // well rules out a copy.
        QVERIFY(QDir(volume.path()).exists("Avid MediaFiles OFF"));
        QVERIFY(!QDir(volume.path()).exists("Avid MediaFiles"));
        QCOMPARE(bed.media.avidState(drive), AvidMedia::State::inactive("Avid MediaFiles OFF"));

        // The way back must find the renamed folder and restore its first name.
        DriveEdits::setAvid(bed.engine, {uuidA}, AvidPolicy::active);
        QVERIFY(QDir(volume.path()).exists("Avid MediaFiles"));
        QCOMPARE(bed.media.avidState(drive), AvidMedia::State::active());
    }

    void indexingOffActsOnAMountedDriveAtOnce()
    {
        ActionsBed bed;
        QTemporaryDir volume;
        addMountedAt(bed, "sdb1", uuidA, volume.path());
        // The marker must be missing at the start, or the last check would pass without the edit
        // having done anything.
        QVERIFY(!QFile::exists(volume.filePath(".trackerignore")));

        DriveEdits::setIndexing(bed.engine, {uuidA}, SpotlightPolicy::off);
        // Unlike the folder rename above, which is checked straight after the call, the indexing
        // change has to be waited for before the marker file can be expected.
        QVERIFY(bed.media.waitForIndexing(5000));
        bed.settle();
        QVERIFY(QFile::exists(volume.filePath(".trackerignore")));
    }

    void forgettable_data()
    {
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<QStringList>("expected");
        // uuidA is connected, uuidB and uuidC are not.
        QTest::newRow("one present, one absent: the absent one")
            << QStringList{uuidA, uuidB} << QStringList{uuidB};
        QTest::newRow("present only: none") << QStringList{uuidA} << QStringList();
        // The selection becomes a set and has no order of its own. The result follows the known
        // drives, where Bravo was remembered before Charlie.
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
        // Presence is handed over as a function. Here a drive counts as present when the bed's
        // disks know its id, even though uuidA is added unmounted.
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
        // uuidB is listed twice, on both sides of uuidA, so removing just the first match would
        // leave one behind.
        film.driveIDs = {uuidB, uuidA, uuidB};
        Project promo;
        promo.name = QStringLiteral("Promo");
        promo.driveIDs = {uuidB};
        config.projects = {film, promo};
        bed.store.setConfig(config);

        DriveEdits::forget(bed.engine, {uuidB});
        QCOMPARE(bed.store.config().knownDrives.size(), 1);
        QCOMPARE(bed.store.config().knownDrives.first().id, uuidA);
        QCOMPARE(bed.store.config().projects.size(), 2);
        QCOMPARE(bed.store.config().projects[0].driveIDs, QStringList{uuidA});
        // The project stays, even without drives.
        QCOMPARE(bed.store.config().projects[1].name, "Promo");
        QVERIFY(bed.store.config().projects[1].driveIDs.isEmpty());
    }

    // "Select all" is offered while fewer drives are selected than known: 2 of 3 allows it, 3 of 3
    // and 0 of 0 don't. The count text depends on the selected number alone and has its own
    // wording for zero.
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

QTEST_GUILESS_MAIN(TestDriveEdits)
#include "tst_driveedits.moc"

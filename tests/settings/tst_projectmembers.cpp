/*
 * Checks the rows that the project editor shows for drives and shares, and the title of a
 * project's open target. The bed supplies a configuration store and a disk service; each test puts
 * drives or shares into it and hands the stored configuration, a project and the current drives to
 * ProjectMembers. The project is passed directly and need not be in the store. Rows are compared
 * one column at a time, so their order is checked along with their content.
 */
#include "ActionsBed.h"
#include "settings/ProjectMembers.h"

#include <QTest>

namespace
{
const QString uuidA = "11111111-1111-1111-1111-111111111111";
const QString uuidB = "22222222-2222-2222-2222-222222222222";

// A drive that is remembered but not plugged in, since it goes into the configuration alone and
// not into the disk service.
KnownDrive known(const QString& id, const QString& name, qint64 size)
{
    KnownDrive drive;
    drive.id = id;
    drive.name = name;
    drive.size = size;
    drive.lastSeen = QDateTime::currentDateTimeUtc();
    return drive;
}

// Takes a pointer to a text member of Row, so that one helper can read titles, statuses or ids in
// row order.
QStringList column(const QList<ProjectMembers::Row>& rows, QString ProjectMembers::Row::*field)
{
    QStringList out;
    for (const ProjectMembers::Row& row : rows)
        out.append(row.*field);
    return out;
}
} // namespace

// The member toggles of the project editor, over the engine's drives.
class TestProjectMembers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void knownDrivesInNameOrderWithTheirState()
    {
        ActionsBed bed;
        bed.add("sdb1", "bravo", uuidA, "sdb", true);
        bed.add("sdc1", "Alpha", uuidB, "sdc", false);
        // Works on a copy taken after the drives were added, so writing it back keeps what the
        // store holds by then.
        AppConfig config = bed.store.config();
        config.knownDrives.append(known("GONE-10", "Disk 10", 2'000'000'000'000));
        config.knownDrives.append(known("GONE-9", "disk 9", 999'900'000'000));
        Project project;
        project.driveIDs = {"GONE-9", uuidA, "NEVER-SEEN"};
        bed.store.setConfig(config);

        const QList<ProjectMembers::Row> rows =
            ProjectMembers::driveRows(bed.store.config(), project, bed.disks.drives());
        // Letter case is ignored and numbers count by value: a plain text comparison would put
        // "Disk 10" before "disk 9".
        QCOMPARE(column(rows, &ProjectMembers::Row::title),
                 (QStringList{"Alpha", "bravo", "disk 9", "Disk 10"}));
        // Sizes use decimal units with one decimal place: 999'900'000'000 bytes are still 999.9
        // GB, and 2'000'000'000'000 become 2.0 TB.
        QCOMPARE(column(rows, &ProjectMembers::Row::status),
                 (QStringList{"connected · 1.0 GB", "mounted · 1.0 GB", "not connected · 999.9 GB",
                              "not connected · 2.0 TB"}));
        QList<bool> members;
        for (const ProjectMembers::Row& row : rows)
            members.append(row.member);
        // The member that was never seen has no row.
        QCOMPARE(members, (QList<bool>{false, true, true, false}));
    }

    void noKnownDrivesNoRows()
    {
        QVERIFY(ProjectMembers::driveRows(AppConfig{}, Project{}, {}).isEmpty());
    }

    void sharesInConfigurationOrder()
    {
        ActionsBed bed;
        const Drive mounted = bed.addShare("Zeta", true);
        const Drive idle = bed.addShare("Archive", false);
        Project project;
        project.driveIDs = {idle.id};
        const QList<ProjectMembers::Row> rows =
            ProjectMembers::shareRows(bed.store.config(), project, bed.disks.drives());
        // Zeta was added first and stays first; unlike drives, shares are not sorted by name.
        QCOMPARE(column(rows, &ProjectMembers::Row::title), (QStringList{"Zeta", "Archive"}));
        // A share that is not mounted shows its address where the state would be.
        QCOMPARE(column(rows, &ProjectMembers::Row::status),
                 (QStringList{"mounted", "smb://nas/archive"}));
        QCOMPARE(column(rows, &ProjectMembers::Row::driveID), (QStringList{mounted.id, idle.id}));
        QVERIFY(!rows.at(0).member);
        QVERIFY(rows.at(1).member);
    }

    void openTargetTitle_data()
    {
        QTest::addColumn<std::optional<QString>>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("unset") << std::optional<QString>() << "Nothing";
        QTest::newRow("desktop application")
            << std::optional<QString>("/usr/share/applications/resolve.desktop")
            << "resolve.desktop";
        QTest::newRow("project file")
            << std::optional<QString>("/media/editor/Edit/Feature/Feature.avp") << "Feature.avp";
        // The slash at the end is dropped first, otherwise the last part of the path would be
        // empty.
        QTest::newRow("folder with a slash")
            << std::optional<QString>("/media/editor/Edit/") << "Edit";
        // The root has no last part, so the path itself is the title.
        QTest::newRow("root") << std::optional<QString>("/") << "/";
    }
    void openTargetTitle()
    {
        QFETCH(std::optional<QString>, path);
        QFETCH(QString, title);
        QCOMPARE(ProjectMembers::openTargetTitle(path), title);
    }
};

QTEST_GUILESS_MAIN(TestProjectMembers)
#include "tst_projectmembers.moc"

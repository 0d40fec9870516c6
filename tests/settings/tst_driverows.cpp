/*
 * Tests how a known drive becomes a line of the drives list: its size, connection state, health or
 * Avid state, and projects, joined by " · ". Most tests call the DriveRows text functions directly
 * with hand-made drives. The last one goes the whole way, from an ActionsBed with connected and
 * absent drives through the engine's snapshot to sorted rows. Locale, time zone and last-seen time
 * are given explicitly, so the expected texts don't depend on the machine's settings.
 */
#include "ActionsBed.h"
#include "settings/DriveRows.h"

#include <QTest>

namespace
{

const QString uuidA = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001");
const QString uuidB = QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002");
const QString uuidC = QStringLiteral("CCCCCCCC-0000-0000-0000-000000000003");

const QLocale american(QLocale::English, QLocale::UnitedStates);
// Fixed in UTC, so the UTC texts show 9:30 and the time zone rows can shift it.
const QDateTime march1(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);

KnownDrive known(const QString& id, const QString& name, qint64 size = 0)
{
    return {id, name, size, march1, {}, {}, {}};
}

// Mounted or not is told by mountURL alone; the name and mount point are the same for whatever id
// is given.
Drive present(const QString& id, bool mounted)
{
    Drive drive;
    drive.id = id;
    drive.name = QStringLiteral("Rushes");
    if (mounted)
        drive.mountURL = QUrl::fromLocalFile(QStringLiteral("/media/test/Rushes"));
    return drive;
}

QStringList namesOf(const QList<DriveRow>& rows)
{
    QStringList names;
    for (const DriveRow& row : rows)
        names.append(row.name);
    return names;
}

} // namespace

using State = std::optional<AvidMedia::State>;
// Lets the optional type serve as a column of test data. An empty State means the Avid state isn't
// known, which differs from AvidMedia::State::none(), a known absence of media.
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(std::optional<Drive>)

// The rows of the drives list: their order, their second line and what their pickers show.
class TestDriveRows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The parts keep a fixed order: size, connection, then health or Avid state, then projects. A
    // part with nothing to say is left out along with its separator, so a mounted drive in no
    // project is just "999.9 GB · Mounted".
    void subtitle_data()
    {
        QTest::addColumn<std::optional<Drive>>("drive");
        QTest::addColumn<State>("avid");
        QTest::addColumn<QStringList>("projects"); // projects listing the drive
        QTest::addColumn<QString>("expected");

        const std::optional<Drive> absent;
        const std::optional<Drive> unmounted = present(uuidA, false);
        const std::optional<Drive> mounted = present(uuidA, true);
        const QString seen = QStringLiteral("Last seen Mar 1, 2025, 9:30 AM");
        QTest::newRow("absent, no project")
            << absent << State() << QStringList() << "999.9 GB · " + seen;
        // Zeta stays before Alpha, which a sorted list would reverse.
        QTest::newRow("absent, two projects in configuration order")
            << absent << State() << QStringList{"Zeta", "Alpha"}
            << "999.9 GB · " + seen + " · Zeta, Alpha";
        QTest::newRow("connected, not mounted") << unmounted << State() << QStringList{"Film"}
                                                << "999.9 GB · Connected, not mounted · Film";
        QTest::newRow("mounted, state unknown")
            << mounted << State() << QStringList() << "999.9 GB · Mounted";
        std::optional<Drive> readOnly = mounted;
        readOnly->readOnly = true;
        QTest::newRow("mounted read-only")
            << readOnly << State() << QStringList() << "999.9 GB · Mounted read-only";
        std::optional<Drive> failing = mounted;
        failing->health = Drive::Health::failing;
        QTest::newRow("failing") << failing << State() << QStringList{"Film"}
                                 << "999.9 GB · Mounted · Failing: copy its media off · Film";
        std::optional<Drive> worn = unmounted;
        worn->health = Drive::Health::badSectors;
        QTest::newRow("bad sectors") << worn << State() << QStringList()
                                     << "999.9 GB · Connected, not mounted · Has bad sectors";
        // A known lack of media folders reads the same as an unknown state: neither adds a part.
        QTest::newRow("mounted, no media folder")
            << mounted << State(AvidMedia::State::none()) << QStringList() << "999.9 GB · Mounted";
        QTest::newRow("mounted, media active")
            << mounted << State(AvidMedia::State::active()) << QStringList{"Film"}
            << "999.9 GB · Mounted · Avid media active · Film";
        QTest::newRow("mounted, conflict")
            << mounted << State(AvidMedia::State::conflict()) << QStringList()
            << "999.9 GB · Mounted · Avid: both active and renamed folders!";
        QTest::newRow("mounted, media off")
            << mounted << State(AvidMedia::State::inactive("Avid MediaFiles OFF")) << QStringList()
            << "999.9 GB · Mounted · Avid media off (Avid MediaFiles OFF)";
        QTest::newRow("a project name with a line feed stays on one line")
            << unmounted << State() << QStringList{"Film\nB"}
            << "999.9 GB · Connected, not mounted · Film\u240AB";
    }

    void subtitle()
    {
        QFETCH(std::optional<Drive>, drive);
        QFETCH(State, avid);
        QFETCH(QStringList, projects);
        QFETCH(QString, expected);

        AppConfig config;
        // This project lists only B, so its name has to stay out of A's text.
        Project other;
        other.name = QStringLiteral("Other");
        other.driveIDs = {uuidB};
        config.projects.append(other);
        for (const QString& name : projects) {
            Project project;
            project.name = name;
            // A comes second in the list, so a match on the first entry alone would miss it.
            project.driveIDs = {uuidB, uuidA};
            config.projects.append(project);
        }
        // Sizes use decimal units: 999,900,000,000 bytes divided by 10^9 is 999.9 GB.
        QCOMPARE(DriveRows::subtitle(known(uuidA, "Rushes", 999'900'000'000), config, drive, avid,
                                     american, QTimeZone::utc()),
                 expected);
    }

    // The drive's link in the Volumes folder, with "~" for the home folder, only while mounted.
    void stablePath_data()
    {
        QTest::addColumn<bool>("mounted");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("expected");
        const QString base = QStringLiteral("999.9 GB · ");
        QTest::newRow("under home") << true << "/home/editor/Volumes/Rushes 2"
                                    << "/home/editor" << base + "Mounted · ~/Volumes/Rushes 2";
        // A trailing slash on home must neither prevent the match nor swallow the slash that
        // follows "~".
        QTest::newRow("home given with a slash")
            << true << "/home/editor/Volumes/Rushes"
            << "/home/editor/" << base + "Mounted · ~/Volumes/Rushes";
        QTest::newRow("elsewhere") << true << "/srv/Volumes/Rushes"
                                   << "/home/editor" << base + "Mounted · /srv/Volumes/Rushes";
        // The path begins with the same characters as /home/editor, so comparing plain prefixes
        // would turn it into ~2/Volumes/Rushes.
        QTest::newRow("a neighbour of home is not home")
            << true << "/home/editor2/Volumes/Rushes"
            << "/home/editor" << base + "Mounted · /home/editor2/Volumes/Rushes";
        // With / as home every absolute path would match, so the path is kept whole.
        QTest::newRow("home is the root") << true << "/Volumes/Rushes"
                                          << "/" << base + "Mounted · /Volumes/Rushes";
        QTest::newRow("a line feed stays on one line")
            << true << "/srv/Volumes/Ru\nshes"
            << "/home/editor" << base + "Mounted · /srv/Volumes/Ru\u240Ashes";
        // A path is passed here too, yet it is shown only for a mounted drive.
        QTest::newRow("not mounted: no path") << false << "/home/editor/Volumes/Rushes"
                                              << "/home/editor" << base + "Connected, not mounted";
    }

    void stablePath()
    {
        QFETCH(bool, mounted);
        QFETCH(QString, path);
        QFETCH(QString, home);
        AppConfig config;
        QTEST(DriveRows::subtitle(known(uuidA, "Rushes", 999'900'000'000), config,
                                  present(uuidA, mounted), std::nullopt, american, QTimeZone::utc(),
                                  path, home),
              "expected");
    }

    // While the drive is connected, its own encrypted flag brings in the word Encrypted, even if
    // no passphrase is remembered. Once it is absent, a remembered passphrase is the remaining
    // sign, and without that the word is dropped.
    void encryptedSubtitle_data()
    {
        QTest::addColumn<std::optional<Drive>>("drive");
        QTest::addColumn<bool>("remembered"); // its passphrase is in the keyring
        QTest::addColumn<QString>("expected");
        Drive locked = present(uuidA, false);
        locked.encrypted = true;
        locked.locked = true;
        Drive open = present(uuidA, true);
        open.encrypted = true;
        QTest::newRow("locked") << std::optional(locked) << false
                                << "999.9 GB · Encrypted · Connected, locked";
        QTest::newRow("open and mounted")
            << std::optional(open) << true << "999.9 GB · Encrypted · Mounted";
        QTest::newRow("absent, passphrase remembered")
            << std::optional<Drive>() << true
            << "999.9 GB · Encrypted · Last seen Mar 1, 2025, 9:30 AM";
        QTest::newRow("absent, nothing remembered")
            << std::optional<Drive>() << false << "999.9 GB · Last seen Mar 1, 2025, 9:30 AM";
    }

    void encryptedSubtitle()
    {
        QFETCH(std::optional<Drive>, drive);
        QFETCH(bool, remembered);
        QFETCH(QString, expected);
        // The home folder is given only to reach the last argument; with no stable path there is
        // nothing to shorten.
        QCOMPARE(DriveRows::subtitle(known(uuidA, "Rushes", 999'900'000'000), AppConfig(), drive,
                                     State(), american, QTimeZone::utc(), std::nullopt,
                                     QDir::homePath(), remembered),
                 expected);
    }

    // On March 1 neither Berlin nor Los Angeles has changed to summer time, so 09:30 UTC is 10:30
    // in Berlin (UTC+1) and 1:30 AM in Los Angeles (UTC-8). The locale decides the order of the
    // date and the 12- or 24-hour clock; the zone decides the hour.
    void lastSeenInTheLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("expected");
        QTest::newRow("American English, UTC") << american << "UTC"
                                               << "Last seen Mar 1, 2025, 9:30 AM";
        QTest::newRow("British English, UTC")
            << QLocale(QLocale::English, QLocale::UnitedKingdom) << "UTC"
            << "Last seen 1 Mar 2025, 09:30";
        QTest::newRow("German, Berlin (an hour ahead in March)")
            << QLocale(QLocale::German, QLocale::Germany) << "Europe/Berlin"
            << "Last seen 1. März 2025, 10:30";
        QTest::newRow("American English, Los Angeles (eight hours behind)")
            << american << "America/Los_Angeles"
            << "Last seen Mar 1, 2025, 1:30 AM";
    }

    void lastSeenInTheLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, zone);
        QFETCH(QString, expected);
        QCOMPARE(DriveRows::lastSeenText(march1, locale, QTimeZone(zone.toUtf8())), expected);
    }

    // Two connected drives come from the bed and a third exists only in the configuration, which
    // shows that absent drives get rows as well.
    void rowsFromTheEngine()
    {
        ActionsBed bed;
        bed.add("sdb1", "disk 10", uuidA, "sdb", true);
        bed.add("sdc1", "Disk 9", uuidB, "sdc", false);
        AppConfig config = bed.store.config();
        KnownDrive gone = known(uuidC, "Disk 9", 2'000'000'000'000);
        gone.policy = MountPolicy::ask;
        gone.avid = AvidPolicy::inactive;
        gone.spotlight = SpotlightPolicy::off;
        config.knownDrives.append(gone);
        Project film;
        film.name = QStringLiteral("Film");
        film.driveIDs = {uuidC};
        config.projects.append(film);
        bed.store.setConfig(config);

        // The snapshot has to be taken after setConfig to contain C and its project.
        const QList<DriveRow> rows =
            DriveRows::rows(bed.engine.snapshot(), american, QTimeZone::utc());
        // Digit runs compare as numbers; equal names keep their stored order.
        QCOMPARE(namesOf(rows), (QStringList{"Disk 9", "Disk 9", "disk 10"}));
        // Both drives are named Disk 9; B precedes C because C was appended last.
        QCOMPARE(rows[0].id, uuidB);
        QVERIFY(rows[0].present && !rows[0].mounted);
        // An unset mount policy stays empty in the row, while unset Avid and indexing choices
        // appear as leave.
        QCOMPARE(rows[0].policy, std::nullopt);
        QCOMPARE(rows[0].avid, AvidPolicy::leave);
        QCOMPARE(rows[0].indexing, SpotlightPolicy::leave);

        QCOMPARE(rows[1].id, uuidC);
        QVERIFY(!rows[1].present && !rows[1].mounted);
        // The size moves up to the next unit at 10^12 bytes, so 2,000,000,000,000 reads as 2.0 TB.
        QCOMPARE(rows[1].subtitle, "2.0 TB · Last seen Mar 1, 2025, 9:30 AM · Film");
        QCOMPARE(rows[1].policy, MountPolicy::ask);
        QCOMPARE(rows[1].avid, AvidPolicy::inactive);
        QCOMPARE(rows[1].indexing, SpotlightPolicy::off);

        QVERIFY(rows[2].present && rows[2].mounted);
        QVERIFY2(rows[2].subtitle.contains(" · Mounted"), qPrintable(rows[2].subtitle));
    }
};

QTEST_GUILESS_MAIN(TestDriveRows)
#include "tst_driverows.moc"

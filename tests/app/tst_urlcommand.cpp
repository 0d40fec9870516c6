/*
 * Checks how a berthline URL becomes one decision. The host selects the command, the path is
 * decoded into a name, and the name is looked up among projects and drives; what fits nothing
 * becomes an alert with a title and an explanation. The expected indexes are positions in the two
 * fixed lists shared by the tests, so adding or moving an entry there changes the rows. The strict
 * decoder used for names is also tested alone, because a bad escape has to be refused, not passed
 * through.
 */
#include "app/UrlCommand.h"

#include <QTest>

using UrlCommand::Action;

// Needed so that the action can be a column of the data table.
Q_DECLARE_METATYPE(UrlCommand::Action)

namespace
{

// Compared in full with the text of a decision, so any change of wording has to be made in both
// places.
const QString notFoundInfo = QStringLiteral(
    "Names must match a project or a connected drive exactly (case doesn't matter).");
const QString usage = QStringLiteral("Use berthline://mount/NAME, unmount/NAME, toggle/NAME, "
                                     "eject/DRIVE, mount-all, unmount-all, or eject-all.");

// Projects in configuration order; "Media", "Shared" and "Studio" are also drive names.
const QStringList projects = {QStringLiteral("My Project"), QStringLiteral("Media"),
                              QStringLiteral("Shared"),     QStringLiteral("Éclair"),
                              QStringLiteral("50%"),        QStringLiteral("Studio")};

// Drives in list order. "Backup" comes before a mounted "BACKUP": the first match decides.
const QList<UrlCommand::DriveEntry> drives = {
    {QStringLiteral("Media"), true},   {QStringLiteral("Backup"), false},
    {QStringLiteral("Shared"), true},  {QStringLiteral("Archive"), true},
    {QStringLiteral("BACKUP"), true},  {QStringLiteral("Spare Disk"), false},
    {QStringLiteral("Studio"), false},
};

} // namespace

class TestUrlCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decide_data();
    void decide();
    void alerts_data();
    void alerts();
    void strictPercentDecode_data();
    void strictPercentDecode();
};

// The index counts in the project list for project actions and in the drive list for drive
// actions. It is -1 when the action concerns no single entry.
void TestUrlCommand::decide_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");

    // The host is the command, lower-cased; the path is ignored by the three "all" commands.
    QTest::newRow("mount-all") << "berthline://mount-all" << Action::mountAll << -1 << "";
    QTest::newRow("host lower-cased") << "berthline://MOUNT-ALL" << Action::mountAll << -1 << "";
    // The name is still filled in, although the command makes no use of it.
    QTest::newRow("unmount-all, path ignored")
        << "berthline://unmount-all/Media" << Action::unmountAll << -1 << "Media";
    QTest::newRow("eject-all") << "berthline://Eject-All" << Action::ejectAll << -1 << "";

    // Projects win over drives for mount, unmount and toggle.
    QTest::newRow("escaped blank, case ignored")
        << "berthline://mount/my%20project" << Action::turnOnProject << 0 << "my project";
    QTest::newRow("trailing slash")
        << "berthline://mount/Media/" << Action::turnOnProject << 1 << "Media";
    // All slashes at both ends go, not just one: "//Media//" becomes "Media".
    QTest::newRow("slashes trimmed on both ends")
        << "berthline://mount//Media//" << Action::turnOnProject << 1 << "Media";
    // "Studio" is project 5 and also drive 6, which is unmounted and could be mounted; the project
    // is chosen all the same.
    QTest::newRow("mount: project over an unmounted drive")
        << "berthline://mount/studio" << Action::turnOnProject << 5 << "studio";
    QTest::newRow("unmount: project over a mounted drive")
        << "berthline://unmount/MEDIA" << Action::turnOffProject << 1 << "MEDIA";
    QTest::newRow("toggle: project over a drive")
        << "berthline://toggle/shared" << Action::toggleProject << 2 << "shared";
    // Index 0 is the place of "Media" among the drives; among the projects it would be 1.
    QTest::newRow("eject: the drive, never the project")
        << "berthline://eject/Media" << Action::ejectDrive << 0 << "Media";
    // %C3%89 is a capital É, which matches "Éclair" once case is ignored. The decision keeps the
    // name as the URL spelled it.
    QTest::newRow("case folding beyond ASCII")
        << "berthline://toggle/%C3%89CLAIR" << Action::toggleProject << 3 << "ÉCLAIR";
    QTest::newRow("unescaped non-ASCII in the URL")
        << "berthline://mount/éclair" << Action::turnOnProject << 3 << "éclair";
    // The first decoding turns %2520 into %20, and the second turns that into a blank.
    QTest::newRow("escaped twice: decoded twice")
        << "berthline://mount/My%2520Project" << Action::turnOnProject << 0 << "My Project";
    // 50%2525 becomes 50%25 and then 50%, which is project 4.
    QTest::newRow("percent sign escaped twice")
        << "berthline://mount/50%2525" << Action::turnOnProject << 4 << "50%";

    // Drives: mount only an unmounted one, unmount only a mounted one, toggle by state.
    QTest::newRow("mount an unmounted drive")
        << "berthline://mount/backup" << Action::mountDrive << 1 << "backup";
    QTest::newRow("unmount a mounted drive")
        << "berthline://unmount/archive" << Action::unmountDrive << 3 << "archive";
    // Toggle goes by the state in the list: this drive is unmounted, so it is mounted.
    QTest::newRow("toggle an unmounted drive")
        << "berthline://toggle/Spare%20Disk" << Action::mountDrive << 5 << "Spare Disk";
    QTest::newRow("toggle a mounted drive")
        << "berthline://toggle/Archive" << Action::unmountDrive << 3 << "Archive";
    QTest::newRow("eject an unmounted drive")
        << "berthline://eject/Backup" << Action::ejectDrive << 1 << "Backup";
    // Only the first drive of that name is looked at, even when a later one would fit.
    QTest::newRow("unmount: first match is unmounted")
        << "berthline://unmount/backup" << Action::notFound << -1 << "backup";

    // A drive in the wrong state is answered just like a name that does not exist.
    QTest::newRow("mount a mounted drive")
        << "berthline://mount/Archive" << Action::notFound << -1 << "Archive";
    QTest::newRow("unmount an unmounted drive")
        << "berthline://unmount/Spare%20Disk" << Action::notFound << -1 << "Spare Disk";
    // Eject looks only among the drives, so the name of a project alone is not enough.
    QTest::newRow("eject a project name")
        << "berthline://eject/My%20Project" << Action::notFound << -1 << "My Project";
    QTest::newRow("toggle nothing")
        << "berthline://toggle/Nowhere" << Action::notFound << -1 << "Nowhere";
    // Only slashes are trimmed. The name keeps its final blank and so differs from "Media".
    QTest::newRow("blanks stay part of the name")
        << "berthline://mount/Media%20" << Action::notFound << -1 << "Media ";
    QTest::newRow("no path") << "berthline://mount" << Action::notFound << -1 << "";
    // The first decoding leaves "100%", whose lone percent sign the second one refuses. The name
    // then comes out empty rather than half decoded.
    QTest::newRow("bad escape after the first decoding")
        << "berthline://mount/100%25" << Action::notFound << -1 << "";
    // %25FF becomes %FF, a byte that cannot occur in UTF-8, so the name is empty here too.
    QTest::newRow("bad UTF-8 after the first decoding")
        << "berthline://mount/%25FF" << Action::notFound << -1 << "";
    QTest::newRow("bad UTF-8 in the URL itself")
        << "berthline://mount/%FF" << Action::notFound << -1 << "";

    // The command must equal one of ours exactly once lower-cased.
    QTest::newRow("unknown command")
        << "berthline://frobnicate/x" << Action::unknownCommand << -1 << "x";
    // Three slashes leave the host empty, and an empty host is no command.
    QTest::newRow("empty command")
        << "berthline:///Media" << Action::unknownCommand << -1 << "Media";
    // Without "//" there is no host; the whole "mount/Media" is path and ends up as the name.
    QTest::newRow("no authority") << "berthline:mount/Media" << Action::unknownCommand << -1
                                  << "mount/Media";
    // A command that merely begins like a known one is not accepted.
    QTest::newRow("command with a suffix")
        << "berthline://mounts/Media" << Action::unknownCommand << -1 << "Media";
    // A blank is not allowed in a host, so the URL is invalid, yet the name is still expected to
    // be found.
    QTest::newRow("unparsable URL")
        << "berthline://mo unt/Media" << Action::unknownCommand << -1 << "Media";
}

void TestUrlCommand::decide()
{
    QFETCH(QString, url);
    QFETCH(Action, action);
    QFETCH(int, index);
    QFETCH(QString, name);

    const UrlCommand::Decision decision = UrlCommand::decide(url, projects, drives);
    QCOMPARE(decision.action, action);
    QCOMPARE(decision.index, index);
    QCOMPARE(decision.name, name);
    // An alert is shown for exactly these two actions; the others carry something to do.
    QCOMPARE(decision.isAlert(), action == Action::notFound || action == Action::unknownCommand);
}

void TestUrlCommand::alerts_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("info");

    // "Archive" exists but is mounted already, so even a connected drive can lead to this title.
    QTest::newRow("not found") << "berthline://mount/Archive"
                               << "No project or drive named \"Archive\"" << notFoundInfo;
    QTest::newRow("not found, empty name") << "berthline://mount"
                                           << "No project or drive named \"\"" << notFoundInfo;
    // The title shows the name after both decodings: %2520 ends as a blank and %21 as an
    // exclamation mark.
    QTest::newRow("not found, decoded name")
        << "berthline://eject/My%2520Project%21"
        << "No project or drive named \"My Project!\"" << notFoundInfo;
    // The URL as received, not as Qt would normalise it.
    QTest::newRow("unknown command") << "berthline://Frobnicate/x%2fy"
                                     << "Unknown Berthline command"
                                     << "berthline://Frobnicate/x%2fy\n\n" + usage;
    // The explanation begins with the URL received. Here that is empty, so only the line breaks
    // and the usage text remain.
    QTest::newRow("unknown command, empty URL") << ""
                                                << "Unknown Berthline command"
                                                << "\n\n" + usage;
}

void TestUrlCommand::alerts()
{
    QFETCH(QString, url);
    QFETCH(QString, title);
    QFETCH(QString, info);

    const UrlCommand::Decision decision = UrlCommand::decide(url, projects, drives);
    // Checked first, since title and explanation are of interest only for an alert.
    QVERIFY(decision.isAlert());
    QCOMPARE(decision.title, title);
    QCOMPARE(decision.info, info);
}

// Where decoding fails, the last column is only a filler and is not compared.
void TestUrlCommand::strictPercentDecode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<QString>("decoded");

    QTest::newRow("empty") << "" << true << "";
    QTest::newRow("plain") << "Media" << true << "Media";
    // Hexadecimal digits count in either case: 4d is "M" and 45 is "E", and the plain "dia"
    // follows.
    QTest::newRow("escape, either case") << "%4d%45dia" << true << "MEdia";
    QTest::newRow("multi-byte UTF-8") << "Caf%C3%A9" << true << "Café";
    QTest::newRow("literal non-ASCII kept") << "é%20x" << true << "é x";
    // One call decodes once: the percent sign it produces is not read as the start of another
    // escape.
    QTest::newRow("escaped percent") << "100%25" << true << "100%";
    QTest::newRow("percent at the end") << "100%" << false << "";
    QTest::newRow("one digit at the end") << "100%2" << false << "";
    QTest::newRow("not hexadecimal") << "%zz" << false << "";
    // Both characters after the percent sign have to be hexadecimal digits; a good first one is
    // not enough.
    QTest::newRow("half hexadecimal") << "%2g" << false << "";
    QTest::newRow("lone continuation byte") << "%80" << false << "";
    // C3 announces a second byte that never comes.
    QTest::newRow("truncated sequence") << "Caf%C3" << false << "";
    // C0 AF would spell a slash in two bytes instead of one, a form UTF-8 forbids.
    QTest::newRow("overlong encoding") << "%C0%AF" << false << "";
    // ED A0 80 would give U+D800, half of a surrogate pair and not a character of its own.
    QTest::newRow("encoded surrogate") << "%ED%A0%80" << false << "";
}

void TestUrlCommand::strictPercentDecode()
{
    QFETCH(QString, text);
    QFETCH(bool, decodes);
    QFETCH(QString, decoded);

    // Failure is a missing value, not an empty text: the row "empty" decodes successfully to an
    // empty string.
    const std::optional<QString> result = UrlCommand::strictPercentDecode(text);
    QCOMPARE(result.has_value(), decodes);
    if (decodes)
        QCOMPARE(*result, decoded);
}

QTEST_APPLESS_MAIN(TestUrlCommand)
#include "tst_urlcommand.moc"

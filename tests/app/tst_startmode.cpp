/*
 * Checks how a command line is turned into a start mode: what kind of run it is, which URLs and
 * options it carries, and which arguments are ignored. StartMode::decide gets the whole argument
 * list and a version, and the tests compare the fields of the result and what its methods derive
 * from them. Two tables of rows drive the decide and stableList tests, while help, version and the
 * notice about ignored options are checked directly.
 */
#include "app/StartMode.h"

#include <QTest>

using Kind = StartMode::Kind;
using HandOver = StartMode::HandOver;

// Lets the enum values be stored in the columns of the test tables and fetched again by type.
Q_DECLARE_METATYPE(StartMode::Kind)
Q_DECLARE_METATYPE(StartMode::HandOver)

namespace
{
// Stands first in each list passed to decide, as the program name does in a real argument list,
// and must not turn up among the URLs or ignored arguments.
const QString program = QStringLiteral("/usr/bin/berthline");
}

class TestStartMode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decide_data();
    void decide();
    void helpAndVersion();
    void stableList_data();
    void stableList();
    void ignoredNotice();
};

// Each row gives the arguments, the six fields expected from decide, and the answers of
// opensControlWindow and handOver. In these rows URLs make the hand-over open; without them it is
// nothing for a background start and activate otherwise.
void TestStartMode::decide_data()
{
    QTest::addColumn<QStringList>("arguments"); // after the program name
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("background");
    QTest::addColumn<bool>("wait");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QStringList>("ignored");
    QTest::addColumn<bool>("opensWindow");
    QTest::addColumn<HandOver>("handOver");

    const QStringList none;
    const QString mount = QStringLiteral("berthline://mount/Media");
    const QString eject = QStringLiteral("berthline://eject-all");

    QTest::newRow("plain start by the user")
        << none << Kind::run << false << false << none << none << true << HandOver::activate;
    QTest::newRow("login item") << QStringList{"--background"} << Kind::run << true << false << none
                                << none << false << HandOver::nothing;
    QTest::newRow("URL launch") << QStringList{mount} << Kind::run << false << false
                                << QStringList{mount} << none << false << HandOver::open;
    // The background option between the URLs neither breaks their order nor stops them from being
    // handed over: with a URL present, the hand-over is open and not nothing.
    QTest::newRow("URLs in order, options between")
        << QStringList{eject, "--background", mount} << Kind::run << true << false
        << QStringList{eject, mount} << none << false << HandOver::open;
    QTest::newRow("wait") << QStringList{"--wait", mount, eject} << Kind::run << false << true
                          << QStringList{mount, eject} << none << false << HandOver::open;
    QTest::newRow("list") << QStringList{"--list"} << Kind::list << false << false << none << none
                          << true << HandOver::activate;
    // Once the list is chosen the rest leaves no trace: the URL, the wait and even the unknown
    // option are absent from the result, so no notice is due.
    QTest::newRow("list among other arguments")
        << QStringList{mount, "--bogus", "--list", "--wait"} << Kind::list << false << false << none
        << none << true << HandOver::activate;
    // Unlike other dash-led arguments, such as the one in the last row, the list option still
    // counts after the double dash.
    QTest::newRow("list after the end of options")
        << QStringList{"--", "--list"} << Kind::list << false << false << none << none << true
        << HandOver::activate;
    QTest::newRow("list wins over help") << QStringList{"--help", "--list"} << Kind::list << false
                                         << false << none << none << true << HandOver::activate;
    // With a value attached it is an unknown option like any other: it is reported whole and the
    // start goes on as a plain run.
    QTest::newRow("list only as the whole argument")
        << QStringList{"--list=yes"} << Kind::run << false << false << none
        << QStringList{"--list=yes"} << true << HandOver::activate;
    QTest::newRow("mistyped list is named")
        << QStringList{"--lsit"} << Kind::run << false << false << none << QStringList{"--lsit"}
        << true << HandOver::activate;
    // Short options written together are taken apart and named one by one, so -xq gives -x and -q.
    // The URL beside them is still opened.
    QTest::newRow("unknown short options")
        << QStringList{"-xq", mount} << Kind::run << false << false << QStringList{mount}
        << QStringList{"-x", "-q"} << false << HandOver::open;
    // There is nothing to wait for, so this is a usage error. The wait flag stays set in the
    // result, and no window is to open.
    QTest::newRow("wait without a URL") << QStringList{"--wait"} << Kind::usage << false << true
                                        << none << none << false << HandOver::activate;
    QTest::newRow("dash-led URL after the end of options")
        << QStringList{"--", "-odd"} << Kind::run << false << false << QStringList{"-odd"} << none
        << false << HandOver::open;
}

void TestStartMode::decide()
{
    QFETCH(QStringList, arguments);
    QFETCH(Kind, kind);
    QFETCH(bool, background);
    QFETCH(bool, wait);
    QFETCH(QStringList, urls);
    QFETCH(QStringList, ignored);
    QFETCH(bool, opensWindow);
    QFETCH(HandOver, handOver);

    const StartMode mode = StartMode::decide(QStringList{program} + arguments, "1.2");
    QCOMPARE(mode.kind, kind);
    QCOMPARE(mode.background, background);
    QCOMPARE(mode.wait, wait);
    QCOMPARE(mode.urls, urls);
    QCOMPARE(mode.ignored, ignored);
    QCOMPARE(mode.opensControlWindow(), opensWindow);
    QCOMPARE(mode.handOver(), handOver);
    // Just the usage kind is checked for its exit status and text: 2, and a message that names the
    // option at fault.
    if (kind == Kind::usage) {
        QCOMPARE(mode.exitStatus, 2);
        QVERIFY(mode.output.contains("--wait"));
    }
}

void TestStartMode::stableList_data()
{
    QTest::addColumn<QStringList>("arguments"); // after the program name
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("stable");
    QTest::addColumn<QStringList>("ignored");
    QTest::newRow("list") << QStringList{"--list"} << Kind::list << false << QStringList{};
    QTest::newRow("stable list") << QStringList{"--list", "--stable"} << Kind::list << true
                                 << QStringList{};
    // The two options work in either order, so decide cannot depend on having seen the list first.
    QTest::newRow("stable first") << QStringList{"--stable", "--list"} << Kind::list << true
                                  << QStringList{};
    // Without the list it means nothing, and says so: the tray application must not start in
    // silence for a mistyped script.
    QTest::newRow("stable alone") << QStringList{"--stable"} << Kind::run << false
                                  << QStringList{"--stable"};
}

void TestStartMode::stableList()
{
    QFETCH(QStringList, arguments);
    const StartMode mode = StartMode::decide(QStringList{program} + arguments, "1.2");
    // QTEST fetches the expected value from the column of that name in the current row and
    // compares it, so no local copies are needed.
    QTEST(mode.kind, "kind");
    QTEST(mode.stable, "stable");
    QTEST(mode.ignored, "ignored");
}

void TestStartMode::helpAndVersion()
{
    // The mistyped option does not keep the help from being shown, and it is still recorded as
    // ignored.
    const StartMode help = StartMode::decide({program, "--lsit", "-h"}, "1.2");
    QCOMPARE(help.kind, Kind::help);
    QVERIFY2(help.output.startsWith("Usage: berthline [options] [URL...]"),
             qPrintable(help.output));
    for (const char* option : {"--list", "--background", "--wait", "--version"})
        QVERIFY2(help.output.contains(option), option);
    QCOMPARE(help.ignored, QStringList{"--lsit"});

    // The list option with a value does not count as the list, which would have won over the
    // version as it wins over help.
    const StartMode version = StartMode::decide({program, "--version", "--list=no"}, "1.2");
    QCOMPARE(version.kind, Kind::version);
    QCOMPARE(version.output, "berthline 1.2\n");
}

// The notice is empty when nothing was ignored, so a caller can tell by that whether to print. One
// name follows "option", several follow "options" with spaces between them, and the text ends its
// own line.
void TestStartMode::ignoredNotice()
{
    QCOMPARE(StartMode::decide({program, "--background"}, "1").ignoredNotice(), QString());
    QCOMPARE(StartMode::decide({program, "--lsit"}, "1").ignoredNotice(),
             "berthline: ignoring unknown option --lsit\n");
    QCOMPARE(StartMode::decide({program, "--lsit", "-z"}, "1").ignoredNotice(),
             "berthline: ignoring unknown options --lsit -z\n");
}

// No application object is created here, so decide has to work from the list it is given and not
// from the arguments of a running QCoreApplication.
QTEST_APPLESS_MAIN(TestStartMode)
#include "tst_startmode.moc"

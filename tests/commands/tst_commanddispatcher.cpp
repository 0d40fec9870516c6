#include "ActionsBed.h"
#include "commands/CommandDispatcher.h"
#include "commands/CommandRules.h"

#include <QTest>

using Verb = DriveCommand::Verb;
// Test data columns carry their values as meta types, so both types need a declaration before
// addColumn and QFETCH can use them. Verb is an alias of the first and needs none of its own.
Q_DECLARE_METATYPE(DriveCommand::Verb)
Q_DECLARE_METATYPE(CommandOrigin)

namespace
{
// Keeps the order of the pending list, so the tests check the order of requests as well as their
// content. A kind that is neither mount nor unmount is printed as "eject", so a further kind would
// need its own branch.
QStringList requests(const ActionsBed& bed)
{
    QStringList found;
    for (const FakeDiskService::Request& request : bed.service.pending)
        found.append((request.kind == FakeDiskService::Request::Kind::mount     ? "mount "
                      : request.kind == FakeDiskService::Request::Kind::unmount ? "unmount "
                                                                                : "eject ") +
                     request.disk);
    return found;
}

// Drives: A mounted (sda1), B not mounted (sdb1), C plugged in and then unplugged; project "P"
// holds A and B, project "Gone" was deleted before the command ran.
struct Fixture {
    ActionsBed bed;
    // Maps the short names in the test rows to real ids. A name that is not a key, such as the
    // empty target of "mount all", gives an empty id.
    QHash<QString, QString> ids;
    // One word for each window callback that ran, in the order they ran.
    QStringList windows;
    // Members are built in the order they are declared, so bed has to stay above the dispatcher
    // that is given its parts. The callbacks capture this and write into the windows list of this
    // Fixture.
    CommandDispatcher commands{bed.actions,
                               bed.projects,
                               bed.workspace,
                               bed.engine.state,
                               {[this] { windows << "window"; }, [this] { windows << "toggle"; },
                                [this] { windows << "settings"; }, [this] { windows << "quit"; }}};

    Fixture()
    {
        ids.insert("A",
                   bed.add("sda1", "A", "0b9c5a3e-0001-4a2b-9c3d-aaaaaaaaaaaa", "sda", true).id);
        ids.insert("B",
                   bed.add("sdb1", "B", "0b9c5a3e-0002-4a2b-9c3d-aaaaaaaaaaaa", "sdb", false).id);
        ids.insert("C",
                   bed.add("sdc1", "C", "0b9c5a3e-0003-4a2b-9c3d-aaaaaaaaaaaa", "sdc", false).id);
        // C's id is already stored, so a row can name a drive that was real a moment ago and is
        // now absent.
        bed.unplug("sdc");
        Project project;
        project.name = "P";
        project.driveIDs = {ids["A"], ids["B"]};
        // Gone has the same drives as P but another id, and it never enters the configuration. A
        // command for it therefore fails on the id and not for lack of drives.
        Project gone = project;
        gone.id = QUuid::createUuid();
        // Starts from the stored configuration, so only the project list is replaced.
        AppConfig config = bed.store.config();
        config.projects = {project};
        bed.store.setConfig(config);
        bed.settle();
        ids.insert("P", project.id.toString());
        ids.insert("Gone", gone.id.toString());
    }
};
} // namespace

class TestCommandDispatcher : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // What each verb does on the drives and projects of the moment it runs, from any way in.
    void run_data()
    {
        QTest::addColumn<Verb>("verb");
        QTest::addColumn<QString>("target");
        // What run() has to return. It is false where the target is absent, is of the wrong kind,
        // or the verb is none.
        QTest::addColumn<bool>("done");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("toggle a mounted drive")
            << Verb::toggleDrive << "A" << true << QStringList{"unmount sda1"};
        QTest::newRow("toggle an unmounted drive")
            << Verb::toggleDrive << "B" << true << QStringList{"mount sdb1"};
        QTest::newRow("toggle an unplugged drive")
            << Verb::toggleDrive << "C" << false << QStringList{};
        QTest::newRow("mount") << Verb::mount << "B" << true << QStringList{"mount sdb1"};
        QTest::newRow("unmount") << Verb::unmount << "A" << true << QStringList{"unmount sda1"};
        QTest::newRow("eject an unplugged drive") << Verb::eject << "C" << false << QStringList{};
        QTest::newRow("a drive verb on a project id")
            << Verb::mount << "P" << false << QStringList{};
        // P has A mounted and B not. Partly on counts as off for the toggle, so only the missing B
        // is mounted, the same single request that "turn on" gives.
        QTest::newRow("project partly on: toggled on")
            << Verb::toggleProject << "P" << true << QStringList{"mount sdb1"};
        QTest::newRow("turn on") << Verb::turnOn << "P" << true << QStringList{"mount sdb1"};
        QTest::newRow("turn off") << Verb::turnOff << "P" << true << QStringList{"unmount sda1"};
        QTest::newRow("a deleted project")
            << Verb::toggleProject << "Gone" << false << QStringList{};
        QTest::newRow("a project verb on a drive id")
            << Verb::turnOn << "B" << false << QStringList{};
        // The two "all" verbs need no target. A is already mounted and C is unplugged, which
        // leaves only B to mount.
        QTest::newRow("mount all") << Verb::mountAll << "" << true << QStringList{"mount sdb1"};
        QTest::newRow("unmount all")
            << Verb::unmountAll << "" << true << QStringList{"unmount sda1"};
        QTest::newRow("nothing") << Verb::none << "" << false << QStringList{};
    }
    void run()
    {
        QFETCH(Verb, verb);
        QFETCH(QString, target);
        QFETCH(bool, done);
        Fixture f;
        QCOMPARE(f.commands.run({verb, f.ids.value(target)}, CommandOrigin::trayMenu), done);
        f.bed.settle();
        QTEST(requests(f.bed), "requests");
        // Rows that return false must not raise an alert either: the return value is the only sign
        // of failure.
        QVERIFY(f.bed.alerts.shown.isEmpty());
        QVERIFY(f.windows.isEmpty());
    }

    // Only Eject All asks first, and only where a person sent it from the screen.
    void asksFirst_data()
    {
        QTest::addColumn<Verb>("verb");
        QTest::addColumn<CommandOrigin>("origin");
        QTest::addColumn<bool>("asks");
        QTest::newRow("eject all, tray menu") << Verb::ejectAll << CommandOrigin::trayMenu << true;
        QTest::newRow("eject all, window") << Verb::ejectAll << CommandOrigin::window << true;
        QTest::newRow("eject all, URL") << Verb::ejectAll << CommandOrigin::url << false;
        QTest::newRow("eject all, hot key") << Verb::ejectAll << CommandOrigin::hotKey << false;
        // These three come from the same screen origins as the asking rows, so they show that the
        // verb counts as well as the origin.
        QTest::newRow("unmount all, tray menu")
            << Verb::unmountAll << CommandOrigin::trayMenu << false;
        QTest::newRow("eject, window") << Verb::eject << CommandOrigin::window << false;
        QTest::newRow("quit, tray menu") << Verb::quit << CommandOrigin::trayMenu << false;
    }
    void asksFirst()
    {
        QFETCH(Verb, verb);
        QFETCH(CommandOrigin, origin);
        QTEST(CommandRules::asksFirst(verb, origin), "asks");
    }

    // Eject All as the question asks it and as a script sends it.
    void ejectAll_data()
    {
        QTest::addColumn<CommandOrigin>("origin");
        // Index of the button pressed: 0 is Eject All, 1 is Cancel. The URL and hot key rows hold
        // 1 as well, so their unmount request proves that no answer was consulted.
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("tray menu, Cancel") << CommandOrigin::trayMenu << 1 << 1 << QStringList{};
        QTest::newRow("tray menu, Eject All")
            << CommandOrigin::trayMenu << 0 << 1 << QStringList{"unmount sda1"};
        QTest::newRow("window, Cancel") << CommandOrigin::window << 1 << 1 << QStringList{};
        QTest::newRow("URL") << CommandOrigin::url << 1 << 0 << QStringList{"unmount sda1"};
        QTest::newRow("hot key") << CommandOrigin::hotKey << 1 << 0 << QStringList{"unmount sda1"};
    }
    void ejectAll()
    {
        QFETCH(CommandOrigin, origin);
        QFETCH(int, answer);
        Fixture f;
        bool dismissed = false;
        f.bed.actions.dismissMenu = [&] { dismissed = true; };
        f.bed.alerts.answers = {answer};
        // True in the Cancel rows too: the result says that the command was taken, not that a
        // drive was ejected.
        QVERIFY(f.commands.run(DriveCommand::of(Verb::ejectAll), origin));
        f.bed.settle();
        QTEST(int(f.bed.alerts.shown.size()), "questions");
        if (!f.bed.alerts.shown.isEmpty()) {
            QVERIFY(dismissed);
            QCOMPARE(f.bed.alerts.shown[0].title, QStringLiteral("Eject all external drives?"));
            QCOMPARE(f.bed.alerts.shown[0].info,
                     QStringLiteral("They'll be unmounted and powered down. You'll need to "
                                    "re-plug them to use them again."));
            // The order of the buttons matters, since the answers above are indexes into it.
            QCOMPARE(f.bed.alerts.shown[0].buttonTitles(), (QStringList{"Eject All", "Cancel"}));
        }
        QTEST(requests(f.bed), "requests");
    }

    void showInFileManager()
    {
        Fixture f;
        QVERIFY(f.commands.run(DriveCommand::drive(Verb::showInFileManager, f.ids["A"]),
                               CommandOrigin::window));
        // Not mounted: nowhere to show.
        QVERIFY(!f.commands.run(DriveCommand::drive(Verb::showInFileManager, f.ids["B"]),
                                CommandOrigin::window));
        // Compares the whole list, so the refused command for B must have opened nothing.
        QCOMPARE(f.bed.workspace.opened,
                 QStringList{f.bed.disks.drive(f.ids["A"])->mountURL->toLocalFile()});
    }

    // With a link in the Volumes folder, the file manager opens the path projects use.
    void showInFileManagerOpensTheStablePath()
    {
        Fixture f;
        const QString a = f.ids["A"];
        // Passes on the bed's own snapshot with only stablePath replaced. The outer function
        // refers to f and a, so both must outlive the feed; the inner one copies a because it
        // leaves with the snapshot.
        const StateFeed withLinks([&] {
            EngineSnapshot state = f.bed.engine.snapshot();
            state.stablePath = [a](const QString& id) {
                return id == a ? std::optional<QString>("/home/editor/Volumes/A") : std::nullopt;
            };
            return state;
        });
        const CommandDispatcher commands{f.bed.actions, f.bed.projects, f.bed.workspace, withLinks};
        QVERIFY(
            commands.run(DriveCommand::drive(Verb::showInFileManager, a), CommandOrigin::window));
        QCOMPARE(f.bed.workspace.opened, QStringList{"/home/editor/Volumes/A"});
    }

    void windowsAndQuit()
    {
        Fixture f;
        // The order of this list is the order expected in windows. Quit only adds a word here, so
        // the test run goes on.
        for (const Verb verb :
             {Verb::openWindow, Verb::toggleWindow, Verb::openSettings, Verb::quit})
            QVERIFY(f.commands.run(DriveCommand::of(verb), CommandOrigin::trayMenu));
        QCOMPARE(f.windows, (QStringList{"window", "toggle", "settings", "quit"}));
        // Without a desktop (a test bed, a benchmark) there is no window to open.
        const CommandDispatcher bare(f.bed.actions, f.bed.projects, f.bed.workspace,
                                     f.bed.engine.state);
        // With no callback given, the command is refused with false.
        QVERIFY(!bare.run(DriveCommand::of(Verb::openWindow), CommandOrigin::hotKey));
    }

    // A way in bound to its origin: a hot key's Eject All does not ask.
    void sender()
    {
        Fixture f;
        f.commands.sender(CommandOrigin::hotKey)(DriveCommand::of(Verb::ejectAll));
        f.bed.settle();
        QVERIFY(f.bed.alerts.shown.isEmpty());
        QCOMPARE(requests(f.bed), QStringList{"unmount sda1"});
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCommandDispatcher)
#include "tst_commanddispatcher.moc"

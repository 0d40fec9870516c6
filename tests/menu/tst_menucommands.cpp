/*
 * Runs menu commands on the engine of MenuBed and checks which disk requests, alerts or callbacks
 * come out. A command is an action with the id of its target as text, so run() first maps the
 * short names of its table to real ids. After a command the tests let the bed settle and then
 * compare the requests pending in the fake disk service.
 */
#include "MenuBed.h"
#include "menu/MenuCommands.h"

#include <QTest>

using Action = MenuItem::Action;
Q_DECLARE_METATYPE(MenuItem::Action)

namespace
{
// Turns the pending requests into text in their order, such as "unmount sda1". A kind that is
// neither mount nor unmount is written as an eject.
QStringList requests(const MenuBed& bed)
{
    QStringList found;
    for (const FakeDiskService::Request& request : bed.service.pending)
        found.append((request.kind == FakeDiskService::Request::Kind::mount     ? "mount "
                      : request.kind == FakeDiskService::Request::Kind::unmount ? "unmount "
                                                                                : "eject ") +
                     request.disk);
    return found;
}
} // namespace

class TestMenuCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Drives: A mounted (sda1), B not mounted (sdb1), C plugged in and then unplugged; project
    // "P" holds A and B, project "Gone" was deleted after the menu was built.
    void run_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("row of a mounted drive")
            << Action::toggleDrive << "A" << QStringList{"unmount sda1"};
        QTest::newRow("row of an unmounted drive")
            << Action::toggleDrive << "B" << QStringList{"mount sdb1"};
        QTest::newRow("row of an unplugged drive") << Action::toggleDrive << "C" << QStringList{};
        QTest::newRow("eject of an unplugged drive") << Action::eject << "C" << QStringList{};
        // A is mounted and B isn't, which counts as not on, so the toggle turns the project on.
        // Only B needs a request, as A is mounted already.
        QTest::newRow("project row: partly on, so on")
            << Action::toggleProject << "P" << QStringList{"mount sdb1"};
        QTest::newRow("Mount pill") << Action::turnOn << "P" << QStringList{"mount sdb1"};
        QTest::newRow("Unmount pill") << Action::turnOff << "P" << QStringList{"unmount sda1"};
        QTest::newRow("row of a deleted project")
            << Action::toggleProject << "Gone" << QStringList{};
        QTest::newRow("pill of a deleted project") << Action::turnOn << "Gone" << QStringList{};
        // The id belongs to a drive, and turnOn looks for a project, so nothing is requested.
        QTest::newRow("not a project id") << Action::turnOn << "B" << QStringList{};
        QTest::newRow("Mount All") << Action::mountAll << "" << QStringList{"mount sdb1"};
        QTest::newRow("Unmount All") << Action::unmountAll << "" << QStringList{"unmount sda1"};
    }
    void run()
    {
        QFETCH(Action, action);
        QFETCH(QString, target);
        MenuBed bed;
        QHash<QString, QString> ids;
        ids.insert("A", bed.local("A", "sda1", true).id);
        ids.insert("B", bed.local("B", "sdb1", false).id);
        ids.insert("C", bed.local("C", "sdc1", false).id);
        // Takes the whole disk, which local() names by dropping the last digit of sdc1. The id of
        // C stays in the table, like that of a menu row built before the drive went.
        bed.unplug("sdc");
        const Project project = MenuBed::project("P", {ids["A"], ids["B"]});
        // Has an id but isn't put into the configuration, just as a project looks to the engine
        // once it is deleted.
        const Project gone = MenuBed::project("Gone", {ids["A"], ids["B"]});
        bed.configure([&](AppConfig& c) { c.projects = {project}; });
        ids.insert("P", project.id.toString());
        ids.insert("Gone", gone.id.toString());

        bool opened = false;
        // Only the window callback is set. No row uses an action that would need the other two.
        MenuCommands commands(bed.engine, {[&] { opened = true; }, {}, {}});
        commands.run(action, ids.value(target));
        bed.settle();
        QTEST(requests(bed), "requests");
        QVERIFY(bed.alerts.shown.isEmpty());
        QVERIFY(!opened);
    }

    void ejectAllAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("requests");
        // The answer is the index of the button: 0 is Eject All and 1 is Cancel, in the order
        // checked by buttonTitles() below.
        QTest::newRow("Cancel") << 1 << QStringList{};
        // A is mounted, so its unmount comes first. The eject itself isn't among the requests at
        // this point.
        QTest::newRow("Eject All") << 0 << QStringList{"unmount sda1"};
    }
    void ejectAllAsksFirst()
    {
        MenuBed bed;
        bed.local("A", "sda1", true);
        bool dismissed = false;
        bed.actions.dismissMenu = [&] { dismissed = true; };
        QFETCH(int, answer);
        // The answer has to be in place before run(), which brings up the alert.
        bed.alerts.answers = {answer};
        // This object is gone at the end of the statement, before settle(), so work that continues
        // after run() can't rely on it.
        MenuCommands({bed.engine, {}}).run(Action::ejectAll, {});
        bed.settle();
        QVERIFY(dismissed);
        QCOMPARE(bed.alerts.shown.size(), 1);
        QCOMPARE(bed.alerts.shown[0].title, QStringLiteral("Eject all external drives?"));
        QCOMPARE(bed.alerts.shown[0].info,
                 QStringLiteral("They'll be unmounted and powered down. You'll need to re-plug "
                                "them to use them again."));
        QCOMPARE(bed.alerts.shown[0].buttonTitles(), (QStringList{"Eject All", "Cancel"}));
        QTEST(requests(bed), "requests");
    }

    void windowsAndQuit()
    {
        MenuBed bed;
        QStringList called;
        // The callbacks are given in the order window, settings, quit. The list catches a mix-up
        // as well as a missing or repeated call.
        MenuCommands commands(bed.engine,
                              {[&] { called << "window"; }, [&] { called << "settings"; },
                               [&] { called << "quit"; }});
        commands.run(Action::openWindow, {});
        commands.run(Action::openSettings, {});
        commands.run(Action::quit, {});
        QCOMPARE(called, (QStringList{"window", "settings", "quit"}));
    }
};

QTEST_GUILESS_MAIN(TestMenuCommands)
#include "tst_menucommands.moc"

/*
 * Checks the project edits, which take a configuration and return a changed one. Adding, removing
 * and replacing work on a whole AppConfig and find projects by id, while setMember changes a
 * single Project in place. The tests build small configurations from names and compare the names,
 * ids or drive lists that come out. No store or engine takes part.
 */
#include "settings/ProjectEdits.h"

#include <QTest>

namespace
{
// The id is left to Project's own default. The removal and replacement tests count on it being
// different for projects made by separate calls.
Project project(const QString& name, QStringList drives = {})
{
    Project p;
    p.name = name;
    p.driveIDs = std::move(drives);
    return p;
}

AppConfig withProjects(const QList<Project>& projects)
{
    AppConfig config;
    config.projects = projects;
    return config;
}

// Reduces a configuration to its project names in stored order, so that one comparison covers both
// content and order.
QStringList names(const AppConfig& config)
{
    QStringList out;
    for (const Project& p : config.projects)
        out.append(p.name);
    return out;
}
} // namespace

// The projects list and editor as edits of the configuration.
class TestProjectEdits : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rowTitle_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("named") << "Feature"
                               << "Feature";
        QTest::newRow("empty") << ""
                               << "Untitled";
        QTest::newRow("blanks only") << "  "
                                     << "Untitled";
        QTest::newRow("blanks around a name") << " Cut "
                                              << " Cut ";
    }
    void rowTitle()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QCOMPARE(ProjectEdits::rowTitle(project(name)), title);
    }

    void placeholder()
    {
        QCOMPARE(ProjectEdits::placeholder(AppConfig{}), "Click + to create your first project.");
        QCOMPARE(ProjectEdits::placeholder(withProjects({project("A")})), "Select a project.");
    }

    void addAppendsABlankProject()
    {
        // The caller supplies the id, which lets it refer to the new project afterwards without
        // searching for it.
        const QUuid id = QUuid::createUuid();
        const AppConfig config = ProjectEdits::added(withProjects({project("A")}), id);
        QCOMPARE(names(config), (QStringList{"A", "New Project"}));
        const Project& added = config.projects.last();
        QCOMPARE(added.id, id);
        QVERIFY(added.driveIDs.isEmpty());
        QVERIFY(!added.hotKey);
        QVERIFY(!added.avidWhileOn);
        QVERIFY(!added.openAfterMount);
    }

    // After a removal the selection moves to a remaining neighbour: taking A from A, B selects B,
    // and taking B from A, B, C selects A, the one before. With nothing selected the list stays as
    // it is.
    void remove_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("selected"); // index in `before`, -1 for none
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("selection"); // name, empty for none
        QTest::newRow("nothing selected")
            << QStringList{"A", "B"} << -1 << QStringList{"A", "B"} << "";
        QTest::newRow("first of two") << QStringList{"A", "B"} << 0 << QStringList{"B"} << "B";
        QTest::newRow("second of three")
            << QStringList{"A", "B", "C"} << 1 << QStringList{"A", "C"} << "A";
        QTest::newRow("the last one") << QStringList{"A"} << 0 << QStringList{} << "";
    }
    void remove()
    {
        QFETCH(QStringList, before);
        QFETCH(int, selected);
        QFETCH(QStringList, after);
        QFETCH(QString, selection);
        QList<Project> projects;
        for (const QString& name : before)
            projects.append(project(name));
        std::optional<QUuid> chosen;
        // The table names the project by index, but the edit wants its id. An index of -1 leaves
        // the optional empty.
        if (selected >= 0)
            chosen = projects.at(selected).id;
        const ProjectEdits::Removal removal = ProjectEdits::removed(withProjects(projects), chosen);
        QCOMPARE(names(removal.config), after);
        // An empty text means that nothing may be selected. Otherwise the new selection must be
        // the id of a project still in the list, as the result of find() is used without a check.
        if (selection.isEmpty())
            QVERIFY(!removal.selection);
        else
            QCOMPARE(ProjectEdits::find(removal.config, *removal.selection)->name, selection);
    }

    // A project listed twice under one id (a file edited by hand) goes as a whole.
    void removeTakesEveryCopyOfTheId()
    {
        // The copies put into the list below share this project's id, one on each side of B, so
        // stopping at the first match would leave the second.
        const Project a = project("A");
        const ProjectEdits::Removal removal =
            ProjectEdits::removed(withProjects({a, project("B"), a}), a.id);
        QCOMPARE(names(removal.config), QStringList{"B"});
    }

    void replaceKeepsThePlaceAndNeverRevives()
    {
        Project a = project("A");
        const Project b = project("B");
        const AppConfig config = withProjects({a, b});
        // The configuration holds its own copy of the project, so this changes just the local one,
        // which keeps its id and can replace the stored A.
        a.name = "A2";
        QCOMPARE(names(ProjectEdits::replaced(config, a)), (QStringList{"A2", "B"}));
        // Its id isn't in the configuration, so replacing must change nothing. An editor that is
        // still open on a removed project therefore can't bring it back.
        const Project gone = project("Gone");
        QCOMPARE(ProjectEdits::replaced(config, gone), config);
    }

    // Ticking appends the drive unless it is already listed, and then its place stays the same.
    // Unticking takes out all its copies and leaves the order of the others alone.
    void membership_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<bool>("member");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("tick adds at the end") << QStringList{"B"} << true << QStringList{"B", "X"};
        QTest::newRow("tick twice keeps one")
            << QStringList{"X", "B"} << true << QStringList{"X", "B"};
        QTest::newRow("untick removes") << QStringList{"B", "X"} << false << QStringList{"B"};
        QTest::newRow("untick removes every copy")
            << QStringList{"X", "B", "X"} << false << QStringList{"B"};
        QTest::newRow("untick of a non-member") << QStringList{"B"} << false << QStringList{"B"};
    }
    void membership()
    {
        QFETCH(QStringList, before);
        QFETCH(bool, member);
        QFETCH(QStringList, after);
        Project p = project("P", before);
        // Changes the project passed in and returns nothing that the test uses, so the result is
        // read from p itself.
        ProjectEdits::setMember(p, "X", member);
        QCOMPARE(p.driveIDs, after);
    }
};

QTEST_APPLESS_MAIN(TestProjectEdits)
#include "tst_projectedits.moc"

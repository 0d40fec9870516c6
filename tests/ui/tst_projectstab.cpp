/*
 * Works the projects tab through its widgets and compares three places after a change: the
 * widgets, the config in the store and the JSON file on disk. The bed shows the settings window,
 * since its widgets are there to be found after that, and keeps pointers to the tab, its list and
 * its name field. Changes go both ways: clicks and typing must reach the store and the file, while
 * a config set on the store, an added share or an unplugged drive must show in the tab without a
 * new selection.
 */
#include "SettingsBed.h"
#include "ui/settings/MemberList.h"
#include "ui/settings/ProjectEditor.h"
#include "ui/settings/ProjectsTab.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace
{
const QString uuidA = "11111111-1111-1111-1111-111111111111";
const QString uuidB = "22222222-2222-2222-2222-222222222222";

struct ProjectsBed : SettingsBed {
    ProjectsBed()
    {
        // The window does not exist before show(), so the lookups below have to come after it.
        controller.show();
        tab = controller.window()->findChild<ProjectsTab*>();
        list = tab->findChild<QListWidget*>();
        name = tab->findChild<QLineEdit*>("name");
    }

    QStringList rows() const
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out.append(list->item(i)->text());
        return out;
    }
    // Reads from the store, not from the widgets, so a check on it proves that an edit was saved.
    // The index has to be in range.
    Project project(int i) const { return bed.store.config().projects.at(i); }
    QAbstractButton* button(const QString& text) const
    {
        // Buttons hidden within the tab are passed over, so a text that also occurs on a hidden
        // button does not match there. Gives null when nothing fits.
        for (QAbstractButton* b : tab->findChildren<QAbstractButton*>())
            if (b->text() == text && b->isVisibleTo(tab))
                return b;
        return nullptr;
    }
    QCheckBox* member(const QString& id) const
    {
        // Drives and shares sit in separate lists; the first list with a box for the id wins, so
        // callers need not know which kind they ask for. Gives null for an unknown id.
        for (MemberList* list : tab->findChildren<MemberList*>())
            if (QCheckBox* box = list->box(id))
                return box;
        return nullptr;
    }

    // Clicks a check box on its box, not in the middle of a row stretched across the form.
    static void click(QAbstractButton* button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }
    MemberList* members(const char* name) const { return tab->findChild<MemberList*>(name); }

    // These belong to the settings window and are looked up once, so they hold as long as that
    // window does.
    ProjectsTab* tab;
    QListWidget* list;
    QLineEdit* name;
};
} // namespace

// The projects tab: the list, add and remove, and the editor's controls, each saved at once.
class TestProjectsTab : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addToAnEmptyList()
    {
        ProjectsBed s;
        auto* placeholder = s.tab->findChild<QLabel*>("placeholder");
        QVERIFY(placeholder->isVisible());
        QCOMPARE(placeholder->text(), "Click + to create your first project.");
        QVERIFY(!s.tab->findChild<QToolButton*>("remove")->isEnabled());

        // One click has to do everything at once: add the project, select its row, swap the
        // placeholder for the editor and write the file.
        QTest::mouseClick(s.tab->findChild<QToolButton*>("add"), Qt::LeftButton);
        QCOMPARE(s.rows(), QStringList{"New Project"});
        QCOMPARE(s.tab->selection(), s.project(0).id);
        QCOMPARE(s.list->currentRow(), 0);
        QVERIFY(!placeholder->isVisible());
        QVERIFY(s.name->isVisible());
        QCOMPARE(s.name->text(), "New Project");
        QCOMPARE(s.file().value("projects").toArray().size(), 1);
        QVERIFY(s.tab->findChild<QToolButton*>("remove")->isEnabled());
    }

    void typingANameSavesItAndKeepsTheCursor()
    {
        ProjectsBed s;
        s.tab->addProject();
        // focusWidget() reports a widget only while its window is active, so the focus checks
        // below need the window activated first.
        QApplication::setActiveWindow(s.controller.window());
        s.name->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(s.controller.window()));
        // Position 3 is right after "New". Typing the four characters " Big" there gives "New Big
        // Project" with the cursor at 7. If saving filled the field again with setText(), the
        // cursor would jump to the end, at 15.
        s.name->setCursorPosition(3);
        QTest::keyClicks(s.name, " Big");
        QCOMPARE(s.project(0).name, "New Big Project");
        QCOMPARE(s.file().value("projects").toArray().at(0).toObject().value("name").toString(),
                 "New Big Project");
        QCOMPARE(s.name->text(), "New Big Project");
        QCOMPARE(s.name->cursorPosition(), 7);
        QCOMPARE(QApplication::focusWidget(), s.name);
        QCOMPARE(s.rows(), QStringList{"New Big Project"});

        // An emptied name is saved as an empty string; "Untitled" is the list's own text for it
        // and must not get into the config.
        s.name->selectAll();
        QTest::keyClick(s.name, Qt::Key_Backspace);
        QCOMPARE(s.project(0).name, "");
        QCOMPARE(s.rows(), QStringList{"Untitled"});
        QCOMPARE(QApplication::focusWidget(), s.name);
    }

    void removeSelectsTheFirstRemaining()
    {
        ProjectsBed s;
        s.tab->addProject();
        s.tab->addProject();
        s.tab->addProject();
        // Taken before the removal, since the indexes shift afterwards. With rows 0, 1 and 2 and
        // row 1 removed, the selection goes to row 0 and not to the neighbour that moves up.
        const QUuid first = s.project(0).id;
        s.list->setCurrentRow(1);
        QCOMPARE(s.tab->selection(), s.project(1).id);
        QTest::mouseClick(s.tab->findChild<QToolButton*>("remove"), Qt::LeftButton);
        QCOMPARE(s.bed.store.config().projects.size(), 2);
        QCOMPARE(s.tab->selection(), first);
        QCOMPARE(s.list->currentRow(), 0);
        // Two projects are left, so two calls empty the list; the second relies on the first
        // having selected the one that remained.
        s.tab->deleteSelected();
        s.tab->deleteSelected();
        QVERIFY(s.bed.store.config().projects.isEmpty());
        QVERIFY(!s.tab->selection());
        QCOMPARE(s.tab->findChild<QLabel*>("placeholder")->text(),
                 "Click + to create your first project.");
    }

    void memberDrives()
    {
        ProjectsBed s;
        // The last argument says whether the drive is mounted: Alpha shows as "mounted" further
        // down, Bravo as "connected".
        s.bed.add("sdc1", "Bravo", uuidB, "sdc", false);
        const QString a = s.bed.add("sdb1", "Alpha", uuidA, "sdb", true).id;
        const QString b = uuidB.toUpper();
        s.tab->addProject();
        QCheckBox* boxA = s.member(a);
        QVERIFY(boxA);
        QCOMPARE(boxA->text(), "Alpha");
        QVERIFY(!boxA->isChecked());

        ProjectsBed::click(boxA);
        QCOMPARE(s.project(0).driveIDs, QStringList{a});
        ProjectsBed::click(s.member(b));
        // The ids are stored in the order in which the boxes were ticked.
        QCOMPARE(s.project(0).driveIDs, (QStringList{a, b}));
        QVERIFY(s.member(a)->isChecked());

        // Listed twice by hand: one untick removes both.
        AppConfig config = s.bed.store.config();
        config.projects[0].driveIDs = {a, b, a};
        s.bed.store.setConfig(config);
        // The box is still ticked after the config was replaced, so this click is an untick: {a,
        // b, a} becomes {b}, and the array in the file has one entry.
        ProjectsBed::click(s.member(a));
        QCOMPARE(s.project(0).driveIDs, QStringList{b});
        QCOMPARE(s.file()
                     .value("projects")
                     .toArray()
                     .at(0)
                     .toObject()
                     .value("driveIDs")
                     .toArray()
                     .size(),
                 1);

        // The status texts follow the drives.
        QStringList statuses;
        for (QLabel* label : s.members("drives")->findChildren<QLabel*>())
            statuses.append(label->text());
        QVERIFY(statuses.contains("mounted · 1.0 GB"));
        QVERIFY(statuses.contains("connected · 1.0 GB"));
        s.bed.unplug("sdc");
        statuses.clear();
        // Labels that are hidden in the tab are left out here, so an old one cannot satisfy the
        // check. The size is still shown for a drive that is gone.
        for (QLabel* label : s.members("drives")->findChildren<QLabel*>())
            if (label->isVisibleTo(s.tab))
                statuses.append(label->text());
        QVERIFY(statuses.contains("not connected · 1.0 GB"));
    }

    void openAfterMountChooseAndClear()
    {
        ProjectsBed s;
        s.tab->addProject();
        QStringList answers{"/usr/share/applications/resolve.desktop"};
        // Takes the place of the file dialog. The first call hands out the one path; the list is
        // then empty, so the second call returns nothing, as a cancelled dialog would. The list is
        // captured by reference and has to live as long as the buttons are clicked.
        s.tab->editor()->setChooser([&](QWidget*) -> std::optional<QString> {
            if (answers.isEmpty())
                return std::nullopt;
            return answers.takeFirst();
        });
        auto* target = s.tab->findChild<QLabel*>("openTarget");
        QCOMPARE(target->text(), "Nothing");
        QVERIFY(!s.button("Clear")->isEnabled());
        QTest::mouseClick(s.button("Choose…"), Qt::LeftButton);
        QCOMPARE(s.project(0).openAfterMount, "/usr/share/applications/resolve.desktop");
        // The label shows the file name alone, while the config keeps the whole path.
        QCOMPARE(target->text(), "resolve.desktop");
        // Cancelling changes nothing.
        QTest::mouseClick(s.button("Choose…"), Qt::LeftButton);
        QCOMPARE(s.project(0).openAfterMount, "/usr/share/applications/resolve.desktop");

        QTest::mouseClick(s.button("Clear"), Qt::LeftButton);
        // Cleared means no value at all: the key is missing from the file, not written as an empty
        // string.
        QVERIFY(!s.project(0).openAfterMount);
        QVERIFY(!s.file().value("projects").toArray().at(0).toObject().contains("openAfterMount"));
        QCOMPARE(target->text(), "Nothing");
        QVERIFY(!s.button("Clear")->isEnabled());
    }

    void avidToggle()
    {
        ProjectsBed s;
        s.tab->addProject();
        QAbstractButton* avid = s.button("Activate Avid media while this project is on");
        ProjectsBed::click(avid);
        QVERIFY(s.project(0).avidWhileOn);
        QVERIFY(
            s.file().value("projects").toArray().at(0).toObject().value("avidWhileOn").toBool());
    }

    void sharesAndTheirStatus()
    {
        ProjectsBed s;
        s.tab->addProject();
        // The list's parent holds the whole shares section, which stays hidden until there is a
        // share.
        auto* sharesBox = s.members("shares")->parentWidget();
        QVERIFY(!sharesBox->isVisibleTo(s.tab));
        // The share is added while the project is already open in the editor, so the section has
        // to appear without a new selection.
        const Drive share = s.bed.addShare("Archive", false);
        QVERIFY(sharesBox->isVisibleTo(s.tab));
        QCOMPARE(s.member(share.id)->text(), "Archive");
        // A share has its address beside it, where a drive has its status.
        QVERIFY(s.members("shares")->findChildren<QLabel*>().first()->text() ==
                "smb://nas/archive");
        // Shares are stored in driveIDs together with the drives; there is no list of their own.
        ProjectsBed::click(s.member(share.id));
        QCOMPARE(s.project(0).driveIDs, QStringList{share.id});
    }
};

QTEST_MAIN(TestProjectsTab)
#include "tst_projectstab.moc"

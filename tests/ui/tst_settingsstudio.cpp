/*
 * Opens the settings window over a studio config folder and checks that what the folder locks
 * cannot be changed, while what it only supplies leaves room for the user's own entries. init()
 * writes studioFile() into a temporary folder and builds a SettingsBed on it before each test, and
 * cleanup() takes both down. The tests get a page through tab(), which shows the window first, and
 * find its widgets by object name or by text. Where saving matters they look at the user's own
 * file too, which must not take over the studio's settings.
 */
#include "SettingsBed.h"
#include "ui/settings/DrivesTab.h"
#include "ui/settings/HotKeyRecorder.h"
#include "ui/settings/HotKeysTab.h"
#include "ui/settings/NetworkTab.h"
#include "ui/settings/ProjectsTab.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <memory>

namespace
{

const QString studioShare = QStringLiteral("5A000000-0000-4000-8000-000000000001");
const QString studioProject = QStringLiteral("9A000000-0000-4000-8000-000000000001");
// Used in the file's lock path, in its project and in the name of the drive's row, so these have
// to agree.
const QString lockedDrive = QStringLiteral("11111111-1111-1111-1111-111111111111");

// What a post house's administrator would push: the plug-in default and the projects locked,
// the shortcut to mount everything locked, one share offered, one drive held back for good.
QJsonObject studioFile()
{
    // An entry of "locked" is either a setting's name, which locks all of it, or a path:
    // "knownDrives", the drive's id and "policy" joined by dots lock one field of one drive.
    // "shares" is not in the list, so the studio's share is offered while the user can still add
    // others.
    return {
        {"defaultPolicy", "dontAutoMount"},
        {"mountAllHotKey", QJsonObject{{"keyCode", 46}, {"modifiers", 0x300}, {"display", "⇧⌘M"}}},
        {"locked", QJsonArray{"defaultPolicy", "projects", "mountAllHotKey",
                              "knownDrives." + lockedDrive + ".policy"}},
        {"shares", QJsonArray{QJsonObject{
                       {"id", studioShare}, {"name", "Studio NAS"}, {"url", "smb://nas/media"}}}},
        {"projects",
         QJsonArray{QJsonObject{
             {"id", studioProject}, {"name", "Dailies"}, {"driveIDs", QJsonArray{lockedDrive}}}}},
        {"knownDrives", QJsonArray{QJsonObject{{"id", lockedDrive},
                                               {"name", "Rushes A"},
                                               {"size", 1000},
                                               {"lastSeen", "2026-01-01T12:00:00Z"},
                                               {"policy", "ask"}}}}};
}

// Searches the whole tree below parent and ends the program if nothing is found, so the result is
// never null. Names such as "policy" belong to a drive's row, so pass the row and not the page for
// those.
template <typename T> T* child(QWidget* parent, const QString& name)
{
    T* found = parent->findChild<T*>(name);
    if (!found)
        qFatal("no %s", qPrintable(name));
    return found;
}

// Finds the button by its label, which must match to the letter. qFatal does not return, so the
// function needs no value at its end.
QRadioButton* radio(QWidget* parent, const QString& text)
{
    for (QRadioButton* button : parent->findChildren<QRadioButton*>())
        if (button->text() == text)
            return button;
    qFatal("no radio button %s", qPrintable(text));
}

// The first row with exactly this text, or -1. Rows that come from the studio end in " (Studio)",
// and the caller has to include that.
int rowOf(QListWidget* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text)
            return i;
    return -1;
}

} // namespace

// The settings window over a studio file: locked settings shown and still, the studio's
// entries listed and marked.
class TestSettingsStudio : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_etc;
    // Declared after the folder it reads, so it is also destroyed before it; cleanup() keeps the
    // same order.
    std::unique_ptr<SettingsBed> m_s;

    // The controller has no window before its first show(), so it is shown here before it is
    // handed out. Later calls get the same window again.
    SettingsWindow* window()
    {
        m_s->controller.show();
        return m_s->controller.window();
    }
    // Brings the page to the front before returning it, since the widgets of a page behind another
    // one are not visible. The order is 0 Projects, 1 Drives, 2 Network, 3 General, 4 Hotkeys.
    QWidget* tab(int index)
    {
        window()->tabs()->setCurrentIndex(index);
        return window()->tabs()->widget(index);
    }

private Q_SLOTS:
    void init()
    {
        m_etc = std::make_unique<QTemporaryDir>();
        const QString folder = m_etc->filePath(QStringLiteral("Berthline"));
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/config.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(studioFile()).toJson());
        // Writes the buffered text out before the bed is given the folder; otherwise the bed could
        // find an empty or cut-off file.
        file.close();
        m_s = std::make_unique<SettingsBed>(QStringList{folder});
    }

    void cleanup()
    {
        m_s.reset();
        m_etc.reset();
    }

    void generalTabShowsTheLockedPolicy()
    {
        QWidget* general = tab(3);
        // The choice in force is disabled along with the other two, so the tooltip explains the
        // lock wherever the pointer rests.
        for (const QString text : {"Mount normally", "Don't auto-mount", "Ask"}) {
            QRadioButton* button = radio(general, text);
            QVERIFY2(!button->isEnabled(), qPrintable(text));
            QCOMPARE(button->toolTip(), QStringLiteral("Set by your administrator"));
        }
        QVERIFY(radio(general, "Don't auto-mount")->isChecked());
        // What is not locked stays the user's.
        QVERIFY(radio(general, "Grouped by project")->isEnabled());
        QCOMPARE(radio(general, "Grouped by project")->toolTip(), QString());
        // A disabled button ignores the click. The studio's value stays in force, and no config
        // file of the user's is created by the attempt.
        QTest::mouseClick(radio(general, "Ask"), Qt::LeftButton);
        QCOMPARE(m_s->bed.store.config().defaultPolicy, MountPolicy::dontAutoMount);
        QVERIFY(!QFile::exists(m_s->bed.store.filePath()));
    }

    void networkTabListsTheStudioShare()
    {
        QWidget* network = tab(2);
        auto* list = child<QListWidget>(network, "sharesList");
        // The file says just "Studio NAS"; the mark is added for the list.
        const int row = rowOf(list, "Studio NAS (Studio)");
        QVERIFY(row >= 0);
        list->item(row)->setSelected(true);
        auto* remove = child<QToolButton>(network, "removeShare");
        QVERIFY(!remove->isEnabled());
        QVERIFY(remove->toolTip().contains("cannot be removed here"));
        // Asks whether the note would be seen if the page were, so the answer does not depend on
        // the window being on the screen.
        QVERIFY(child<QLabel>(network, "studioNote")->isVisibleTo(network));
        // Not locked: the user may give it a user name of their own, which stays on this desk.
        auto* user = child<QLineEdit>(network, "user");
        QVERIFY(!user->isReadOnly());
        QTest::keyClicks(user, "editor");
        QCOMPARE(m_s->file()["shares"].toArray().size(), 1);
        QCOMPARE(m_s->file()["shares"][0]["user"].toString(), QStringLiteral("editor"));
        // Saving the user's change to one share must not copy the studio's other settings into the
        // user's file.
        QVERIFY(!m_s->file().contains("defaultPolicy"));

        // A share of the user's own is the user's to remove.
        QTest::mouseClick(child<QToolButton>(network, "addShare"), Qt::LeftButton);
        // Adding selects the new share, so the same button and note now speak for a share the user
        // owns.
        QVERIFY(remove->isEnabled());
        QVERIFY(!child<QLabel>(network, "studioNote")->isVisibleTo(network));
    }

    void projectsTabKeepsTheLockedProjects()
    {
        QWidget* projects = tab(0);
        auto* list = projects->findChild<QListWidget*>();
        QVERIFY(list);
        const int row = rowOf(list, "Dailies (Studio)");
        QVERIFY(row >= 0);
        list->setCurrentRow(row);
        auto* add = child<QToolButton>(projects, "add");
        auto* remove = child<QToolButton>(projects, "remove");
        // The lock covers the whole list of projects, so adding one beside the studio's is refused
        // as well as removing one.
        QVERIFY(!add->isEnabled());
        QVERIFY(!remove->isEnabled());
        QCOMPARE(add->toolTip(), QStringLiteral("Set by your administrator"));
        QList<QLineEdit*> fields = projects->findChildren<QLineEdit*>();
        // Without this the loop would pass with no fields found, having checked nothing.
        QVERIFY(!fields.isEmpty());
        for (QLineEdit* field : fields)
            QVERIFY(!field->isEnabled());
    }

    void drivesTabKeepsTheLockedDrivePolicy()
    {
        QWidget* drives = tab(1);
        // The row's name carries the drive's id, which keeps the searches for "policy", "avid" and
        // "forget" inside this one drive.
        QWidget* row = drives->findChild<QWidget*>("driveRow:" + lockedDrive);
        QVERIFY(row);
        auto* policy = child<QComboBox>(row, "policy");
        QVERIFY(!policy->isEnabled());
        QCOMPARE(policy->toolTip(), QStringLiteral("Set by your administrator"));
        // The drive's own policy is shown, not the studio's default of "dontAutoMount".
        QCOMPARE(policy->currentText(), QStringLiteral("Ask"));
        // The lock path names only the policy, so the drive's other picker stays open to the user.
        QVERIFY(child<QComboBox>(row, "avid")->isEnabled());
        // Named by the studio: forgetting it would not last.
        QVERIFY(!child<QPushButton>(row, "forget")->isEnabled());
    }

    void hotKeysTabKeepsTheLockedShortcut()
    {
        tab(4);
        auto* hotKeys = window()->findChild<HotKeysTab*>();
        QVERIFY(hotKeys);
        HotKeyRecorder* locked = hotKeys->recorder("Mount All");
        HotKeyRecorder* free = hotKeys->recorder("Unmount All");
        QVERIFY(locked && free);
        QList<QAbstractButton*> lockedButtons = locked->findChildren<QAbstractButton*>();
        // One and the same button has to meet all three conditions. Its text is "Shift+Super+M"
        // and not the "⇧⌘M" stored as the display in the file.
        QVERIFY(std::any_of(lockedButtons.cbegin(), lockedButtons.cend(), [](QAbstractButton* b) {
            return b->text() == "Shift+Super+M" && !b->isEnabled() &&
                   b->toolTip() == "Set by your administrator";
        }));
        QList<QAbstractButton*> freeButtons = free->findChildren<QAbstractButton*>();
        // "Unmount All" is not among the locked settings, so none of its buttons may be disabled.
        QVERIFY(std::all_of(freeButtons.cbegin(), freeButtons.cend(),
                            [](QAbstractButton* b) { return b->isEnabled(); }));
    }

    // Pictures for a person to look at, when BERTHLINE_SHOTS names a folder (run on Xvfb).
    void screenshots()
    {
        const QString shots = qEnvironmentVariable("BERTHLINE_SHOTS");
        if (shots.isEmpty())
            QSKIP("BERTHLINE_SHOTS is not set");
        // A failed QVERIFY leaves only the lambda, so a picture that cannot be saved is counted as
        // a failure and the rest are still taken.
        const auto take = [&](const QString& name) {
            QVERIFY(screenPicture(shots + "/" + name + ".png"));
        };
        // A share of the user's own, so the picture has a row without the studio's mark to compare
        // with.
        m_s->bed.addShare("Archive", false);
        QWidget* general = tab(3);
        QTest::mouseMove(radio(general, "Ask"));
        QTest::qWait(200);
        // Opens the tooltip directly, so that it is in the picture without depending on the hover
        // delay.
        QToolTip::showText(radio(general, "Ask")->mapToGlobal(QPoint(10, 10)),
                           radio(general, "Ask")->toolTip(), radio(general, "Ask"));
        take("studio-general-locked");
        QWidget* network = tab(2);
        auto* list = child<QListWidget>(network, "sharesList");
        list->item(rowOf(list, "Studio NAS (Studio)"))->setSelected(true);
        take("studio-network-share");
        QWidget* projects = tab(0);
        projects->findChild<QListWidget*>()->setCurrentRow(0);
        take("studio-projects-locked");
        tab(1);
        take("studio-drives-locked");
    }
};

QTEST_MAIN(TestSettingsStudio)
#include "tst_settingsstudio.moc"

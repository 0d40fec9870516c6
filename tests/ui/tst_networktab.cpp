/*
 * Works a real NetworkTab by finding its controls by object name, sending them keys and clicks,
 * and reading the result back from the widgets and from the config store of an ActionsBed. Each
 * test makes its own bed first and then the tab, so the tab is destroyed before the parts it was
 * given. The network is scripted: a probe waits in bed.probes until the test takes it and calls
 * done, and an unmount waits for answerShare(). That lets the tests look at the state in between,
 * when a button is disabled or the progress bar is shown.
 */
#include "ActionsBed.h"
#include "settings/ShareTexts.h"
#include "ui/settings/NetworkTab.h"

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace
{

// Finds a control by type and object name. qFatal ends the whole test program, so a renamed
// control stops the run with its name, and callers may use the result without a null check.
template <typename T> T* child(NetworkTab& tab, const char* name)
{
    T* found = tab.findChild<T*>(name);
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// The row texts from top to bottom, so that one comparison checks the number, the order and the
// wording of the rows.
QStringList rowTexts(NetworkTab& tab)
{
    QStringList texts;
    auto* list = child<QListWidget>(tab, "sharesList");
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

// Selects through the list item, so the tab learns of it from the list's own selection signals.
// The row must exist, as item() gives null outside the list.
void selectRow(NetworkTab& tab, int row)
{
    child<QListWidget>(tab, "sharesList")->item(row)->setSelected(true);
}

// Replaces the field's text as the user does: select everything, then type.
void retype(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    // Deletes the selection on its own, because an empty text sends no keys at all and the old
    // value would stay. Real keys also make the field emit textEdited, which setText() does not.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// isVisible() would also need the parents to be on display. isHidden() answers for the widget
// alone, so the check holds whichever page is in front.
bool shown(QWidget* widget)
{
    return !widget->isHidden();
}

} // namespace

// The Network tab driven through its controls, on the engine with scripted shares.
class TestNetworkTab : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addEditAndRemove()
    {
        ActionsBed bed;
        NetworkTab tab(bed.engine.state, bed.store, bed.network, bed.engine.commands);
        tab.show();
        // This wording is for an empty list. With shares but no selection the placeholder reads
        // differently, see showingSelectsTheFirstShare().
        QCOMPARE(child<QLabel>(tab, "placeholder")->text(), "Click + to add a NAS share.");
        QVERIFY(!child<QToolButton>(tab, "removeShare")->isEnabled());

        QTest::mouseClick(child<QToolButton>(tab, "addShare"), Qt::LeftButton);
        QCOMPARE(bed.store.config().shares.size(), 1);
        QCOMPARE(rowTexts(tab), QStringList{"New Share"});
        QCOMPARE(tab.selection(), bed.store.config().shares.first().id);
        QVERIFY(child<QToolButton>(tab, "removeShare")->isEnabled());
        QCOMPARE(child<QLineEdit>(tab, "name")->text(), "New Share");
        QCOMPARE(child<QLineEdit>(tab, "address")->text(), "smb://");
        QVERIFY(!child<QPushButton>(tab, "testConnection")->isEnabled());
        QVERIFY(!child<QPushButton>(tab, "mount")->isEnabled());
        QCOMPARE(child<QLabel>(tab, "addressProblem")->text(),
                 "The address needs a server, as in smb://192.168.1.10/ShareName.");

        retype(child<QLineEdit>(tab, "address"), "192.168.1.10/Media");
        QCOMPARE(bed.store.config().shares.first().url, "192.168.1.10/Media");
        QVERIFY(!shown(child<QLabel>(tab, "addressProblem")));
        QVERIFY(child<QPushButton>(tab, "testConnection")->isEnabled());

        // The empty name is stored as it is; "Untitled" exists only in the row's text.
        retype(child<QLineEdit>(tab, "name"), "");
        QCOMPARE(bed.store.config().shares.first().name, "");
        QCOMPARE(rowTexts(tab), QStringList{"Untitled"});
        retype(child<QLineEdit>(tab, "name"), "Studio NAS");
        QCOMPARE(rowTexts(tab), QStringList{"Studio NAS"});

        retype(child<QLineEdit>(tab, "user"), "editor");
        QCOMPARE(bed.store.config().shares.first().user, "editor");
        // A cleared user name is stored as no value, not as an empty string. A single space is not
        // trimmed away and counts as a name.
        retype(child<QLineEdit>(tab, "user"), "");
        QCOMPARE(bed.store.config().shares.first().user, std::nullopt);
        retype(child<QLineEdit>(tab, "user"), " ");
        QCOMPARE(bed.store.config().shares.first().user, " ");

        // The Mount picker stores the choice, and the line under it follows.
        auto* way = child<QComboBox>(tab, "mountWay");
        QCOMPARE(way->count(), 2);
        // Until the user picks something the choice is unset, which is a third state beside the
        // two entries.
        QCOMPARE(bed.store.config().shares.first().mountWay, std::nullopt);
        // Entry 1 comes first, then 0, so that going back to the first entry is seen to store fast
        // and not the unset value the share began with.
        for (int index : {1, 0}) {
            way->setCurrentIndex(index);
            // Qt sends activated only when a user picks an entry, not on setCurrentIndex(), so the
            // test has to emit it.
            Q_EMIT way->activated(index);
            const NetworkShare share = bed.store.config().shares.first();
            QCOMPARE(share.mountWay, index == 0 ? ShareMountWay::fast : ShareMountWay::desktop);
            // The expected note is built at run time from the stored share and
            // KernelMountChoice::installed(), so the check does not depend on what that returns on
            // this machine.
            QCOMPARE(child<QLabel>(tab, "mountWayNote")->text(),
                     ShareTexts::mountWayNote(share, KernelMountChoice::installed()));
        }

        // Removing takes the share out of every project.
        const QString driveID = bed.store.config().shares.first().driveID();
        AppConfig config = bed.store.config();
        // One project holds the share beside another drive, the other holds nothing else. The
        // first must keep "AAAA", and the second must stay in the list with no drives.
        Project film;
        film.driveIDs = {driveID, "AAAA"};
        Project promo;
        promo.driveIDs = {driveID};
        config.projects = {film, promo};
        bed.store.setConfig(config);
        QTest::mouseClick(child<QToolButton>(tab, "removeShare"), Qt::LeftButton);
        QVERIFY(bed.store.config().shares.isEmpty());
        QCOMPARE(bed.store.config().projects[0].driveIDs, QStringList{"AAAA"});
        QVERIFY(bed.store.config().projects[1].driveIDs.isEmpty());
        QCOMPARE(tab.selection(), std::nullopt);
        QVERIFY(!child<QToolButton>(tab, "removeShare")->isEnabled());
        QCOMPARE(child<QStackedWidget>(tab, "detail")->currentIndex(), 0);
    }

    void showingSelectsTheFirstShare()
    {
        ActionsBed bed;
        bed.addShare("Media", false);
        bed.addShare("Audio", false);
        NetworkTab tab(bed.engine.state, bed.store, bed.network, bed.engine.commands);
        // Building the tab selects nothing, even with shares in the store. The selection is made
        // when the tab is shown.
        QCOMPARE(tab.selection(), std::nullopt);
        QCOMPARE(child<QLabel>(tab, "placeholder")->text(), "Select a share.");
        tab.show();
        QCOMPARE(tab.selection(), bed.store.config().shares.first().id);
        QCOMPARE(rowTexts(tab), (QStringList{"Media", "Audio"}));
        QCOMPARE(child<QLineEdit>(tab, "name")->text(), "Media");
    }

    void testConnectionAnswersLaterAndTheResultStays()
    {
        ActionsBed bed;
        bed.addShare("Media", false);
        bed.addShare("Audio", false);
        AppConfig config = bed.store.config();
        // The probe must get the host in lower case and port 548, the standard port of AFP, worked
        // out from the scheme. The message further down still spells the server "NAS.local", as in
        // the address.
        config.shares[0].url = "afp://NAS.local/Media";
        bed.store.setConfig(config);
        NetworkTab tab(bed.engine.state, bed.store, bed.network, bed.engine.commands);
        tab.show();
        auto* test = child<QPushButton>(tab, "testConnection");
        QTest::mouseClick(test, Qt::LeftButton);

        // The click returns at once; the probe is running.
        QCOMPARE(bed.probes.size(), 1);
        QCOMPARE(bed.probes.first().host, "nas.local");
        QCOMPARE(int(bed.probes.first().port), 548);
        QVERIFY(shown(child<QProgressBar>(tab, "testing")));
        // Disabled while the probe runs, so a second click cannot start another one beside it.
        QVERIFY(!test->isEnabled());
        QVERIFY(!shown(child<QLabel>(tab, "testResult")));

        // The result line belongs to the tab: it stays when another share is selected.
        selectRow(tab, 1);
        QCOMPARE(child<QLineEdit>(tab, "name")->text(), "Audio");
        // The answer comes while Audio is selected although the question was about Media, so the
        // message has to name the server that was asked, not the one now in the fields.
        bed.probes.takeFirst().done(false);
        QVERIFY(!shown(child<QProgressBar>(tab, "testing")));
        QVERIFY(test->isEnabled());
        QCOMPARE(child<QLabel>(tab, "testResult")->text(),
                 "\u2717 NAS.local didn't answer on port 548. Check the address, and that the NAS "
                 "is on.");
        selectRow(tab, 0);
        QVERIFY(shown(child<QLabel>(tab, "testResult")));
    }

    void mountAndUnmount()
    {
        ActionsBed bed;
        // The share starts out mounted, so the button first offers Unmount and the test can go
        // through both directions.
        bed.addShare("Media", true);
        NetworkTab tab(bed.engine.state, bed.store, bed.network, bed.engine.commands);
        tab.show();
        auto* mount = child<QPushButton>(tab, "mount");
        QCOMPARE(mount->text(), "Unmount");
        QVERIFY(mount->isEnabled());
        QCOMPARE(child<QLabel>(tab, "mountedAt")->text(),
                 "Mounted at /run/user/1000/gvfs/smb-share:server=nas,share=media");

        QTest::mouseClick(mount, Qt::LeftButton);
        // The service has the request but has not answered. The button must stay disabled through
        // settle() and come back, with its new text, only after answerShare().
        QCOMPARE(bed.shareService->unmounts.size(), 1);
        bed.settle();
        QVERIFY(!mount->isEnabled()); // until the unmount is done
        bed.answerShare();
        QVERIFY(mount->isEnabled());
        QCOMPARE(mount->text(), "Mount");
        QVERIFY(!shown(child<QLabel>(tab, "mountedAt")));

        QTest::mouseClick(mount, Qt::LeftButton);
        QCOMPARE(bed.probes.size(), 1); // a mount asks whether the server is there first
        QCOMPARE(bed.probes.first().host, "nas");
        bed.settle();
        QVERIFY(!mount->isEnabled());
        // The server is not there, so the mount ends here. The button has to be enabled again
        // after a failure too, or the user could not try once more.
        bed.probes.takeFirst().done(false);
        bed.settle();
        QVERIFY(mount->isEnabled());
        QCOMPARE(bed.alerts.shown.size(), 1); // the batch reports the failure
    }

    // The look, when a folder for screenshots is given.
    void screenshot()
    {
        const QString shots = qEnvironmentVariable("BERTHLINE_SHOTS");
        // An ordinary run skips this. With a folder given it saves two pictures, one while the
        // probe is waiting and one after it succeeded.
        if (shots.isEmpty())
            QSKIP("BERTHLINE_SHOTS names no folder");
        ActionsBed bed;
        bed.addShare("Studio NAS", true);
        bed.addShare("Archive", false);
        bed.addShare("", false);
        AppConfig config = bed.store.config();
        // Only the first share gets a full address and a user name, as it is the one selected on
        // showing and so the one whose details are in the picture.
        config.shares[0].url = "smb://192.168.1.10/Media";
        config.shares[0].user = "editor";
        bed.store.setConfig(config);
        // As on a desktop with the GNOME icons (a bare X server names no icon theme).
        QIcon::setThemeName("Adwaita");
        NetworkTab tab(bed.engine.state, bed.store, bed.network, bed.engine.commands);
        tab.resize(720, 500);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QTest::mouseClick(child<QPushButton>(tab, "testConnection"), Qt::LeftButton);
        // Runs the event loop so that the widgets repaint before the grab. The probe cannot finish
        // meanwhile, since the test answers it.
        QTest::qWait(200);
        QVERIFY(tab.grab().save(shots + "/network-testing.png"));
        bed.probes.takeFirst().done(true);
        QTest::qWait(200);
        QVERIFY(tab.grab().save(shots + "/network.png"));
    }
};

// Makes the QApplication that widgets need and runs the private slots as tests. The moc file is
// included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestNetworkTab)
#include "tst_networktab.moc"

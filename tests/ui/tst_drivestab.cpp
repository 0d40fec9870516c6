/*
 * Builds the drives tab on an engine fed with scripted disks, works its controls as a user would
 * and compares what the rows show with what the store, and in places the disk, then holds. Each
 * test makes its own Fixture first and a DrivesTab on top of it, so the tab goes away before the
 * engine it refers to. A change runs from a control to the store or the media code and comes back
 * as redrawn rows, so the helpers look rows and their controls up by drive ID at every call. The
 * last test saves a picture instead and is skipped unless a folder is given.
 */
#include "ActionsBed.h"
#include "ui/ElidedLabel.h"
#include "ui/settings/DrivesTab.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace
{

// The IDs sort in the opposite order to the names of their drives (Archive, Disk 9, Disk 10), so a
// list sorted by ID would fail the order checks.
const QString uuidA = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001");
const QString uuidB = QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002");
const QString uuidC = QStringLiteral("CCCCCCCC-0000-0000-0000-000000000003");

// Three drives: "Disk 10" mounted at a real folder holding active media, "Disk 9" connected and
// not mounted, "Archive" gone and listed by a project.
struct Fixture {
    // Before the engine, so that the engine (which waits for its background work) goes first.
    QTemporaryDir volume;
    // Owns the store, the fake disk service, the scheduler, the media code and the alerts that the
    // tests reach through it; the tabs are given references into it and must not outlive it.
    ActionsBed bed;

    Fixture()
    {
        // Made before the disk is announced, so the engine finds the folder when it first sees the
        // volume.
        QDir(volume.path()).mkdir("Avid MediaFiles");
        bed.service.add("sdb", FakeDiskService::volume("sdb", {}, {}));
        FakeDiskService::Disk disk = FakeDiskService::volume("sdb1", "Disk 10", uuidA, "sdb");
        // The path is what makes this volume count as mounted, and it has to be set before the
        // disk is handed to the service. It points at a real folder so that renames and marker
        // files can be checked on disk.
        disk.description->volumePath = QUrl::fromLocalFile(volume.path());
        bed.service.add("sdb1", disk);
        bed.settle();
        bed.add("sdc1", "Disk 9", uuidB, "sdc", false);
        // Taken after both connected drives were added, because setConfig() below replaces the
        // whole configuration and an earlier copy would lack their entries. With those two already
        // listed, Archive lands at index 2, which later tests rely on.
        AppConfig config = bed.store.config();
        config.knownDrives.append(
            {uuidC, "Archive", 4'000'000'000'000, bed.scheduler.now().addDays(-2), {}, {}, {}});
        Project film;
        film.name = QStringLiteral("Film");
        // Lists Archive and Disk 9 but not Disk 10, so two subtitles end in the project's name and
        // one does not.
        film.driveIDs = {uuidC, uuidB};
        config.projects.append(film);
        bed.store.setConfig(config);
    }

    // Reads the store at every call, so a test sees what the control it just used has written. An
    // unknown ID ends the whole run through qFatal(), which is why nothing is returned after the
    // loop.
    const KnownDrive& known(const QString& id) const
    {
        for (const KnownDrive& drive : bed.store.config().knownDrives)
            if (drive.id == id)
                return drive;
        qFatal("no known drive %s", qPrintable(id));
    }
};

// The row drawn for the drive now (rows replaced are deleted later, so not by object name alone).
QWidget* row(DrivesTab& tab, const QString& id)
{
    auto* list = tab.findChild<QListWidget*>("drivesList");
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toString() == id) {
            QWidget* widget = list->itemWidget(list->item(i));
            // An item whose widget is missing or carries another drive's name counts as no row, so
            // a half-replaced list gives null instead of stale controls.
            return widget && widget->objectName() == "driveRow:" + id ? widget : nullptr;
        }
    return nullptr;
}

// The drives listed, top to bottom.
QStringList rowIDs(DrivesTab& tab)
{
    // Reads the IDs from the items and not from the row widgets, so the order is known even where
    // a widget is missing.
    QStringList ids;
    auto* list = tab.findChild<QListWidget*>("drivesList");
    for (int i = 0; i < list->count(); ++i)
        ids.append(list->item(i)->data(Qt::UserRole).toString());
    return ids;
}

// Finds a control inside one drive's row; null when the drive has no row or the row has no such
// child. Call it again after a change instead of keeping the pointer, since the row may have been
// replaced.
template <typename T> T* in(DrivesTab& tab, const QString& id, const char* name)
{
    QWidget* r = row(tab, id);
    return r ? r->findChild<T*>(name) : nullptr;
}

// Chooses the item as the user does from the open popup.
void choose(QComboBox* combo, const QString& text)
{
    // findText() gives -1 for a missing text. The check then marks the test as failed but leaves
    // just this helper, so the calling test runs on.
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    combo->setCurrentIndex(index);
    // setCurrentIndex() does not send activated(), which Qt keeps for choices made by the user, so
    // it is sent by hand, after the index has changed.
    Q_EMIT combo->activated(index);
}

// Makes the selection exactly the given drives: the old one is cleared first, then the matching
// items are added one by one. IDs that are not in the list are passed over.
void select(DrivesTab& tab, const QStringList& ids)
{
    auto* list = tab.findChild<QListWidget*>("drivesList");
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i)
        if (ids.contains(list->item(i)->data(Qt::UserRole).toString()))
            list->item(i)->setSelected(true);
}

// For the controls outside the rows. findChild() takes the first match in the whole tab, so names
// that repeat in every row, such as "policy", need in() instead.
template <typename T> T* child(DrivesTab& tab, const char* name)
{
    return tab.findChild<T*>(name);
}

} // namespace

// The Drives tab driven through its controls, on the engine with scripted disks.
class TestDrivesTab : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rowsInNameOrderWithTheirState()
    {
        Fixture f;
        DrivesTab tab(f.bed.engine.state, f.bed.store, f.bed.media, f.bed.actions);
        // Numbers in names compare by value: "Disk 9" comes before "Disk 10", where a plain text
        // comparison would put "Disk 10" first because '1' is less than '9'.
        QCOMPARE(rowIDs(tab), (QStringList{uuidC, uuidB, uuidA}));
        QCOMPARE(in<ElidedLabel>(tab, uuidB, "name")->text(), "Disk 9");
        QCOMPARE(in<ElidedLabel>(tab, uuidA, "subtitle")->text(),
                 "1.0 GB · Mounted · Avid media active");
        QCOMPARE(in<ElidedLabel>(tab, uuidB, "subtitle")->text(),
                 "1.0 GB · Connected, not mounted · Film");
        // The date between the two ends depends on the clock, so the start and the end of the text
        // are checked separately.
        QVERIFY(in<ElidedLabel>(tab, uuidC, "subtitle")->text().startsWith("4.0 TB · Last seen "));
        QVERIFY(in<ElidedLabel>(tab, uuidC, "subtitle")->text().endsWith(" · Film"));

        auto* policy = in<QComboBox>(tab, uuidA, "policy");
        // The drive has no policy of its own yet; the entry for that case names in brackets what
        // the default amounts to.
        QCOMPARE(policy->currentText(), "Default (Mount normally)");
        QCOMPARE(policy->count(), 5); // default, divider, three policies
        QCOMPARE(in<QComboBox>(tab, uuidA, "avid")->currentText(), "Leave alone");
        QCOMPARE(in<QComboBox>(tab, uuidA, "indexing")->currentText(), "Leave alone");

        // Only a drive that is gone can be forgotten.
        QVERIFY(!in<QPushButton>(tab, uuidA, "forget")->isEnabled());
        QVERIFY(!in<QPushButton>(tab, uuidB, "forget")->isEnabled());
        QVERIFY(in<QPushButton>(tab, uuidC, "forget")->isEnabled());

        QCOMPARE(child<QLabel>(tab, "selectionCount")->text(), "No drives selected");
        QVERIFY(child<QPushButton>(tab, "selectAll")->isEnabled());
        QVERIFY(!child<QPushButton>(tab, "deselect")->isEnabled());
        // Both actions on the selection stay off while it is empty, even though Archive could be
        // forgotten.
        QVERIFY(!child<QPushButton>(tab, "setForSelected")->isEnabled());
        QVERIFY(!child<QPushButton>(tab, "forgetSelected")->isEnabled());

        QTest::mouseClick(child<QPushButton>(tab, "selectAll"), Qt::LeftButton);
        QCOMPARE(tab.selection(), (QSet<QString>{uuidA, uuidB, uuidC}));
        QCOMPARE(child<QLabel>(tab, "selectionCount")->text(), "3 selected");
        // With everything selected there is nothing left to add, so the button goes off until the
        // selection shrinks.
        QVERIFY(!child<QPushButton>(tab, "selectAll")->isEnabled());
        QVERIFY(child<QPushButton>(tab, "setForSelected")->isEnabled());
        QTest::mouseClick(child<QPushButton>(tab, "deselect"), Qt::LeftButton);
        QVERIFY(tab.selection().isEmpty());
    }

    void plugInPickerSetsTheSelectionAvidPickerItsRow()
    {
        Fixture f;
        DrivesTab tab(f.bed.engine.state, f.bed.store, f.bed.media, f.bed.actions);
        select(tab, {uuidA, uuidB, uuidC});
        // Disk 9 is part of the selection, so choosing in its row writes the policy to all three
        // drives.
        choose(in<QComboBox>(tab, uuidB, "policy"), "Ask");
        for (const QString& id : {uuidA, uuidB, uuidC})
            QCOMPARE(f.known(id).policy, MountPolicy::ask);
        for (const QString& id : {uuidA, uuidB, uuidC})
            QCOMPARE(in<QComboBox>(tab, id, "policy")->currentText(), "Ask");

        // All three drives were selected above, yet the indexing picker changes its own row alone:
        // Disk 9 gets a value and Disk 10 stays unset.
        choose(in<QComboBox>(tab, uuidB, "indexing"), "Off");
        QCOMPARE(f.known(uuidB).spotlight, SpotlightPolicy::off);
        QCOMPARE(f.known(uuidA).spotlight, std::nullopt);

        // Outside the selection a row's plug-in picker sets that drive alone.
        select(tab, {uuidA, uuidB});
        choose(in<QComboBox>(tab, uuidC, "policy"), "Default (Mount normally)");
        // Choosing the default removes the drive's own policy, here the "Ask" set above, instead
        // of storing "Mount normally" as a value.
        QCOMPARE(f.known(uuidC).policy, std::nullopt);
        QCOMPARE(f.known(uuidA).policy, MountPolicy::ask);
        // The selection must outlive the redraw that follows a change to a drive outside it.
        QCOMPARE(tab.selection(), (QSet<QString>{uuidA, uuidB}));
    }

    void avidPickerSwitchesAMountedDriveAtOnce()
    {
        Fixture f;
        DrivesTab tab(f.bed.engine.state, f.bed.store, f.bed.media, f.bed.actions);
        choose(in<QComboBox>(tab, uuidA, "avid"), "Keep inactive");
        QCOMPARE(f.known(uuidA).avid, AvidPolicy::inactive);
        // Checked with no wait in between: the folder has to be renamed by the time the choice
        // returns.
        QVERIFY(QDir(f.volume.path()).exists("Avid MediaFiles OFF"));
        QCOMPARE(in<ElidedLabel>(tab, uuidA, "subtitle")->text(),
                 "1.0 GB · Mounted · Avid media off (Avid MediaFiles OFF)");

        choose(in<QComboBox>(tab, uuidA, "avid"), "Leave alone");
        QCOMPARE(f.known(uuidA).avid, std::nullopt);
        // Leaving the drive alone clears the stored policy but does not rename the folder back.
        QVERIFY(QDir(f.volume.path()).exists("Avid MediaFiles OFF"));
    }

    void indexingPickerActsOnAMountedDriveAtOnce()
    {
        Fixture f;
        DrivesTab tab(f.bed.engine.state, f.bed.store, f.bed.media, f.bed.actions);
        // Shows that the marker is not there beforehand, so finding it at the end proves that the
        // picker caused it.
        QVERIFY(!QFile::exists(QDir(f.volume.path()).filePath(".trackerignore")));
        choose(in<QComboBox>(tab, uuidA, "indexing"), "Off");
        QCOMPARE(f.known(uuidA).spotlight, SpotlightPolicy::off);
        // The policy is stored at once, but the work on the volume ends later. Without this wait
        // and the settling after it, the file check could run too early.
        QVERIFY(f.bed.media.waitForIndexing(5000));
        f.bed.settle();
        QVERIFY(QFile::exists(QDir(f.volume.path()).filePath(".trackerignore")));
    }

    void forgetSelectedForgetsOnlyTheAbsent()
    {
        Fixture f;
        DrivesTab tab(f.bed.engine.state, f.bed.store, f.bed.media, f.bed.actions);
        select(tab, {uuidB, uuidC});
        auto* forget = child<QPushButton>(tab, "forgetSelected");
        // One absent drive in the selection is enough to enable the button, even with a connected
        // one beside it.
        QVERIFY(forget->isEnabled());
        QTest::mouseClick(forget, Qt::LeftButton);

        QCOMPARE(f.bed.store.config().knownDrives.size(), 2);
        QCOMPARE(rowIDs(tab), (QStringList{uuidB, uuidA}));
        // Forgetting a drive also takes it out of the projects: {Archive, Disk 9} becomes {Disk
        // 9}.
        QCOMPARE(f.bed.store.config().projects.first().driveIDs, QStringList{uuidB});
        // The forgotten drive leaves the selection too. What remains is connected, so the button,
        // which is not part of a row and can be kept by pointer, goes off.
        QCOMPARE(tab.selection(), QSet<QString>{uuidB});
        QCOMPARE(child<QLabel>(tab, "selectionCount")->text(), "1 selected");
        QVERIFY(!forget->isEnabled());
    }

    void rowForgetAndTheDrivesComingBack()
    {
        Fixture f;
        DrivesTab tab(f.bed.engine.state, f.bed.store, f.bed.media, f.bed.actions);
        QTest::mouseClick(in<QPushButton>(tab, uuidC, "forget"), Qt::LeftButton);
        QCOMPARE(rowIDs(tab), (QStringList{uuidB, uuidA}));
        QCOMPARE(f.bed.store.config().knownDrives.size(), 2);

        // A drive unplugged while the tab is open can be forgotten at once.
        f.bed.unplug("sdc");
        QVERIFY(in<QPushButton>(tab, uuidB, "forget")->isEnabled());
        QVERIFY(in<ElidedLabel>(tab, uuidB, "subtitle")->text().contains("Last seen"));
    }

    void setForSelectedMenu()
    {
        Fixture f;
        DrivesTab tab(f.bed.engine.state, f.bed.store, f.bed.media, f.bed.actions);
        select(tab, {uuidA, uuidC});
        QMenu* menu = child<QPushButton>(tab, "setForSelected")->menu();
        // The menu is never opened here, so the signal Qt sends before showing one is sent by
        // hand, and the entries are read after it.
        Q_EMIT menu->aboutToShow();
        QStringList texts;
        for (QAction* action : menu->actions())
            texts.append(action->isSeparator() ? "[" + action->text() + "]" : action->text());
        QCOMPARE(texts, (QStringList{"[Plug-in]", "Default (Mount normally)", "Mount normally",
                                     "Don't auto-mount", "Ask", "[Avid media]", "Leave alone",
                                     "Keep active", "Keep inactive", "[Indexing]", "Leave alone",
                                     "Off", "On"}));
        // The positions count the headings as well: 0 is "[Plug-in]", so 3 is "Don't auto-mount"
        // and 11 is the "Off" under "[Indexing]".
        menu->actions()[3]->trigger();
        menu->actions()[11]->trigger();
        QCOMPARE(f.known(uuidA).policy, MountPolicy::dontAutoMount);
        QCOMPARE(f.known(uuidC).policy, MountPolicy::dontAutoMount);
        // Disk 9 was not selected, so neither choice may reach it.
        QCOMPARE(f.known(uuidB).policy, std::nullopt);
        QCOMPARE(f.known(uuidC).spotlight, SpotlightPolicy::off);
        QCOMPARE(f.known(uuidB).spotlight, std::nullopt);
    }

    void setUpNewDrive()
    {
        Fixture f;
        // Built without a callback for the set-up button, so a click shows an alert instead.
        DrivesTab waiting(f.bed.engine.state, f.bed.store, f.bed.media, f.bed.actions);
        QTest::mouseClick(child<QPushButton>(waiting, "setUpNewDrive"), Qt::LeftButton);
        QCOMPARE(f.bed.alerts.shown.size(), 1);
        QCOMPARE(f.bed.alerts.shown.first().title, "Drive setup is coming");

        // Declared before the tab because the callback holds a reference to it.
        int opened = 0;
        DrivesTab tab(f.bed.engine.state, f.bed.store, f.bed.media, f.bed.actions,
                      [&opened] { ++opened; });
        QTest::mouseClick(child<QPushButton>(tab, "setUpNewDrive"), Qt::LeftButton);
        QCOMPARE(opened, 1);
        // Still the one alert from the first tab: a given callback takes the place of the message.
        QCOMPARE(f.bed.alerts.shown.size(), 1);
    }

    // A name or project list longer than the room left of the pickers ends in "…" there; the
    // whole text stays in the tool tip, and a wider window shows more of it.
    void longTextsEndInAnEllipsisAtThePickers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("project");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cut");

        const QString longName =
            QStringLiteral("Camera Originals Reel 12 from the second unit of the night shoot");
        const QString longProject =
            QStringLiteral("The Long Goodbye, director's cut with the festival subtitles");
        QTest::newRow("short") << "Archive"
                               << "Film" << 720 << false;
        QTest::newRow("long") << longName << longProject << 720 << true;
        // The same long texts as the row before, so the width alone decides whether they are cut.
        QTest::newRow("long, wide window") << longName << longProject << 1800 << false;
    }

    void longTextsEndInAnEllipsisAtThePickers()
    {
        QFETCH(QString, name);
        QFETCH(QString, project);
        QFETCH(int, width);
        QFETCH(bool, cut);
        Fixture f;
        AppConfig config = f.bed.store.config();
        // Index 2 is Archive, the drive the Fixture appended last, and its one project is at index
        // 0, so both texts appear in the same row.
        config.knownDrives[2].name = name;
        config.projects[0].name = project;
        f.bed.store.setConfig(config);
        DrivesTab tab(f.bed.engine.state, f.bed.store, f.bed.media, f.bed.actions);
        tab.resize(width, 440);
        tab.show();
        // The labels get their real widths from the layout of a shown window; before that, what
        // fits could not be measured.
        QVERIFY(QTest::qWaitForWindowExposed(&tab));

        QWidget* drive = row(tab, uuidC);
        QVERIFY(drive);
        // The caption is found by its text and marks where the pickers begin.
        QLabel* plugIn = nullptr;
        for (QLabel* label : drive->findChildren<QLabel*>())
            if (label->text() == "Plug-in")
                plugIn = label;
        QVERIFY(plugIn);
        for (const char* which : {"name", "subtitle"}) {
            auto* label = in<ElidedLabel>(tab, uuidC, which);
            QVERIFY2(label, which);
            const QString text = label->text();
            const QString shown = label->shownText();
            QVERIFY2(label->isVisible() && label->width() > 0, which);
            // Beside the pickers, not under them.
            QVERIFY2(label->mapTo(drive, QPoint(label->width(), 0)).x() <= plugIn->x(), which);
            QVERIFY2(label->fontMetrics().horizontalAdvance(shown) <= label->width(), which);
            QCOMPARE(label->toolTip(), text);
            if (cut) {
                QVERIFY2(shown.endsWith(u'…'), qPrintable(shown));
                QVERIFY2(shown.size() > 4, qPrintable(shown)); // more than a stub
                // Without its last character, the "…", the shown text must be the beginning of the
                // whole one, so "Camera Ori…" would stand for "Camera Ori".
                QVERIFY2(text.startsWith(shown.chopped(1)), qPrintable(shown));
            } else {
                QCOMPARE(shown, text);
            }
        }
        // Cutting touches just what is painted: text() still gives the full string.
        QCOMPARE(in<ElidedLabel>(tab, uuidC, "name")->text(), name);
        QVERIFY(in<ElidedLabel>(tab, uuidC, "subtitle")->text().endsWith(" · " + project));
    }

    // The look, when a folder for screenshots is given.
    void screenshot()
    {
        const QString shots = qEnvironmentVariable("BERTHLINE_SHOTS");
        if (shots.isEmpty())
            QSKIP("BERTHLINE_SHOTS names no folder");
        Fixture f;
        AppConfig config = f.bed.store.config();
        config.knownDrives[0].avid = AvidPolicy::active;
        config.knownDrives[1].policy = MountPolicy::ask;
        config.knownDrives[2].spotlight = SpotlightPolicy::off;
        // Last seen 40 days ago and never connected here, so the picture also has an absent drive
        // with a long name.
        config.knownDrives.append({"DDDDDDDD-0000-0000-0000-000000000004",
                                   "Camera Originals Reel 12 from the second unit",
                                   512'000'000'000,
                                   f.bed.scheduler.now().addDays(-40),
                                   {},
                                   {},
                                   {}});
        f.bed.store.setConfig(config);
        // As on a desktop with the GNOME icons (a bare X server names no icon theme).
        QIcon::setThemeName("Adwaita");
        DrivesTab tab(f.bed.engine.state, f.bed.store, f.bed.media, f.bed.actions);
        tab.resize(720, 440);
        select(tab, {uuidB});
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        // Gives the window a moment to finish painting before it is grabbed.
        QTest::qWait(200);
        // save() returns false when the folder does not exist or cannot be written, which fails
        // the test; the folder is not created here.
        QVERIFY(tab.grab().save(shots + "/drives.png"));
    }
};

// Supplies a main() with the QApplication that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestDrivesTab)
#include "tst_drivestab.moc"

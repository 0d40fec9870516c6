/*
 * Runs the control window on a scripted disk service and compares what its widgets show with what
 * reaches that service. A test adds drives and configuration to a bed, settles it so the engine
 * takes them in, and opens the window; widgets are then looked up by object name. A click travels
 * through the dispatcher to the drive actions and ends as a request that stays pending until the
 * test answers it, so the state in between can be checked as well. Scheduled work moves when a
 * test advances the bed's scheduler, while free space is read in the background and has to be
 * waited for.
 */
#include "ActionsBed.h"
#include "ui/ElidedLabel.h"
#include "ui/control/ControlDriveRow.h"
#include "ui/control/ControlPanel.h"
#include "ui/control/ControlStyle.h"
#include "ui/control/ControlWindowController.h"
#include "ui/control/OtherDrivesCard.h"
#include "ui/control/ProjectCard.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// Written in lower case, while drive ids and the row names built from them are upper case; lookups
// by these constants therefore go through toUpper().
const QString uuidA = QStringLiteral("0b9c5a3e-1111-4a2b-9c3d-aaaaaaaaaaaa");
const QString uuidB = QStringLiteral("0b9c5a3e-2222-4a2b-9c3d-bbbbbbbbbbbb");
const QString uuidC = QStringLiteral("0b9c5a3e-3333-4a2b-9c3d-cccccccccccc");
// Decimal, as the window counts: 50 * GB is shown as "50.0 GB".
constexpr qint64 GB = 1'000'000'000;

// Searches the whole subtree. A missing widget is logged by name before null is returned, because
// callers such as structure() use the pointer at once.
template <typename T> T* child(const QWidget* parent, const QString& name)
{
    T* found = parent->findChild<T*>(name);
    if (!found)
        qWarning() << "no" << name << "in" << parent->objectName();
    return found;
}

// Reads the full text even where an elided label draws it cut. A missing label yields "<no name>",
// so the failed comparison itself tells which one was not found.
QString textOf(const QWidget* parent, const QString& name)
{
    if (const auto* label = parent->findChild<ElidedLabel*>(name))
        return label->text();
    if (const auto* label = parent->findChild<QLabel*>(name))
        return label->text();
    return QStringLiteral("<no %1>").arg(name);
}

// Visibility is taken relative to the window: a hidden ancestor below it counts, the window's own
// state does not. A missing widget counts as not shown, so a negated check also passes when the
// widget does not exist.
bool shown(const QWidget* parent, const QString& name)
{
    const QWidget* widget = parent->findChild<QWidget*>(name);
    return widget && widget->isVisibleTo(parent->window());
}

// Qt reports a widget inside a disabled parent as disabled too, and a missing one counts as
// disabled here.
bool enabled(const QWidget* parent, const QString& name)
{
    const QWidget* widget = parent->findChild<QWidget*>(name);
    return widget && widget->isEnabled();
}

// Returns the entries in order, with "---" for a separator, without opening the menu on screen.
QStringList menuEntries(ControlDriveRow* row)
{
    // QMenu emits this just before it opens. Sending it by hand lets a menu that is filled on
    // demand bring its entries up to date first.
    Q_EMIT row->menu()->aboutToShow();
    QStringList entries;
    for (const QAction* action : row->menu()->actions())
        entries.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    return entries;
}

// Matches the whole text exactly and returns null if there is no such entry.
QAction* menuEntry(ControlDriveRow* row, const QString& text)
{
    Q_EMIT row->menu()->aboutToShow();
    for (QAction* action : row->menu()->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The engine of a test bed with the control window on it.
struct WindowBed {
    // Must stay the first member: the dispatcher and the controller below hold references into it,
    // and members are built in this order and destroyed in reverse.
    ActionsBed bed;
    // Raised by the dispatcher's callback and by the window's own, so a count of 1 after one click
    // also shows that only one of the two paths ran.
    int settingsShown = 0;
    CommandDispatcher commands{bed.actions,
                               bed.projects,
                               bed.workspace,
                               bed.engine.state,
                               {{}, {}, [this] { ++settingsShown; }, {}}};
    // Keeps its state in "state" under the bed's folder; frame() opens a store on the same folder
    // to read and plant window frames.
    ControlWindowController controller{bed.engine.state, bed.scheduler, commands,
                                       WindowCommands{[this] { ++settingsShown; }, {}, {}},
                                       bed.dir.filePath("state")};
    Drive alpha; // in the project, mounted
    Drive bravo; // in no project, not mounted
    Project project;

    // A project of Alpha and a drive that is gone ("Charlie"), and Bravo in no project.
    void fixture()
    {
        alpha = bed.add("sdb1", "Alpha", uuidA, "sdb", true);
        bravo = bed.add("sdc1", "Bravo", uuidB, "sdc", false);
        // Charlie has to be seen once before it goes. The project stores only its id, yet the card
        // is expected to name it in "Not connected: Charlie".
        bed.add("sdd1", "Charlie", uuidC, "sdd", false);
        bed.unplug("sdd");
        project.name = "Feature";
        // Bravo's id is left out, which is what puts its row under Other Drives.
        project.driveIDs = {alpha.id, uuidC.toUpper()};
        // The configuration is copied, changed and set as a whole, so the other settings of the
        // bed stay as they are.
        AppConfig config = bed.store.config();
        config.projects = {project};
        bed.store.setConfig(config);
        bed.settle();
    }

    // Settles after showing, so the returned window is already drawn from the engine's current
    // state.
    ControlPanel* open()
    {
        controller.show();
        bed.settle();
        return controller.window();
    }
    // Names the request waiting for this disk, or "none". Call it after settling and before
    // answering, as it looks at what is still pending.
    QString pendingFor(const QString& bsdName)
    {
        const auto request = bed.request(bsdName);
        if (!request)
            return QStringLiteral("none");
        // There is no default case, so compilers that check enum switches can report a kind added
        // later. Eject leaves the switch and reaches the final return, which gives every path a
        // value.
        switch (request->kind) {
        case FakeDiskService::Request::Kind::mount:
            return QStringLiteral("mount");
        case FakeDiskService::Request::Kind::unmount:
            return QStringLiteral("unmount");
        case FakeDiskService::Request::Kind::unlock:
            return QStringLiteral("unlock");
        case FakeDiskService::Request::Kind::lock:
            return QStringLiteral("lock");
        case FakeDiskService::Request::Kind::eject:
            break;
        }
        return QStringLiteral("eject");
    }
};
} // namespace

// The control window drawn on the offscreen platform from a real engine on scripted services.
class TestControlPanel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A volume mounted read-only and one almost full: both rows say so, with their status in
    // the warning colour; a picture of them when BERTHLINE_SHOTS names a folder.
    void readOnlyAndAlmostFullRows()
    {
        WindowBed w;
        // Built by hand, since file system, mount point and read-only flag must be in the
        // description before the service gets the volume.
        FakeDiskService::Disk mac = FakeDiskService::volume("sdb1", "Mac Rushes", uuidA, "sdb");
        mac.description->filesystemType = QStringLiteral("hfsplus");
        mac.description->volumePath = QUrl::fromLocalFile("/media/test/Mac Rushes");
        mac.description->readOnly = true;
        w.bed.service.add("sdb", FakeDiskService::volume("sdb", {}, {}));
        w.bed.service.add("sdb1", mac);
        const Drive full = w.bed.add("sdc1", "Renders", uuidB, "sdc", true);
        const qint64 gb = 1'000'000'000;
        // The pair is free space, then total: 3 GB of 100 GB free is the almost full case, while
        // the read-only volume has plenty left with 40 GB.
        w.bed.setSpace(*full.mountURL, {3 * gb, 100 * gb});
        w.bed.setSpace(QUrl::fromLocalFile("/media/test/Mac Rushes"), {40 * gb, 100 * gb});
        w.bed.settle();
        ControlPanel* window = w.open();
        // The figures are read in the background and handed back on the scheduler.
        QTRY_VERIFY([&] {
            w.bed.settle();
            return window->findChild<ControlDriveRow*>("drive:" + uuidB.toUpper())
                ->findChild<QLabel*>("status")
                ->text()
                .contains("free of");
        }());
        // Looks the row up afresh on each call, by the upper-case id in its object name.
        const auto status = [&](const QString& uuid) {
            return window->findChild<ControlDriveRow*>("drive:" + uuid.toUpper())
                ->findChild<QLabel*>("status");
        };
        QCOMPARE(status(uuidA)->text(), "40.0 GB free of 100.0 GB \u00b7 read-only");
        QCOMPARE(status(uuidB)->text(), "3.0 GB free of 100.0 GB");
        // The two rows get the same colour for different reasons: one is read-only with 40 % free,
        // the other writable with 3 % free.
        for (const QString& uuid : {uuidA, uuidB})
            QCOMPARE(status(uuid)->palette().color(QPalette::PlaceholderText),
                     ControlStyle::orange);
        // With the variable unset the string is empty and no picture is taken. If it is set, a
        // folder that cannot be written to fails the test, because save() returns false.
        if (const QString shots = qEnvironmentVariable("BERTHLINE_SHOTS"); !shots.isEmpty()) {
            window->resize(480, 240);
            QVERIFY(window->grab().save(shots + "/control-readonly-almostfull.png"));
        }
    }

    // A locked encrypted drive: its row says so and offers to unlock it; a picture of it when
    // BERTHLINE_SHOTS names a folder.
    void lockedDrive()
    {
        WindowBed w;
        FakeDiskService::Disk disk = FakeDiskService::volume("sdb1", "Vault", uuidA, "sdb");
        // Encryption and lock state are set separately; the row is expected to offer "Unlock…" in
        // the place where other drives have "Mount".
        disk.description->encryption = QStringLiteral("LUKS");
        disk.description->locked = true;
        w.bed.service.add("sdb", FakeDiskService::volume("sdb", {}, {}));
        w.bed.service.add("sdb1", disk);
        w.bed.settle();
        ControlPanel* window = w.open();
        ControlDriveRow* row = window->findChild<ControlDriveRow*>("drive:" + uuidA.toUpper());
        QVERIFY(row);
        // A locked volume has no free space to report, so the status gives its size instead.
        QCOMPARE(row->findChild<QLabel*>("status")->text(), "Locked \u00b7 1.0 GB");
        QCOMPARE(row->findChild<QPushButton*>("mountButton")->text(), "Unlock\u2026");
        if (const QString shots = qEnvironmentVariable("BERTHLINE_SHOTS"); !shots.isEmpty()) {
            window->resize(480, 240);
            QVERIFY(window->grab().save(shots + "/control-locked.png"));
        }
        QTest::mouseClick(row->findChild<QPushButton*>("mountButton"), Qt::LeftButton);
        w.bed.settle();
        // No passphrase window nor keyring in this bed: the click reaches the disk manager, which
        // cannot unlock it and says why; nothing is mounted.
        QCOMPARE(w.pendingFor("sdb1"), "none");
        QCOMPARE(w.bed.alerts.shown.size(), 1);
        QVERIFY(w.bed.alerts.shown.first().info.contains("Vault is locked"));
    }

    // Nothing is added to the bed, so there is neither a project nor a drive: a message stands in
    // for the cards and the buttons for all drives are disabled.
    void empty()
    {
        WindowBed w;
        ControlPanel* window = w.open();
        QCOMPARE(window->windowTitle(), "Berthline");
        QVERIFY(shown(window, "emptyState"));
        const QWidget* empty = child<QWidget>(window, "emptyState");
        QCOMPARE(textOf(empty, "message"), "No external drives connected");
        QCOMPARE(textOf(empty, "hint"), "Plug in a drive, or add projects in Settings.");
        QVERIFY(window->cards().isEmpty());
        QVERIFY(!shown(window, "otherDrives"));
        // QVERIFY2 prints the button's name, which tells the rounds of the loop apart when one
        // fails.
        for (const char* button : {"mountAll", "unmountAll", "ejectAll"})
            QVERIFY2(!enabled(window, button), button);
        // Accepts a hidden footer as well as a visible one whose spinner is at rest.
        QVERIFY(!shown(window, "footer") || !shown(child<QWidget>(window, "footer"), "spinner"));
    }

    // Checks how the fixture is laid out: Alpha inside the project's card, Charlie as a missing
    // drive on that card, and Bravo in the card for other drives.
    void structure()
    {
        WindowBed w;
        w.fixture();
        ControlPanel* window = w.open();
        QVERIFY(!shown(window, "emptyState"));

        QCOMPARE(window->cards().size(), 1);
        const ProjectCard* card = window->cards().first();
        QCOMPARE(card->objectName(), "project:" + w.project.id.toString(QUuid::WithoutBraces));
        QCOMPARE(textOf(card, "title"), "Feature");
        // The absent Charlie does not count against the summary: Alpha, the only connected drive
        // of the project, is mounted. That leaves nothing to mount, hence the disabled Mount
        // button below.
        QCOMPARE(textOf(card, "subtitle"), "Mounted");
        QCOMPARE(textOf(card, "missing"), "Not connected: Charlie");
        QVERIFY(shown(card, "missing"));
        QVERIFY(!shown(card, "spinner"));
        QVERIFY(!enabled(card, "mountButton"));
        QVERIFY(enabled(card, "unmountButton"));

        // A row inside a project's card is found by drive and project id; the drive id alone finds
        // Bravo's row under Other Drives.
        const ControlDriveRow* alpha = window->row(w.alpha.id, w.project.id);
        QVERIFY(alpha);
        QCOMPARE(alpha->objectName(), "drive:" + w.alpha.id);
        // Rows sit in a container within the card, so the card is the parent's parent.
        QCOMPARE(alpha->parentWidget()->parentWidget(), card);
        QCOMPARE(textOf(alpha, "label"), "Alpha");
        QCOMPARE(child<QPushButton>(alpha, "mountButton")->text(), "Unmount");
        // Rows in a project are indented by 32 on top of the 12 that a row under Other Drives has.
        QCOMPARE(alpha->layout()->contentsMargins().left(), 32 + 12);

        const OtherDrivesCard* others = window->otherDrives();
        QVERIFY(shown(window, "otherDrives"));
        QCOMPARE(textOf(others, "title"), "Other Drives");
        const ControlDriveRow* bravo = window->row(w.bravo.id);
        QVERIFY(bravo);
        QCOMPARE(bravo->parentWidget()->parentWidget(), others);
        QCOMPARE(textOf(bravo, "label"), "Bravo");
        QCOMPARE(textOf(bravo, "status"), "Not mounted \u00b7 1.0 GB");
        // Free space is known only for a mounted volume, so Bravo shows its size and no bar.
        QVERIFY(!shown(bravo, "bar"));
        QVERIFY(!shown(bravo, "badge"));
        QCOMPARE(child<QPushButton>(bravo, "mountButton")->text(), "Mount");
        QCOMPARE(bravo->layout()->contentsMargins().left(), 12);
        // The cast is needed because reading the entries emits a signal of the row's menu. Bravo
        // is not mounted and so has no folder to show.
        QCOMPARE(menuEntries(const_cast<ControlDriveRow*>(bravo)),
                 QStringList{"Eject (power down)"});
        QCOMPARE(menuEntries(const_cast<ControlDriveRow*>(alpha)),
                 (QStringList{"Show in File Manager", "Eject (power down)"}));

        // All three have work here: Bravo can be mounted, Alpha unmounted, and both ejected.
        for (const char* button : {"mountAll", "unmountAll", "ejectAll"})
            QVERIFY2(enabled(window, button), button);
    }

    // A long label is cut to the row's width and shown whole in its tool tip.
    void longLabel()
    {
        WindowBed w;
        // 21 characters repeated 12 times, less the trailing space, make 251, far more than fits
        // in 400 pixels.
        const QString name = QString("Very long drive name ").repeated(12).trimmed();
        w.bed.add("sdb1", name, uuidA, "sdb", false);
        ControlPanel* window = w.open();
        window->resize(400, 400);
        // Lets the layout take up the new size before any width is read.
        QApplication::processEvents();
        const auto* label =
            child<ElidedLabel>(window->row(w.bed.disks.drives().first().id), "label");
        QCOMPARE(label->toolTip(), name);
        QVERIFY(label->shownText().endsWith(u'\u2026'));
        QVERIFY(label->width() < 400);
        // Fails if the label's full text forces a minimum width on the window.
        QVERIFY(window->width() <= 400);
    }

    // Each control hands its command to the drive actions (seen as requests to the disk service)
    // or to the desktop.
    void clicks_data()
    {
        // The control is written as "place/name", where the name is a button's object name or the
        // text of a menu entry. The other columns are the disk to look at and the word expected
        // from pendingFor().
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("disk");
        QTest::addColumn<QString>("request");
        QTest::newRow("row button mounts") << "bravo/mountButton"
                                           << "sdc1"
                                           << "mount";
        QTest::newRow("row button unmounts") << "alpha/mountButton"
                                             << "sdb1"
                                             << "unmount";
        // Alpha is mounted already and Charlie is gone, so the button is disabled. Looking at sdc1
        // shows that Bravo, outside the project, is not mounted by mistake.
        QTest::newRow("card Mount: nothing left to mount") << "card/mountButton"
                                                           << "sdc1"
                                                           << "none";
        QTest::newRow("card Unmount") << "card/unmountButton"
                                      << "sdb1"
                                      << "unmount";
        QTest::newRow("Mount All") << "footer/mountAll"
                                   << "sdc1"
                                   << "mount";
        QTest::newRow("Unmount All") << "footer/unmountAll"
                                     << "sdb1"
                                     << "unmount";
        // Ejecting concerns the whole disk, so the request is looked up under sdc and not under
        // the volume sdc1.
        QTest::newRow("Eject (power down)") << "bravo/Eject (power down)"
                                            << "sdc"
                                            << "eject";
    }

    void clicks()
    {
        QFETCH(QString, control);
        QFETCH(QString, disk);
        QFETCH(QString, request);
        WindowBed w;
        w.fixture();
        ControlPanel* window = w.open();
        // "bravo/Eject (power down)" splits into "bravo" and "Eject (power down)"; a place other
        // than the three named below means the footer.
        const QString where = control.section(u'/', 0, 0);
        const QString what = control.section(u'/', 1);
        QWidget* parent = where == "alpha"   ? window->row(w.alpha.id, w.project.id)
                          : where == "bravo" ? window->row(w.bravo.id)
                          : where == "card"  ? static_cast<QWidget*>(window->cards().first())
                                             : child<QWidget>(window, "footer");
        QVERIFY(parent);
        // A menu text matches no button's object name, so such a control falls through to the
        // row's menu. The cast there relies on menu entries being listed for drive rows only.
        if (auto* button = parent->findChild<QPushButton*>(what)) {
            // A disabled button is accepted only where no request is expected; elsewhere the click
            // would be swallowed and the cause harder to see.
            QVERIFY(button->isEnabled() || request == "none");
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            QAction* entry = menuEntry(static_cast<ControlDriveRow*>(parent), what);
            QVERIFY(entry);
            entry->trigger();
        }
        w.bed.settle();
        QCOMPARE(w.pendingFor(disk), request);
    }

    void showInFileManagerAndSettings()
    {
        WindowBed w;
        w.fixture();
        ControlPanel* window = w.open();
        menuEntry(window->row(w.alpha.id, w.project.id), "Show in File Manager")->trigger();
        // Without a Volumes folder the mount point itself is opened; compare
        // stablePathInTheRowMenu().
        QCOMPARE(w.bed.workspace.opened, QStringList{"/media/test/Alpha"});
        QTest::mouseClick(child<QPushButton>(window, "settings"), Qt::LeftButton);
        QCOMPARE(w.settingsShown, 1);
        QCOMPARE(child<QPushButton>(window, "settings")->toolTip(), "Settings\u2026");
    }

    // With a Volumes folder, the row menu copies the drive's stable path and the file manager
    // opens it.
    void stablePathInTheRowMenu()
    {
        // Declared before the bed, so the folder is removed only after everything using it has
        // been destroyed.
        QTemporaryDir home;
        ActionsBed bed(false, {}, home.filePath("state"));
        AppConfig config = bed.store.config();
        config.volumesFolder = home.filePath("Volumes");
        bed.store.setConfig(config);
        const Drive alpha = bed.add("sdb1", "Alpha", uuidA, "sdb", true);
        const Drive bravo = bed.add("sdc1", "Bravo", uuidB, "sdc", false);
        bed.settle();
        // Goes one second past the initial scan window before the link is waited for.
        bed.scheduler.advance(DiskManager::initialScanWindow + std::chrono::seconds(1));
        const QString link = home.filePath("Volumes/Alpha");
        // The event loop keeps running until the snapshot carries the link; a drive without one
        // would give an empty optional.
        QTRY_COMPARE(bed.engine.snapshot().stablePathOf(alpha.id), std::optional<QString>(link));

        CommandDispatcher commands{bed.actions, bed.projects, bed.workspace, bed.engine.state};
        ControlWindowController controller{bed.engine.state, bed.scheduler, commands,
                                           WindowCommands{{}, {}, {}}, home.filePath("state")};
        controller.show();
        bed.settle();
        ControlDriveRow* row = controller.window()->row(alpha.id);
        QVERIFY(row);
        QCOMPARE(menuEntries(row),
                 (QStringList{"Show in File Manager", "Copy Stable Path", "Eject (power down)"}));
        // Bravo is not mounted, so it is offered neither a folder to show nor a stable path.
        QCOMPARE(menuEntries(controller.window()->row(bravo.id)),
                 QStringList{"Eject (power down)"});
        menuEntry(row, "Copy Stable Path")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), link);
        menuEntry(row, "Show in File Manager")->trigger();
        // The link is opened, not the mount point, and the list has one entry because copying the
        // path opens nothing.
        QCOMPARE(bed.workspace.opened, QStringList{link});
    }

    // "Eject All…" asks first and ejects only on "Eject All".
    void ejectAll_data()
    {
        // The answer is the index of the button in the alert: 0 is "Eject All", 1 is "Cancel".
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("alpha");
        // Alpha is mounted, so its ejection begins with an unmount request.
        QTest::newRow("Eject All") << 0 << "unmount";
        QTest::newRow("Cancel") << 1 << "none";
    }

    void ejectAll()
    {
        QFETCH(int, answer);
        QFETCH(QString, alpha);
        WindowBed w;
        w.fixture();
        ControlPanel* window = w.open();
        // Has to be in place before the click, since the alert takes its answer while the click is
        // being handled.
        w.bed.alerts.answers = {answer};
        QTest::mouseClick(child<QPushButton>(window, "ejectAll"), Qt::LeftButton);
        w.bed.settle();
        QCOMPARE(w.bed.alerts.shown.size(), 1);
        QCOMPARE(w.bed.alerts.shown.first().title, "Eject all external drives?");
        QCOMPARE(w.bed.alerts.shown.first().buttonTitles(), (QStringList{"Eject All", "Cancel"}));
        QCOMPARE(w.pendingFor("sdb1"), alpha);
        // After "Eject All" the single pending request is Alpha's unmount: no eject is pending
        // while that is unanswered. After "Cancel" nothing is pending.
        QCOMPARE(w.bed.service.pending.size(), answer == 0 ? 1 : 0);
    }

    // Changes are drawn into the widgets already there: a drive that mounts keeps its row, a new
    // drive gets a row of its own, and the list does not jump.
    void updatesInPlace()
    {
        WindowBed w;
        w.fixture();
        // Twelve more rows make the list taller than the window. The number is padded to twelve
        // digits to form a valid last group, so 7 becomes 000000000007.
        for (int i = 0; i < 12; ++i)
            w.bed.add(QString("sde%1").arg(i + 1), QString("Extra %1").arg(i),
                      QString("0b9c5a3e-4444-4a2b-9c3d-%1").arg(i, 12, 10, QChar('0')), "sde",
                      false);
        ControlPanel* window = w.open();
        window->resize(480, 400);
        QApplication::processEvents();
        QScrollBar* scroll = window->scrollArea()->verticalScrollBar();
        // Without something to scroll, the later check of the position would prove nothing.
        QVERIFY(scroll->maximum() > 0);
        scroll->setValue(scroll->maximum() / 2);
        const int position = scroll->value();

        // These pointers are kept to be compared after the changes: equal pointers mean the
        // widgets were updated and not rebuilt.
        ControlDriveRow* bravo = window->row(w.bravo.id);
        const ProjectCard* card = window->cards().first();
        ControlDriveRow* alpha = window->row(w.alpha.id, w.project.id);
        QPushButton* button = child<QPushButton>(bravo, "mountButton");

        // Clicked without taking the focus: a focused button scrolls itself into view, and this
        // one is below the visible part.
        button->click();
        // The mount request is left unanswered here, which holds the row in its busy state for the
        // checks that follow.
        w.bed.settle();
        QVERIFY(shown(bravo, "spinner"));
        QCOMPARE(textOf(bravo, "status"), DriveActions::mounting);
        QVERIFY(!button->isEnabled());
        QVERIFY(!child<QWidget>(bravo, "menuButton")->isEnabled());
        w.bed.answer("sdc1");

        QCOMPARE(window->row(w.bravo.id), bravo);
        QCOMPARE(child<QPushButton>(bravo, "mountButton"), button);
        QCOMPARE(button->text(), "Unmount");
        QVERIFY(button->isEnabled());
        QVERIFY(!shown(bravo, "spinner"));
        QCOMPARE(window->cards().first(), card);
        QCOMPARE(window->row(w.alpha.id, w.project.id), alpha);

        w.bed.add("sdf1", "Delta", "0b9c5a3e-5555-4a2b-9c3d-dddddddddddd", "sdf", false);
        QCOMPARE(window->row(w.bravo.id), bravo);
        QVERIFY(window->row("0B9C5A3E-5555-4A2B-9C3D-DDDDDDDDDDDD"));
        // Layout and scroll range follow the new row through events, so these must run before the
        // position is compared.
        QApplication::processEvents();
        QCOMPARE(scroll->value(), position);

        // From here Bravo is only looked up by id; the old pointer is not used again, as its row
        // has left the window.
        w.bed.unplug("sdc");
        QVERIFY(!window->row(w.bravo.id));
        QCOMPARE(window->row(w.alpha.id, w.project.id), alpha);
    }

    // A busy project: its progress in place of the summary, a spinner, and no buttons.
    void busyCard()
    {
        WindowBed w;
        w.fixture();
        ControlPanel* window = w.open();
        // Started on the actions directly and never answered, so the card stays busy for the whole
        // test.
        w.bed.actions.unmountBatch({w.alpha});
        w.bed.settle();
        const ProjectCard* card = window->cards().first();
        QCOMPARE(textOf(card, "subtitle"), DriveActions::unmounting);
        QVERIFY(shown(card, "spinner"));
        QVERIFY(!enabled(card, "mountButton"));
        QVERIFY(!enabled(card, "unmountButton"));
        QVERIFY(shown(child<QWidget>(window, "footer"), "spinner"));
    }

    // Free space is read again on the 5-second tick while the window is open, never while it
    // is closed.
    void refreshTick()
    {
        WindowBed w;
        w.fixture();
        w.bed.setSpace(*w.alpha.mountURL, {50 * GB, 100 * GB});
        ControlPanel* window = w.open();
        ControlDriveRow* alpha = window->row(w.alpha.id, w.project.id);
        // Watches for finished readings. Each wait below runs in real time, and the settle after
        // it brings the new figures into the row.
        QSignalSpy read(&w.bed.engine.space, &VolumeSpace::changed);
        QVERIFY(read.wait(5000));
        w.bed.settle();
        QCOMPARE(textOf(alpha, "status"), "50.0 GB free of 100.0 GB");
        QVERIFY(shown(alpha, "bar"));
        // Half of the space gives 500, so the bar counts in thousandths.
        QCOMPARE(child<QProgressBar>(alpha, "bar")->value(), 500);

        // The next tick shows the new figures: nothing on screen is older than one period.
        w.bed.setSpace(*w.alpha.mountURL, {4 * GB, 100 * GB});
        // The figures have changed but the scheduler has not moved, so no reading may happen yet.
        QVERIFY(!read.wait(200));
        w.bed.scheduler.advance(ControlWindowController::refreshInterval);
        QVERIFY(read.wait(5000));
        w.bed.settle();
        QCOMPARE(textOf(alpha, "status"), "4.0 GB free of 100.0 GB");
        // With 4 of 100 GB free the bar is filled in red; Highlight is the palette role that holds
        // its fill colour.
        QCOMPARE(child<QProgressBar>(alpha, "bar")->palette().color(QPalette::Highlight),
                 QColor(0xc0, 0x1c, 0x28));

        window->close();
        read.clear();
        w.bed.setSpace(*w.alpha.mountURL, {50 * GB, 100 * GB});
        // Four periods go by with the window closed, and none of them may start a reading.
        for (int i = 0; i < 4; ++i)
            w.bed.scheduler.advance(ControlWindowController::refreshInterval);
        QVERIFY(!read.wait(300));
        // Stronger than the wait above: closing leaves nothing scheduled at all.
        QCOMPARE(w.bed.scheduler.pendingCount(), 0);
    }

    // The window is made once; closing hides it; its frame is kept and restored, or placed back
    // on the screen when it can no longer be reached.
    void frame()
    {
        QRect moved;
        QString stateFolder;
        {
            WindowBed w;
            ControlPanel* window = w.open();
            // The first size is 480 by 540, cut down where the screen has less room.
            QCOMPARE(window->size(), QSize(480, 540).boundedTo(window->screen()->availableSize()));
            window->setGeometry(40, 30, 420, 350);
            // A moved window is saved after a delay, so the scheduler must pass it before the
            // store is read.
            w.bed.scheduler.advance(ControlWindowController::frameSaveDelay);
            // Read back from the window, in case the platform did not apply the requested frame
            // exactly.
            moved = window->geometry();
            window->close();
            QVERIFY(!window->isVisible());
            w.controller.show();
            QCOMPARE(w.controller.window(), window);
            QVERIFY(window->isVisible());
            WindowFrameStore store(w.bed.dir.filePath("state"));
            QCOMPARE(store.frame(ControlWindowController::frameName), moved);
            // Saved where nobody can reach it, as if its screen had been unplugged.
            window->close();
            QVERIFY(store.save(ControlWindowController::frameName, QRect(5000, 40, 420, 350)));

            // A new bed has a folder of its own, so the frame has to be written there before
            // open() restores it.
            WindowBed again;
            QVERIFY(WindowFrameStore(again.bed.dir.filePath("state"))
                        .save(ControlWindowController::frameName, moved));
            QCOMPARE(again.open()->geometry(), moved);

            WindowBed lost;
            QVERIFY(WindowFrameStore(lost.bed.dir.filePath("state"))
                        .save(ControlWindowController::frameName, QRect(5000, 40, 420, 350)));
            // An x of 5000 lies off the screen: the size is kept and only the position changes,
            // until the whole frame fits the available area.
            const QRect placed = lost.open()->geometry();
            QCOMPARE(placed.size(), QSize(420, 350));
            QVERIFY(lost.controller.window()->screen()->availableGeometry().contains(placed));
        }
    }

    void toggle()
    {
        WindowBed w;
        w.controller.toggle();
        QVERIFY(w.controller.window()->isVisible());
        // The second toggle is expected to hide a window that is active. Activation arrives
        // through events, so it is waited for first.
        QApplication::setActiveWindow(w.controller.window());
        QTRY_VERIFY(w.controller.window()->isActiveWindow());
        w.controller.toggle();
        QVERIFY(!w.controller.window()->isVisible());
        w.controller.toggle();
        QVERIFY(w.controller.window()->isVisible());
    }
};

// Creates the application object and runs the private slots as tests, each with its _data() rows
// where it has them. The moc file is included below because the Q_OBJECT class is defined in this
// source file.
QTEST_MAIN(TestControlPanel)
#include "tst_controlpanel.moc"

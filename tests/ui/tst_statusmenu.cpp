#include "MenuBed.h"
#include "ui/tray/MenuRowWidget.h"
#include "ui/tray/RowGeometry.h"
#include "ui/tray/StatusMenu.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QWidgetAction>
#include <QWindow>

namespace
{
MenuRowWidget* rowOf(StatusMenu& menu, const QString& id)
{
    for (QAction* action : menu.menu().actions())
        if (auto* widgetAction = qobject_cast<QWidgetAction*>(action))
            if (auto* row = qobject_cast<MenuRowWidget*>(widgetAction->defaultWidget());
                row && row->row().id == id)
                return row;
    return nullptr;
}

QAction* actionOf(StatusMenu& menu, const QString& text)
{
    for (QAction* action : menu.menu().actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

QStringList visibleTexts(StatusMenu& menu)
{
    QStringList texts;
    for (QAction* action : menu.menu().actions())
        if (action->isVisible() && !action->isSeparator())
            texts.append(action->text());
    return texts;
}

// Lets the menu's queued commands run, then the engine's main queue.
void settle(MenuBed& bed)
{
    QCoreApplication::processEvents();
    bed.settle();
}
} // namespace

class TestStatusMenu : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A click on a drive's row mounts it; the open menu follows in place: the same entries,
    // the row showing the operation and then the mount, "Mount All" switched off.
    void mountFinishingUpdatesInPlace()
    {
        MenuBed bed;
        bed.local("A", "sda1", true);
        const Drive b = bed.local("B", "sdb1", false);
        StatusMenu menu(bed.engine.state, bed.engine.commands);
        menu.popup({}, QPoint(10, 10));
        QTRY_VERIFY(menu.isOpen());
        const QList<QAction*> entries = menu.menu().actions();
        QVERIFY(actionOf(menu, "Mount All")->isEnabled());
        MenuRowWidget* row = rowOf(menu, b.id);
        QVERIFY(row);
        QCOMPARE(row->row().detail, QStringLiteral("not mounted \u00b7 1.0 GB"));

        QSignalSpy inFlight(&bed.actions, &DriveActions::inFlightChanged);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 11));
        settle(bed);
        QCOMPARE(inFlight.count(), 1);
        QVERIFY(bed.request("sdb1"));
        QCOMPARE(row->row().detail, QStringLiteral("mounting\u2026"));
        QVERIFY(!row->row().enabled);

        QSignalSpy drives(&bed.disks, &DiskManager::drivesChanged);
        bed.answer("sdb1");
        QVERIFY(drives.count() > 0);
        QCOMPARE(row->row().detail, QStringLiteral("mounted"));
        QCOMPARE(row->row().mark, MenuItem::Mark::check);
        QVERIFY(!actionOf(menu, "Mount All")->isEnabled());
        QCOMPARE(menu.menu().actions(), entries);
        QVERIFY(menu.menu().isVisible());
    }

    // A volume mounted read-only and one almost full: their rows say so in the warning colour's
    // flag; a picture of the menu when BERTHLINE_SHOTS names a folder.
    void readOnlyAndAlmostFullRows()
    {
        MenuBed bed;
        FakeDiskService::Disk mac = FakeDiskService::volume(
            "sdb1", "Mac Rushes", "0b9c5a3e-0099-4a2b-9c3d-aaaaaaaaaaaa", "sdb");
        mac.description->volumePath = QUrl::fromLocalFile("/media/test/Mac Rushes");
        mac.description->readOnly = true;
        mac.description->filesystemType = QStringLiteral("hfsplus");
        bed.service.add("sdb", FakeDiskService::volume("sdb", {}, {}));
        bed.service.add("sdb1", mac);
        const Drive full = bed.local("Renders", "sdc1", true);
        bed.local("Archive", "sdd1", false);
        const qint64 gb = 1'000'000'000;
        bed.setSpace(*full.mountURL, {3 * gb, 100 * gb});
        bed.setSpace(QUrl::fromLocalFile("/media/test/Mac Rushes"), {40 * gb, 100 * gb});
        bed.settle();
        StatusMenu menu(bed.engine.state, bed.engine.commands);
        menu.popup({}, QPoint(10, 10));
        QTRY_VERIFY(menu.isOpen());
        const QString macId = QStringLiteral("0B9C5A3E-0099-4A2B-9C3D-AAAAAAAAAAAA");
        QTRY_VERIFY([&] {
            settle(bed);
            return rowOf(menu, full.id)->row().detail.contains("free of");
        }());
        QTRY_VERIFY([&] {
            settle(bed);
            return rowOf(menu, macId)->row().detail.contains("free of");
        }());
        QCOMPARE(rowOf(menu, macId)->row().detail, "40.0 GB free of 100.0 GB \u00b7 read-only");
        QVERIFY(rowOf(menu, macId)->row().warning);
        QCOMPARE(rowOf(menu, full.id)->row().detail, "3.0 GB free of 100.0 GB");
        QVERIFY(rowOf(menu, full.id)->row().warning);
        if (const QString shots = qEnvironmentVariable("BERTHLINE_SHOTS"); !shots.isEmpty())
            QVERIFY(menu.menu().grab().save(shots + "/tray-readonly-almostfull.png"));
    }

    // A pill acts on its project and leaves the menu open; the project row follows.
    void pillLeavesMenuOpen()
    {
        MenuBed bed;
        const Drive a = bed.local("A", "sda1", false);
        const Project project = MenuBed::project("Feature", {a.id});
        bed.configure([&](AppConfig& c) { c.projects = {project}; });
        StatusMenu menu(bed.engine.state, bed.engine.commands);
        menu.popup({}, QPoint(10, 10));
        QTRY_VERIFY(menu.isOpen());
        MenuRowWidget* row = rowOf(menu, project.id.toString());
        QVERIFY(row);
        QTRY_COMPARE(row->pillRects().size(), 2);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->pillRects()[0].center().toPoint());
        settle(bed);
        QVERIFY(bed.request("sda1"));
        QCOMPARE(row->row().detail, QStringLiteral("mounting\u2026"));
        QVERIFY(!row->row().pills[0].enabled);
        QVERIFY(menu.menu().isVisible());
    }

    // A drive whose media folder shows up as it mounts gains an Avid command: the open menu is
    // rebuilt to offer it.
    void newAvidCommandRebuilds()
    {
        MenuBed bed;
        bed.service.mountRoot = bed.dir.path();
        QVERIFY(QDir().mkpath(bed.dir.filePath("Media/Avid MediaFiles")));
        const Drive media = bed.local("Media", "sdb1", false);
        StatusMenu menu(bed.engine.state, bed.engine.commands);
        menu.popup({}, QPoint(10, 10));
        QTRY_VERIFY(menu.isOpen());
        QPointer<MenuRowWidget> row = rowOf(menu, media.id);
        QSignalSpy avid(&bed.media, &MediaSettings::avidStatesChanged);
        bed.actions.mountBatch({media});
        settle(bed);
        bed.answer("sdb1");
        QCOMPARE(avid.count(), 1);
        QVERIFY(!row);
        QCOMPARE(rowOf(menu, media.id)->row().detail, QStringLiteral("Avid \u2713 \u00b7 mounted"));
        menu.showAlternates(MenuItem::Modifier::control);
        QCOMPARE(rowOf(menu, media.id)->shown().title,
                 QStringLiteral("Deactivate Avid media on Media"));
        QCOMPARE(rowOf(menu, media.id)->shown().detail,
                 QStringLiteral("rename folder so Avid ignores it"));
    }

    // An unplugged drive leaves the open menu, which stays on screen throughout: its window is
    // never taken down on the way (that would end the popup's grab, and the menu with it).
    void unplugWhileOpenRebuilds()
    {
        MenuBed bed;
        const Drive a = bed.local("A", "sda1", true);
        const Drive b = bed.local("B", "sdb1", false);
        StatusMenu menu(bed.engine.state, bed.engine.commands);
        menu.popup({}, QPoint(10, 10));
        QTRY_VERIFY(menu.isOpen());
        QWindow* window = menu.menu().windowHandle();
        QVERIFY(window && window->isVisible());
        QSignalSpy shown(window, &QWindow::visibleChanged);
        QPointer<MenuRowWidget> row = rowOf(menu, b.id);
        bed.unplug("sdb");
        QVERIFY(!row);
        QVERIFY(!rowOf(menu, b.id));
        QVERIFY(rowOf(menu, a.id));
        QVERIFY(menu.menu().isVisible());
        QCOMPARE(shown.count(), 0);
        QVERIFY(window->isVisible());
    }

    void closedMenuIsLeftAlone()
    {
        MenuBed bed;
        const Drive a = bed.local("A", "sda1", true);
        StatusMenu menu(bed.engine.state, bed.engine.commands);
        menu.popup({}, QPoint(10, 10));
        QTRY_VERIFY(menu.isOpen());
        menu.close();
        QVERIFY(!menu.isOpen());
        const QList<QAction*> entries = menu.menu().actions();
        MenuRowWidget* row = rowOf(menu, a.id);
        bed.actions.unmountBatch({a});
        bed.settle();
        bed.unplug("sda");
        QCOMPARE(menu.menu().actions(), entries);
        QCOMPARE(row->row().detail, QStringLiteral("mounted"));
        // The next opening shows the truth.
        menu.popup({}, QPoint(10, 10));
        QTRY_VERIFY(menu.isOpen());
        QVERIFY(!rowOf(menu, a.id));
        QVERIFY(visibleTexts(menu).contains("No external drives connected"));
    }

    // Holding a key turns rows into their alternates and letting go turns them back; a share
    // has no eject command. Only the rows change: the menu keeps its entries, its size and the
    // place and look of every other entry (the shortcut column of the foot included).
    void alternatesSwapOnlyTheRows()
    {
        MenuBed bed;
        const Drive a = bed.local("A", "sda1", true);
        const Drive nas = bed.addShare("NAS", true);
        StatusMenu menu(bed.engine.state, bed.engine.commands);
        menu.popup({}, QPoint(10, 10));
        QTRY_VERIFY(menu.isOpen());
        MenuRowWidget* row = rowOf(menu, a.id);
        QCOMPARE(row->shown().title, QStringLiteral("A"));
        const QList<QAction*> entries = menu.menu().actions();
        const QSize size = menu.menu().size();
        const int footTop = menu.menu().actionGeometry(actionOf(menu, "Mount All")).top();
        const QRect foot(0, footTop, size.width(), size.height() - footTop);
        const QImage before = menu.menu().grab().toImage();

        menu.showAlternates(MenuItem::Modifier::alt);
        QCOMPARE(row->shown().title, QStringLiteral("Eject A"));
        QCOMPARE(row->shown().detail, QStringLiteral("power down \u00b7 safe to unplug"));
        QCOMPARE(row->shown().action, MenuItem::Action::eject);
        QCOMPARE(rowOf(menu, nas.id)->shown().title, QStringLiteral("NAS"));
        QCOMPARE(menu.menu().actions(), entries);
        QCOMPARE(menu.menu().size(), size);
        QCOMPARE(menu.menu().sizeHint().width(), size.width());
        const QImage held = menu.menu().grab().toImage();
        QCOMPARE(held.copy(foot), before.copy(foot));
        QVERIFY(held != before);

        menu.showAlternates(MenuItem::Modifier::none);
        QCOMPARE(row->shown().title, QStringLiteral("A"));
        QCOMPARE(menu.menu().grab().toImage(), before);
    }

    // The row under the pointer stays highlighted when it turns into its alternate, and a
    // click then runs the alternate.
    void alternateUnderPointerIsHighlighted()
    {
        MenuBed bed;
        const Drive a = bed.local("A", "sda1", false);
        StatusMenu menu(bed.engine.state, bed.engine.commands);
        menu.popup({}, QPoint(10, 10));
        QTRY_VERIFY(menu.isOpen());
        MenuRowWidget* row = rowOf(menu, a.id);
        const QColor highlight = row->palette().color(QPalette::Active, QPalette::Highlight);
        // Inside the highlight's rounded band, left of any text.
        const QPoint band(int(RowGeometry::highlightInset) + 4, row->height() / 2);
        QCOMPARE(row->grab().toImage().pixelColor(band) == highlight, false);
        QTest::mouseMove(row, QPoint(40, row->height() / 2));
        QTRY_COMPARE(row->grab().toImage().pixelColor(band), highlight);

        menu.showAlternates(MenuItem::Modifier::alt);
        QCOMPARE(row->shown().title, QStringLiteral("Eject A"));
        QCOMPARE(row->grab().toImage().pixelColor(band), highlight);

        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
        settle(bed);
        QCOMPARE(bed.actions.inFlight().value(a.id), DriveActions::ejecting);
        QVERIFY(menu.menu().isVisible());
    }

    // The eject-all confirmation is asked with the menu out of the way.
    void ejectAllClosesMenuFirst()
    {
        MenuBed bed;
        bed.local("A", "sda1", true);
        StatusMenu menu(bed.engine.state, bed.engine.commands);
        bed.actions.dismissMenu = [&] { menu.close(); };
        bool openWhileAsked = true;
        bed.alerts.whileShown = [&](const FakeAlerts::Shown&) { openWhileAsked = menu.isOpen(); };
        menu.popup({}, QPoint(10, 10));
        QTRY_VERIFY(menu.isOpen());
        actionOf(menu, "Eject All (safe to unplug)")->trigger();
        settle(bed);
        QCOMPARE(bed.alerts.shown.size(), 1);
        QVERIFY(!openWhileAsked);
        QVERIFY(bed.service.pending.isEmpty()); // answered "Cancel"
    }
};

QTEST_MAIN(TestStatusMenu)
#include "tst_statusmenu.moc"

/*
 * Runs one disk setup from start to finish: the test bed supplies a disk, a template file is put
 * into a redirected configuration folder, and the sheet's fields are filled and its button clicked
 * with synthetic input. The outcome is then compared in the sheet's log, in the engine's drive
 * list and in the stored projects. The order matters: the environment is redirected before the
 * engine exists, and the template is written before the sheet opens.
 */
#include "FakeAlerts.h"
#include "FakeNotifier.h"
#include "FakeWorkspace.h"
#include "ScriptedShares.h"
#include "TestBed.h"
#include "app/Engine.h"
#include "disks/UDisks2Service.h"
#include "platform/SystemScheduler.h"
#include "setup/SetupSheetModel.h"
#include "setup/UDisks2SetupDisks.h"
#include "ui/settings/SetupSheet.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// A blank loop disk built into an exFAT card through the setup sheet's own controls, on the
// real UDisks2: the engine as the application builds it, only alerts and notifications scripted.
class TestSetupSheetUDisks : public QObject
{
    Q_OBJECT

    TestBed* bed = nullptr;
    QTemporaryDir home;

    static void choose(QComboBox* combo, const QString& id)
    {
        // Entry 0 is refused as well as -1 for a missing id, so the id has to sit further down the
        // list.
        const int index = combo->findData(id);
        QVERIFY2(index > 0, qPrintable(id + " not offered"));
        combo->setCurrentIndex(index);
        // QComboBox emits activated() only for a user's own choice, not for setCurrentIndex(), so
        // it is emitted by hand for the slots connected to it.
        Q_EMIT combo->activated(index);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The template folder lives here, not in the real home.
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        BERTHLINE_START_TESTBED(bed);
    }

    void cleanupTestCase() { delete bed; }

    void cardFromTheSheet()
    {
        const QString loop = bed->run("add-whole", {"none", "", "48"});
        QVERIFY(!loop.isEmpty());

        // Locals are destroyed in reverse order: the window goes first, then the engine, and only
        // then the services the engine was given.
        QTemporaryDir config;
        SystemScheduler scheduler;
        Background background{scheduler};
        UDisks2Service tracker;
        UDisks2SetupDisks setupDisks{tracker};
        FakeAlerts alerts;
        FakeNotifier notifier;
        FakeWorkspace workspace;
        Engine engine({scheduler, background, tracker, std::make_unique<ScriptedShares>(),
                       [](const QString&, quint16, double, ShareManager::ProbeCompletion) {},
                       alerts, notifier, workspace, config.path(), &setupDisks});
        QVERIFY(engine.start());
        QFile card(DriveTemplate::folder() + "/card.json");
        QVERIFY(card.open(QIODevice::WriteOnly));
        // With the project E2E typed in below, {PROJECT}_CARD becomes E2E_CARD.
        card.write(R"({"name": "Card", "scheme": "EXFAT", "createProject": true,
                       "volumes": [{"name": "{PROJECT}_CARD", "avid": "active"}]})");
        card.close();

        QWidget window;
        window.show();
        SetupSheet* sheet =
            SetupSheet::open(engine.setup.get(), engine.actions, workspace, &window);
        QVERIFY(sheet);
        auto* disk = sheet->findChild<QComboBox*>("disk");
        QTRY_VERIFY_WITH_TIMEOUT(disk->findData(loop) > 0, 20000);
        choose(disk, loop);
        choose(sheet->findChild<QComboBox*>("template"), "Card");
        QTest::keyClicks(sheet->findChild<QLineEdit*>("project"), "E2E");
        QTest::keyClicks(sheet->findChild<QLineEdit*>("confirmation"), "ERASE");
        // Set before the click: the alert is expected to have been shown by the time mouseClick()
        // returns.
        alerts.answers = {0};
        QTest::mouseClick(sheet->findChild<QPushButton*>("run"), Qt::LeftButton);
        QCOMPARE(alerts.shown.size(), 1);
        QCOMPARE(alerts.shown.first().title, "Erase " + loop + "?");

        const SetupSheetModel& model = sheet->model();
        // The wait ends on failure as well as on success; the error check tells them apart.
        QTRY_VERIFY_WITH_TIMEOUT(model.phase() != SetupSheetModel::Phase::running, 180000);
        QCOMPARE(model.error(), std::nullopt);
        const QStringList lines =
            sheet->findChild<QPlainTextEdit*>("log")->toPlainText().split('\n');
        QCOMPARE(lines.last(), "Done.");
        QVERIFY(lines.contains("✓ E2E_CARD"));
        if (const QString shots = qEnvironmentVariable("BERTHLINE_SHOTS"); !shots.isEmpty())
            sheet->grab().save(shots + "/6-loop-card.png");

        QList<Drive> drives;
        for (const Drive& drive : engine.disks.drives())
            if (drive.physicalDisk == loop)
                drives.append(drive);
        // Checked first, because QCOMPARE leaves the function on a mismatch and first() needs a
        // list that is not empty.
        QCOMPARE(drives.size(), 1);
        QCOMPARE(drives.first().name, "E2E_CARD");
        QVERIFY(drives.first().isMounted());
        QVERIFY(
            QFileInfo(drives.first().mountURL->toLocalFile() + "/Avid MediaFiles/MXF/1").isDir());
        QCOMPARE(engine.store.config().projects.size(), 1);
        QCOMPARE(engine.store.config().projects.first().name, "E2E");
        QCOMPARE(engine.store.config().projects.first().driveIDs, QStringList{drives.first().id});
        QVERIFY(notifier.posted.isEmpty());

        // Only a null reply fails here; an empty one passes, unlike the check on add-whole.
        QVERIFY(!bed->run("remove-disk", {loop}).isNull());
    }
};

QTEST_MAIN(TestSetupSheetUDisks)
#include "tst_setupsheet_udisks.moc"

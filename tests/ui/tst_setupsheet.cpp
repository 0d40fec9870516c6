/*
 * Plays a user at the drive setup sheet, from choosing a disk to the end of the run, with a setup
 * engine whose disks, failures and alert answers are scripted. Work is queued in a scheduler that
 * moves when a test calls runPending() or settle(), so a run can be stopped in the middle and
 * looked at. Two lists tell what really happened: the alerts that were shown and the calls made on
 * the disks. The sheet belongs to a bare window and may be deleted during a test, so it is held by
 * a pointer that then turns null.
 */
#include "SheetBed.h"
#include "platform/MessageBoxAlerts.h"
#include "setup/SetupSheetModel.h"
#include "ui/settings/SetupSheet.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

namespace
{
// The sheet on a bare window standing in for the settings window.
struct Sheet {
    // Members are destroyed from last to first, so the window, and the sheet inside it, goes
    // before the engine and the scheduler that the sheet uses.
    SheetBed b;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // The window owns the sheet. This pointer turns null by itself when the sheet is deleted, and
    // the tests use that to see that it is gone.
    QPointer<SetupSheet> sheet;

    Sheet()
    {
        window->resize(700, 500);
        window->show();
        sheet = open();
        b.bed.scheduler.runPending(); // the disk list
    }

    // While a sheet is still there on the window, this returns that one and not a second.
    SetupSheet* open()
    {
        return SetupSheet::open(b.setup, b.bed.actions, b.bed.workspace, window.get(),
                                b.templates.path());
    }

    template <typename T> T* get(const char* name) const
    {
        // A missing child stops the whole test program with its name, so callers can use the
        // result unchecked. The sheet itself has to exist.
        T* child = sheet->findChild<T*>(QLatin1StringView(name));
        if (!child)
            qFatal("no child %s", name);
        return child;
    }
    // These look the widget up on each call and do not store it, so they also work on a sheet that
    // was opened later.
    QComboBox* disk() const { return get<QComboBox>("disk"); }
    QLineEdit* project() const { return get<QLineEdit>("project"); }
    QLineEdit* confirmation() const { return get<QLineEdit>("confirmation"); }
    QPushButton* run() const { return get<QPushButton>("run"); }
    QPushButton* close() const { return get<QPushButton>("close"); }
    QPlainTextEdit* log() const { return get<QPlainTextEdit>("log"); }
    QLabel* error() const { return get<QLabel>("error"); }

    QStringList items(const char* name) const
    {
        QStringList texts;
        const auto* combo = get<QComboBox>(name);
        for (int i = 0; i < combo->count(); ++i)
            texts.append(combo->itemText(i));
        return texts;
    }

    // As the user does it: the disk picked with the keyboard, the fields typed.
    void fill(const QString& name, const QString& confirm)
    {
        // Meant for a fresh sheet: one Down goes from "Choose…" to the first disk, and the typed
        // text is added to what the fields already hold.
        disk()->setFocus();
        QTest::keyClick(disk(), Qt::Key_Down);
        QTest::keyClicks(project(), name);
        QTest::keyClicks(confirmation(), confirm);
    }

    void shoot(const QString& file) const
    {
        // Does nothing unless BERTHLINE_SHOTS names a folder.
        if (const QString shots = qEnvironmentVariable("BERTHLINE_SHOTS"); !shots.isEmpty())
            sheet->grab().save(shots + "/" + file);
    }
};
} // namespace

// The drive setup sheet as the user sees it, on a scripted setup engine: the form and its rule,
// the final question, a run failing and succeeding, and a run that outlives its sheet.
class TestSetupSheet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void opensEmpty()
    {
        Sheet s;
        QVERIFY(s.sheet->isVisible());
        QCOMPARE(s.sheet->width(), 560);
        QCOMPARE(s.sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(s.sheet->parentWidget(), s.window.get());
        QStringList texts;
        for (const QLabel* label : s.sheet->findChildren<QLabel*>())
            texts.append(label->text());
        QVERIFY(texts.contains("Set Up a New Drive"));
        QVERIFY(texts.contains("Erases a whole external disk and creates the volumes, folders, "
                               "and settings from a template. Internal disks are never listed."));
        for (const char* row :
             {"Disk to erase", "Template", "Project name", "Will create", "Type ERASE to confirm"})
            QVERIFY2(texts.contains(row), row);
        QCOMPARE(s.items("disk"), QStringList({"Choose…", "Acme Stick · 64.0 GB · sdb"}));
        // The disk has to be picked by the user even when there is just one. The template, in
        // contrast, starts on a real entry.
        QCOMPARE(s.disk()->currentIndex(), 0);
        QCOMPARE(s.items("template"),
                 QStringList({"Choose…", "Card (exFAT, 1 volume)", "Studio (ext4, 2 volumes)"}));
        QCOMPARE(s.get<QComboBox>("template")->currentText(), "Card (exFAT, 1 volume)");
        QCOMPARE(s.project()->placeholderText(), "COASTLINE");
        const auto* willCreate = s.get<QLabel>("willCreate");
        // With no name typed, {PROJECT} stays as it is; the example name in the empty field is not
        // put in.
        QCOMPARE(willCreate->text(), "{PROJECT}_CARD");
        QVERIFY(QFontInfo(willCreate->font()).fixedPitch());
        QVERIFY(!s.get<QLabel>("contents")->isVisible());
        QVERIFY(!s.log()->isVisible());
        QVERIFY(!s.error()->isVisible());
        QVERIFY(!s.get<QProgressBar>("spinner")->isVisible());
        QCOMPARE(s.close()->text(), "Cancel");
        QVERIFY(s.close()->isEnabled());
        QVERIFY(!s.run()->isEnabled());
        // It is the default button even while disabled, so Return starts working as soon as the
        // form is complete.
        QVERIFY(s.run()->isDefault());
        s.shoot("1-empty.png");

        QTest::mouseClick(s.get<QPushButton>("openFolder"), Qt::LeftButton);
        QCOMPARE(s.b.bed.workspace.opened, QStringList({s.b.templates.path()}));
        // Escape is Cancel.
        QTest::keyClick(s.sheet, Qt::Key_Escape);
        QVERIFY(!s.sheet->isVisible());
        // The sheet is deleted later, not at once, and no event loop runs here to do it. Sending
        // the deferred deletions by hand lets the pointer turn null before the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!s.sheet);
    }

    void buttonFollowsTheRule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<bool>("enabled");
        // The confirmation has to be exactly ERASE, with case and blanks counted, while the name
        // needs something other than blanks and may have blanks around it.
        QTest::newRow("ready") << "COASTLINE"
                               << "ERASE" << true;
        QTest::newRow("lower case") << "COASTLINE"
                                    << "erase" << false;
        QTest::newRow("trailing blank") << "COASTLINE"
                                        << "ERASE " << false;
        QTest::newRow("leading blank") << "COASTLINE"
                                       << " ERASE" << false;
        QTest::newRow("blank name") << "   "
                                    << "ERASE" << false;
        QTest::newRow("name with blanks") << " A "
                                          << "ERASE" << true;
    }

    void buttonFollowsTheRule()
    {
        QFETCH(QString, name);
        QFETCH(QString, confirm);
        QFETCH(bool, enabled);
        Sheet s;
        s.fill(name, confirm);
        QCOMPARE(s.disk()->currentText(), "Acme Stick · 64.0 GB · sdb");
        QCOMPARE(s.run()->isEnabled(), enabled);
        // Return presses the button, only when it can be pressed.
        QTest::keyClick(s.confirmation(), Qt::Key_Return);
        // The final question is the first thing a press leads to, so one alert means that the
        // button was pressed and none that it was not.
        QCOMPARE(s.b.bed.alerts.shown.size(), enabled ? 1 : 0);
    }

    void currentContentsInRed()
    {
        Sheet s;
        s.b.bed.add("sdb1", "OLD_MEDIA", "11111111-2222-3333-4444-555555555555", "sdb", true);
        s.b.bed.add("sdb2", "OLD_GFX", "11111111-2222-3333-4444-666666666666", "sdb", false);
        // The disk list was already read when the sheet opened, so the new volumes appear only
        // after a refresh and a turn of the scheduler.
        QTest::mouseClick(s.get<QPushButton>("refresh"), Qt::LeftButton);
        s.b.bed.scheduler.runPending();
        s.fill("COASTLINE", "");
        const auto* contents = s.get<QLabel>("contents");
        QVERIFY(contents->isVisible());
        // The names come sorted, not in the order added, and the unmounted volume is listed along
        // with the mounted one.
        QCOMPARE(contents->text(), "Currently contains: OLD_GFX, OLD_MEDIA");
        QCOMPARE(contents->palette().color(QPalette::WindowText).red(), 0xd0);
        // An exFAT label holds 11 characters, so COASTLINE_CARD, with 14, is shown as it will be
        // stored: COASTLINE_C.
        QCOMPARE(s.get<QLabel>("willCreate")->text(), "COASTLINE_C");
        s.shoot("2b-contains.png");
    }

    void failsThenSucceeds()
    {
        Sheet s;
        s.fill("P", "ERASE");
        s.get<QComboBox>("template")->setFocus();
        // One Down goes from Card to Studio. Its second volume has no {PROJECT} in its name, so
        // that one stays GFX whatever is typed.
        QTest::keyClick(s.get<QComboBox>("template"), Qt::Key_Down);
        QCOMPARE(s.get<QLabel>("willCreate")->text(), "P_MEDIA\nGFX");
        s.shoot("2-ready.png");

        // "Cancel" in the final question erases nothing.
        s.b.disks.calls.clear();
        // No answer is scripted for this first question, and that has the effect of Cancel.
        QTest::keyClick(s.confirmation(), Qt::Key_Return);
        QCOMPARE(s.b.bed.alerts.shown.size(), 1);
        QCOMPARE(s.b.bed.alerts.shown.first().title, "Erase Acme Stick?");
        QCOMPARE(s.b.bed.alerts.shown.first().info,
                 "Everything on sdb (64.0 GB) will be lost. This cannot be undone.");
        QCOMPARE(s.b.bed.alerts.shown.first().buttonTitles(), QStringList({"Erase", "Cancel"}));
        // Erase is the first button, but Return must not pick it.
        QCOMPARE(s.b.bed.alerts.shown.first().defaultTitle(), "Cancel");
        QVERIFY(s.b.bed.alerts.shown.first().buttons.first().destructive);
        // Lets all queued work finish before looking, so that a run started by mistake would have
        // left its calls.
        s.b.settle();
        QVERIFY(s.b.disks.calls.isEmpty());
        QVERIFY(!s.log()->isVisible());

        // A run that fails half-way.
        s.b.disks.failures.insert("volume 2", "Not enough space");
        // The answer is the index of a button: 0 is Erase.
        s.b.bed.alerts.answers = {0};
        QTest::mouseClick(s.run(), Qt::LeftButton);
        QVERIFY(s.b.setup.isRunning());
        QVERIFY(!s.run()->isEnabled());
        s.b.settle();
        QVERIFY(s.error()->isVisible());
        QCOMPARE(s.error()->text(), "Couldn't add GFX:\nNot enough space");
        QCOMPARE(s.error()->palette().color(QPalette::WindowText).red(), 0xd0);
        QVERIFY(s.get<QGroupBox>("")->isEnabled());
        // After a failure the form is open again with its text kept, which is what makes the retry
        // below possible.
        QCOMPARE(s.confirmation()->text(), "ERASE");
        QVERIFY(s.run()->isEnabled());
        QCOMPARE(s.close()->text(), "Cancel");
        s.shoot("4-failed.png");

        // Again at once, nothing retyped.
        s.b.disks.failures.clear();
        s.b.bed.alerts.answers = {0};
        QTest::keyClick(s.confirmation(), Qt::Key_Return);
        // This gets the run as far as waiting for the volumes and no further; settle() below takes
        // it to the end.
        s.b.bed.scheduler.runPending();
        // Waiting for the new volumes: nothing can be changed or closed meanwhile.
        QVERIFY(s.b.setup.isRunning());
        QVERIFY(!s.error()->isVisible());
        QVERIFY(!s.get<QGroupBox>("")->isEnabled());
        QVERIFY(!s.get<QPushButton>("refresh")->isEnabled());
        QVERIFY(!s.close()->isEnabled());
        QVERIFY(!s.run()->isEnabled());
        QVERIFY(s.get<QProgressBar>("spinner")->isVisible());
        // Exactly these four lines: those of the failed run were cleared when the new one started.
        QCOMPARE(s.log()->toPlainText().split('\n'),
                 QStringList({"Erasing sdb (Acme Stick) as ext4…", "Adding volume P_MEDIA…",
                              "Adding volume GFX…", "Waiting for volumes to mount…"}));
        s.shoot("3-running.png");
        // Escape closes an idle sheet but has to be ignored during a run.
        QTest::keyClick(s.sheet, Qt::Key_Escape);
        QVERIFY(s.sheet->isVisible());
        s.b.settle();
        const QStringList lines = s.log()->toPlainText().split('\n');
        QCOMPARE(lines.last(), "Done.");
        QVERIFY(lines.contains("✓ P_MEDIA"));
        // The same button now reads "Done", and the run button stays off although the form is
        // still filled in, so another erase needs a new sheet.
        QCOMPARE(s.close()->text(), "Done");
        QVERIFY(s.close()->isEnabled());
        QVERIFY(!s.run()->isEnabled());
        QVERIFY(!s.get<QGroupBox>("")->isEnabled());
        QVERIFY(!s.get<QProgressBar>("spinner")->isVisible());
        s.shoot("5-done.png");
        QTest::keyClick(s.confirmation(), Qt::Key_Return);
        // Three questions so far: cancelled, failed and succeeded. The Return just pressed added
        // none.
        QCOMPARE(s.b.bed.alerts.shown.size(), 3);
        QTest::mouseClick(s.close(), Qt::LeftButton);
        QVERIFY(!s.sheet->isVisible());
        QVERIFY(s.b.bed.notifier.posted.isEmpty()); // watched to the end
    }

    // The final question in the real message box: Return, pressed by habit after ERASE, takes
    // the safe answer and erases nothing.
    void returnAtTheFinalQuestionErasesNothing()
    {
        Sheet s;
        s.fill("P", "ERASE");
        s.b.disks.calls.clear();
        QString defaultButton;
        // Called while the scripted question is up. It opens the real message box and passes on
        // its result as the scripted answer, so the sheet acts on what the real box returned.
        s.b.bed.alerts.whileShown = [&](const FakeAlerts::Shown& shown) {
            // run() below blocks in the box's own event loop, so the key press has to be queued
            // beforehand; the timer fires once that loop is running.
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box)
                    return;
                defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
                if (const QString shots = qEnvironmentVariable("BERTHLINE_SHOTS"); !shots.isEmpty())
                    box->grab().save(shots + "/7-final-question.png");
                QTest::keyClick(box, Qt::Key_Return);
            });
            s.b.bed.alerts.answers = {
                MessageBoxAlerts().run(shown.title, shown.info, shown.buttons)};
        };
        QTest::keyClick(s.confirmation(), Qt::Key_Return);
        QCOMPARE(s.b.bed.alerts.shown.size(), 1);
        QCOMPARE(s.b.bed.alerts.shown.first().title, "Erase Acme Stick?");
        // Filled in by the timer, so this also proves that the box was found and the key was sent
        // to it.
        QCOMPARE(defaultButton, "Cancel");
        s.b.settle();
        QVERIFY(!s.b.setup.isRunning());
        QVERIFY(s.b.disks.calls.isEmpty());
        QVERIFY(!s.log()->isVisible());
        QVERIFY(s.run()->isEnabled());
    }

    // A project name that makes the template's labels the same once the file system cuts them:
    // the sheet names the clash and the run cannot start; a shorter name fixes it.
    void clashingNamesStopTheRun()
    {
        Sheet s;
        // Two volumes whose names differ only past what ext4 stores for a long project name.
        s.b.write("twins.json", R"({"name": "Twins", "scheme": "APFS", "createProject": false,
                                    "volumes": [{"name": "{PROJECT}_MEDIA"},
                                                {"name": "{PROJECT}_GFX"}]})");
        QTest::mouseClick(s.get<QPushButton>("refresh"), Qt::LeftButton);
        s.b.bed.scheduler.runPending();
        s.fill("LONGPROJECTNAME", "ERASE");
        s.get<QComboBox>("template")->setFocus();
        // First the Studio template: its long name is cut in the same way, but the other volume is
        // plain GFX, so the two stay different.
        QTest::keyClick(s.get<QComboBox>("template"), Qt::Key_Down);
        QCOMPARE(s.get<QLabel>("willCreate")->text(), "LONGPROJECTNAME_\nGFX");
        QTest::keyClick(s.get<QComboBox>("template"), Qt::Key_Down);
        // The template asks for APFS, and the sheet lists it as ext4, the file system that sets
        // the limit of 16 bytes.
        QCOMPARE(s.get<QComboBox>("template")->currentText(), "Twins (ext4, 2 volumes)");
        QCOMPARE(s.get<QLabel>("willCreate")->text(), "LONGPROJECTNAME_\nLONGPROJECTNAME_");
        QVERIFY(s.error()->isVisible());
        QCOMPARE(s.error()->text(),
                 "The volume names \"LONGPROJECTNAME_MEDIA\" and \"LONGPROJECTNAME_GFX\" would "
                 "both be stored as \"LONGPROJECTNAME_\" (ext4 names hold 16 bytes). Use a "
                 "shorter project name, or change the template.");
        QVERIFY(!s.run()->isEnabled());
        s.shoot("6-clash.png");
        // Everything else in the form is complete, so it is the clash alone that keeps Return from
        // asking the final question.
        QTest::keyClick(s.confirmation(), Qt::Key_Return);
        QVERIFY(s.b.bed.alerts.shown.isEmpty());

        // Selecting the text first makes the typing replace it. SHORT_MEDIA has 11 bytes and fits,
        // so the labels differ again.
        s.project()->selectAll();
        QTest::keyClicks(s.project(), "SHORT");
        QVERIFY(!s.error()->isVisible());
        QVERIFY(s.run()->isEnabled());
        QCOMPARE(s.get<QLabel>("willCreate")->text(), "SHORT_MEDIA\nSHORT_GFX");
    }

    void logFollowsTheNewestLine()
    {
        Sheet s;
        QStringList volumes;
        // Twelve volumes, P_1 to P_12 once the name is filled in, give a line each while they are
        // added, enough to overflow the log.
        for (int i = 1; i <= 12; ++i)
            volumes.append(QStringLiteral(R"({"name": "{PROJECT}_%1"})").arg(i));
        s.b.write("many.json", R"({"name": "Many", "scheme": "APFS", "createProject": false,
                                   "volumes": [)" +
                                   volumes.join(",").toUtf8() + "]}");
        // The new template has to be loaded before chooseTemplate() can pick it by name.
        s.sheet->model().reload();
        s.fill("P", "ERASE");
        s.sheet->model().chooseTemplate("Many");
        s.b.bed.alerts.answers = {0};
        QTest::mouseClick(s.run(), Qt::LeftButton);
        s.b.bed.scheduler.runPending();
        const QScrollBar* bar = s.log()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0); // more lines than the area shows
        QCOMPARE(bar->value(), bar->maximum());
        // Scrolled back by the user: the next line brings the newest into sight again.
        s.log()->verticalScrollBar()->setValue(0);
        s.b.settle();
        QCOMPARE(s.log()->toPlainText().split('\n').last(), "Done.");
        QCOMPARE(bar->value(), bar->maximum());
    }

    void refreshKeepsTheChosenDisk()
    {
        Sheet s;
        s.fill("P", "ERASE");
        s.get<QComboBox>("template")->setFocus();
        QTest::keyClick(s.get<QComboBox>("template"), Qt::Key_Down);
        SetupDisks::WholeDisk first = SheetBed::acme();
        first.id = "sda";
        first.model = "Other Disk";
        // Put in front, the new disk moves Acme Stick from row 1 to row 2. The choice has to
        // follow the disk and not the row, or the wrong one would be erased.
        s.b.disks.disks.prepend(first);
        QTest::mouseClick(s.get<QPushButton>("refresh"), Qt::LeftButton);
        s.b.bed.scheduler.runPending();
        // "Choose…" and the two disks.
        QCOMPARE(s.disk()->count(), 3);
        QCOMPARE(s.disk()->currentText(), "Acme Stick · 64.0 GB · sdb");
        QCOMPARE(s.get<QComboBox>("template")->currentText(), "Studio (ext4, 2 volumes)");
        QVERIFY(s.run()->isEnabled());

        // Unplugged: not offered, nothing to erase; back again: chosen again.
        s.b.disks.disks = {first};
        QTest::mouseClick(s.get<QPushButton>("refresh"), Qt::LeftButton);
        s.b.bed.scheduler.runPending();
        QCOMPARE(s.disk()->currentText(), "Choose…");
        QVERIFY(!s.run()->isEnabled());
        s.b.disks.disks = {first, SheetBed::acme()};
        QTest::mouseClick(s.get<QPushButton>("refresh"), Qt::LeftButton);
        s.b.bed.scheduler.runPending();
        // Nothing was picked again: the sheet remembered the choice while the disk was away.
        QCOMPARE(s.disk()->currentText(), "Acme Stick · 64.0 GB · sdb");
    }

    void runOutlivesTheSheet_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("sheet closed") << "sheet";
        QTest::newRow("settings window closed") << "window";
        QTest::newRow("settings window gone") << "deleted";
    }

    void runOutlivesTheSheet()
    {
        QFETCH(QString, how);
        Sheet s;
        s.fill("P", "ERASE");
        s.b.bed.alerts.answers = {0};
        QTest::mouseClick(s.run(), Qt::LeftButton);
        // Stops the run at its wait for the volumes, so that the sheet is closed in the middle of
        // it.
        s.b.bed.scheduler.runPending();
        QVERIFY(s.b.setup.isRunning());
        if (how == "sheet")
            s.sheet->close();
        else if (how == "window")
            s.window->close();
        else
            s.window.reset();
        // Carries out a deletion if one is queued. With a run going on, a closed sheet must be
        // hidden and not deleted, or it could not be shown again below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!s.sheet || !s.sheet->isVisible());
        // Null when the window was deleted, as the sheet went with it; the run still has to finish
        // in that case.
        if (s.sheet) {
            // Opened again meanwhile: the same sheet, with the run going on in it.
            s.window->show();
            QCOMPARE(s.open(), s.sheet.data());
            QVERIFY(s.log()->isVisible());
            // Closed once more, so that nobody is watching when the run ends. A run watched to its
            // end posts no notification.
            s.sheet->close();
        }
        QVERIFY(s.b.bed.notifier.posted.isEmpty());
        s.b.settle();
        // One notification in all three cases, and not before the run is over.
        QCOMPARE(s.b.bed.notifier.posted.size(), 1);
        QCOMPARE(s.b.bed.notifier.posted.first().first, "Drive setup finished");
        QCOMPARE(s.b.bed.notifier.posted.first().second, "Acme Stick (sdb) is set up for P.");
        // The run also adds its project to the config without a sheet to look at.
        QCOMPARE(s.b.bed.store.config().projects.size(), 1);
        // Its run over, the hidden sheet is gone: the next one starts empty.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!s.sheet);
        // With the window deleted there is nothing to open a new sheet on.
        if (s.window) {
            s.sheet = s.open();
            QVERIFY(s.project()->text().isEmpty());
            QVERIFY(!s.log()->isVisible());
        }
    }
};

QTEST_MAIN(TestSetupSheet)
#include "tst_setupsheet.moc"

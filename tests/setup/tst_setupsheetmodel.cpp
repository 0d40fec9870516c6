/*
 * Checks the decisions behind the setup sheet in two groups. The first tests feed rows of data to
 * static functions of the model and need no disk service. The later ones build a model on a
 * scripted bed, where disk answers wait until the test lets them through, so a test can look at
 * the state before and after each answer. There a run goes from reload and the choices, through
 * the question that start asks, to settle, which lets the work finish; phase, error, log, stored
 * projects and notifications are then compared. Scripted answers and failures have to be in place
 * before start.
 */
#include "SheetBed.h"
#include "setup/SetupSheetModel.h"

#include <QTest>

using Phase = SetupSheetModel::Phase;
using Controls = SetupSheetModel::Controls;

// The setup sheet without its widgets: the rule that allows the erase, the texts it shows, the
// controls each state allows, and the run as the sheet drives it on a scripted disk service.
class TestSetupSheetModel : public QObject
{
    Q_OBJECT

    static DriveTemplate avid() { return DriveTemplate::defaultTemplate(); }

private Q_SLOTS:
    // Each row changes one input of the first row, so a failing row names the broken rule. The
    // confirmation must equal ERASE exactly and is not trimmed, while the name needs at least one
    // character left once blanks and tabs at its ends are gone: " A " passes, " \t \t" does not.
    void canRun_data()
    {
        QTest::addColumn<bool>("disk");
        QTest::addColumn<bool>("tmpl");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<bool>("ready");

        QTest::newRow("all there") << true << true << "COASTLINE"
                                   << "ERASE" << true;
        QTest::newRow("no disk") << false << true << "COASTLINE"
                                 << "ERASE" << false;
        QTest::newRow("no template") << true << false << "COASTLINE"
                                     << "ERASE" << false;
        QTest::newRow("lower case") << true << true << "COASTLINE"
                                    << "erase" << false;
        QTest::newRow("mixed case") << true << true << "COASTLINE"
                                    << "Erase" << false;
        QTest::newRow("leading blank") << true << true << "COASTLINE"
                                       << " ERASE" << false;
        QTest::newRow("trailing blank") << true << true << "COASTLINE"
                                        << "ERASE " << false;
        QTest::newRow("trailing tab") << true << true << "COASTLINE"
                                      << "ERASE\t" << false;
        QTest::newRow("not typed") << true << true << "COASTLINE"
                                   << "" << false;
        QTest::newRow("twice") << true << true << "COASTLINE"
                               << "ERASEERASE" << false;
        QTest::newRow("empty name") << true << true << ""
                                    << "ERASE" << false;
        QTest::newRow("blanks") << true << true << "  "
                                << "ERASE" << false;
        QTest::newRow("tab") << true << true << "\t"
                             << "ERASE" << false;
        QTest::newRow("blanks and tabs") << true << true << " \t \t"
                                         << "ERASE" << false;
        QTest::newRow("blanks around") << true << true << " A "
                                       << "ERASE" << true;
        QTest::newRow("tabs around") << true << true << "\tA\t"
                                     << "ERASE" << true;
        QTest::newRow("one letter") << true << true << "A"
                                    << "ERASE" << true;
    }

    void canRun()
    {
        QFETCH(bool, disk);
        QFETCH(bool, tmpl);
        QFETCH(QString, name);
        QFETCH(QString, confirmation);
        QFETCH(bool, ready);
        QCOMPARE(SetupSheetModel::inputsReady(disk, tmpl, name, confirmation), ready);
        // The same answer is passed on to the idle controls, so the run button is shown to follow
        // the rule and not to add one of its own.
        QCOMPARE(SetupSheetModel::controls(
                     Phase::idle, SetupSheetModel::inputsReady(disk, tmpl, name, confirmation))
                     .run,
                 ready);
    }

    // Trimming takes spaces and tabs from the two ends and nothing else. QString::trimmed() would
    // not pass here, since it also strips the line feeds and the no-break space that two of the
    // rows expect to keep.
    void trimmedName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("used");
        QTest::newRow("as is") << "COASTLINE"
                               << "COASTLINE";
        QTest::newRow("blanks") << "  COASTLINE "
                                << "COASTLINE";
        QTest::newRow("tabs and blanks") << "\t COAST LINE\t "
                                         << "COAST LINE";
        QTest::newRow("inner blanks kept") << "A  B"
                                           << "A  B";
        QTest::newRow("line breaks are not blanks") << "\nA\n"
                                                    << "\nA\n";
        QTest::newRow("no-break space is not a blank") << "\u00A0A"
                                                       << "\u00A0A";
        // The result is empty and not a blank, which is how a name of blanks and tabs comes to
        // count as missing.
        QTest::newRow("only blanks") << " \t "
                                     << "";
    }

    void trimmedName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, used);
        QCOMPARE(SetupSheetModel::trimmedName(typed), used);
    }

    // A failed run gives the same controls as an idle sheet, so the user can try again. Running
    // locks everything, closing included, and shows the spinner. After a finished run the form and
    // the run button stay off even though the inputs are still ready; refresh and close come back,
    // and the close button changes its title.
    void controlsPerPhase_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<Controls>("controls");
        // form, refresh, close, run, spinner, close title
        QTest::newRow("idle, not ready")
            << Phase::idle << false << Controls{true, true, true, false, false, "Cancel"};
        QTest::newRow("idle, ready")
            << Phase::idle << true << Controls{true, true, true, true, false, "Cancel"};
        QTest::newRow("running") << Phase::running << true
                                 << Controls{false, false, false, false, true, "Cancel"};
        QTest::newRow("failed, ready")
            << Phase::failed << true << Controls{true, true, true, true, false, "Cancel"};
        QTest::newRow("failed, not ready")
            << Phase::failed << false << Controls{true, true, true, false, false, "Cancel"};
        QTest::newRow("finished") << Phase::finished << true
                                  << Controls{false, true, true, false, false, "Done"};
    }

    void controlsPerPhase()
    {
        QFETCH(Phase, phase);
        QFETCH(bool, ready);
        QFETCH(Controls, controls);
        QCOMPARE(SetupSheetModel::controls(phase, ready), controls);
    }

    // Sizes use decimal units with one digit: 104'857'600 bytes divided by 1'000'000 is 104.86,
    // shown as 104.9 MB. A size of zero is written as "0 bytes" and the disk keeps its label.
    void pickerTexts_data()
    {
        QTest::addColumn<PhysicalDisk>("disk");
        QTest::addColumn<QString>("label");
        QTest::newRow("usual") << PhysicalDisk{"sdb", "Samsung PSSD T7", 1'000'204'886'016, {}, {}}
                               << "Samsung PSSD T7 · 1.0 TB · sdb";
        QTest::newRow("small") << PhysicalDisk{"loop3", "loop3", 104'857'600, {}, {}}
                               << "loop3 · 104.9 MB · loop3";
        QTest::newRow("no size") << PhysicalDisk{"sdc", "Card Reader", 0, {}, {}}
                                 << "Card Reader · 0 bytes · sdc";
        // The line feed is replaced by U+240A, its visible symbol, so a name reported by the
        // hardware cannot break the label into two lines.
        QTest::newRow("line feed in the model")
            << PhysicalDisk{"sdd", "Evil\nDisk", 2'000'000'000, {}, {}}
            << "Evil\u240ADisk · 2.0 GB · sdd";
    }

    void pickerTexts()
    {
        QFETCH(PhysicalDisk, disk);
        QFETCH(QString, label);
        QCOMPARE(SetupSheetModel::diskLabel(disk), label);
    }

    void templateText()
    {
        // What is built here, not what the scheme is called elsewhere.
        QCOMPARE(SetupSheetModel::templateLabel(avid()),
                 "Avid project SSD (multi-volume) (ext4, 7 volumes)");
        // The template lists A and B but the label counts one volume, because an exFAT disk is
        // built with a single volume here. It also pins the singular word and the spelling exFAT
        // for a scheme written in lower case.
        DriveTemplate tmpl{"Two\nLines", "exfat", {{"A"}, {"B"}}, false};
        QCOMPARE(SetupSheetModel::templateLabel(tmpl), "Two\u240ALines (exFAT, 1 volume)");
    }

    void willCreate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("names");
        const auto all = [](const QString& p) {
            QStringList names;
            for (const char* suffix : {"MEDIA", "GFX", "SFX", "MUSIC", "VO", "RENDER", "ARCHIVAL"})
                names.append(p + "_" + suffix);
            return names;
        };
        // As ext4 stores them: 16 bytes at most.
        QStringList coastline = all("COASTLINE");
        // COASTLINE_ARCHIVAL has 18 bytes and loses its last two. COASTLINE_RENDER has exactly 16
        // and stays whole, so this is the one entry that differs from the plain names.
        coastline.last() = "COASTLINE_ARCHIV";
        // Without a usable name the placeholder is shown as it stands and the length limit is not
        // applied: {PROJECT}_ARCHIVAL keeps its 18 characters.
        QTest::newRow("no name yet") << "" << all("{PROJECT}");
        QTest::newRow("blank name") << "   " << all("{PROJECT}");
        QTest::newRow("name") << "COASTLINE" << coastline;
        // The run trims the name, so the preview shows what it will really create.
        QTest::newRow("blanks around") << " COASTLINE\t" << coastline;
    }

    void willCreate()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, names);
        QCOMPARE(SetupSheetModel::willCreate(avid(), name), names);
    }

    // A name long enough that the volumes' labels come out the same cannot be run, and says so.
    void nameProblem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("problem");
        QTest::newRow("blank") << "" << false;
        QTest::newRow("short") << "COASTLINE" << false;
        // The name has 15 characters, so with the underscore it fills all 16 bytes. Nothing of the
        // suffix is left, and the seven volumes would all be labelled LONGPROJECTNAME_.
        QTest::newRow("labels cut to one") << "LONGPROJECTNAME" << true;
    }

    void nameProblem()
    {
        QFETCH(QString, name);
        QFETCH(bool, problem);
        const std::optional<QString> found = SetupSheetModel::nameProblem(avid(), name);
        // A mismatch returns from the test here, so found holds a value when the text is read
        // below. That text has to quote the shared label, so the user sees what clashes.
        QCOMPARE(found.has_value(), problem);
        if (problem)
            QVERIFY2(found->contains("\"LONGPROJECTNAME_\""), qPrintable(*found));
    }

    // Both placeholders in one name are replaced, giving X-X, and a name without a placeholder is
    // kept as written.
    void willCreateEveryPlaceholder()
    {
        DriveTemplate tmpl{"T", "APFS", {{"{PROJECT}-{PROJECT}"}, {"Fixed"}}, false};
        QCOMPARE(SetupSheetModel::willCreate(tmpl, "X"), QStringList({"X-X", "Fixed"}));
    }

    void outcomeNotice_data()
    {
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        // U+FE0E asks for the plain text form of the warning sign instead of the emoji. Log lines
        // that start with this prefix are repeated in the notice; the lines with a check mark are
        // not.
        const QString warn = QStringLiteral("\u26A0\uFE0E ");
        QTest::newRow("success") << QStringList{"Erasing sdb (Acme) as ext4…", "✓ P_MEDIA"}
                                 << std::optional<QString>() << "Drive setup finished"
                                 << "Acme (sdb) is set up for P.";
        QTest::newRow("success with a volume left out")
            << QStringList{"✓ P_MEDIA", warn + "P_GFX didn't mount; skipped."}
            << std::optional<QString>() << "Drive setup finished"
            << "Acme (sdb) is set up for P.\n" + warn + "P_GFX didn't mount; skipped.";
        // A message means failure, and its text follows the disk in the body. An empty optional
        // means success, whatever warnings the log holds.
        QTest::newRow("failure") << QStringList{"Erasing sdb (Acme) as ext4…"}
                                 << std::optional<QString>("Erase failed:\nbusy")
                                 << "Drive setup failed"
                                 << "Acme (sdb): Erase failed:\nbusy";
    }

    void outcomeNotice()
    {
        QFETCH(QStringList, log);
        QFETCH(std::optional<QString>, message);
        QFETCH(QString, title);
        QFETCH(QString, body);
        const PhysicalDisk disk{"sdb", "Acme", 1, {}, {}};
        const auto notice = SetupSheetModel::outcomeNotice(disk, "P", log, message);
        QCOMPARE(notice.first, title);
        QCOMPARE(notice.second, body);
    }

    // Row 0 of both pickers is the placeholder, so two templates make three items and a disk list
    // that has not arrived yet makes one. The disk appears after runPending, because the listing
    // is answered through the scheduler.
    void opensEmptyAndListsLater()
    {
        SheetBed b;
        SetupSheetModel model(b.setup, b.bed.actions, b.templates.path());
        model.reload();
        // The templates at once, the first chosen; the disks a moment later.
        QCOMPARE(model.templateID(), "Card");
        QCOMPARE(model.templateItems().size(), 3);
        QCOMPARE(model.templateItems().at(1).label, "Card (exFAT, 1 volume)");
        QCOMPARE(model.templateItems().at(2).label, "Studio (ext4, 2 volumes)");
        QCOMPARE(model.diskItems().size(), 1);
        b.bed.scheduler.runPending();
        QCOMPARE(model.diskItems(),
                 QList<SetupSheetModel::Item>(
                     {{"Choose…", std::nullopt}, {"Acme Stick · 64.0 GB · sdb", "sdb"}}));
        QCOMPARE(model.diskID(), std::nullopt); // no disk is chosen for the user
        QVERIFY(!model.canRun());
        QCOMPARE(model.willCreate(), QStringList({"{PROJECT}_CARD"}));
    }

    // The disks are emptied before fill lists them, so the picker keeps just its placeholder and
    // disk() finds nothing, however complete the other inputs are.
    void noExternalDisk()
    {
        SheetBed b;
        b.disks.disks = {};
        SetupSheetModel model(b.setup, b.bed.actions, b.templates.path());
        b.fill(model);
        QCOMPARE(model.diskItems(), QList<SetupSheetModel::Item>({{"Choose…", std::nullopt}}));
        QVERIFY(!model.disk());
        QVERIFY(!model.canRun());
    }

    // Three disks are listed and one is offered. nvme0n1 is left out as internal, and sdc because
    // it has a system use at "/", although it is otherwise a copy of the disk that is offered. The
    // expected size of 2 includes the placeholder.
    void onlyExternalSafeDisksAreOffered()
    {
        SheetBed b;
        SetupDisks::WholeDisk internal{"nvme0n1", "Internal", 512'000'000'000, "x", false, {}, {}};
        SetupDisks::WholeDisk system = SheetBed::acme();
        system.id = "sdc";
        system.systemUses = {"/"};
        b.disks.disks = {internal, SheetBed::acme(), system};
        SetupSheetModel model(b.setup, b.bed.actions, b.templates.path());
        model.reload();
        b.bed.scheduler.runPending();
        QCOMPARE(model.diskItems().size(), 2);
        QCOMPARE(model.diskItems().at(1).id, "sdb");
    }

    void lateListingOfAnOlderRefresh()
    {
        // Disk work that answers when the test says so, in any order.
        struct Held final : SetupDisks {
            // Completions are kept in the order of the calls, so index 0 belongs to the first
            // reload and index 1 to the second.
            QList<ListCompletion> lists;
            void wholeDisks(ListCompletion completion) override { lists.append(completion); }
            void unmount(const QString&, Completion) override {}
            void createPartitionTable(const QString&, Completion) override {}
            void createVolume(const QString&, const VolumeLayout::Partition&,
                              VolumeCompletion) override
            {
            }
        } held;
        ActionsBed bed;
        DiskSetup setup{held, bed.disks, bed.store, bed.media, bed.scheduler};
        QTemporaryDir templates;
        SetupSheetModel model(setup, bed.actions, templates.path());
        model.reload();
        model.reload();
        QCOMPARE(held.lists.size(), 2);
        SetupDisks::WholeDisk newer = SheetBed::acme();
        newer.id = "sdc";
        // The second reload is answered first, with sdc. The answer to the first then brings sdb
        // and must be dropped, or the picker would go back to an older state of the machine.
        held.lists.at(1)({newer});
        held.lists.at(0)({SheetBed::acme()});
        QCOMPARE(model.disks().size(), 1);
        QCOMPARE(model.disks().first().id, "sdc");
    }

    // Both volumes are found through their disk sdb. sdb1 is added first and yet OLD_GFX is named
    // first, so the test must not expect the order of the add calls. Without a chosen disk there
    // is no text at all, not an empty one.
    void currentContents()
    {
        SheetBed b;
        b.bed.add("sdb1", "OLD_MEDIA", "11111111-2222-3333-4444-555555555555", "sdb", true);
        b.bed.add("sdb2", "OLD_GFX", "11111111-2222-3333-4444-666666666666", "sdb", false);
        SetupSheetModel model(b.setup, b.bed.actions, b.templates.path());
        b.fill(model);
        // In the disk tracker's order.
        QCOMPARE(model.currentContents(), "Currently contains: OLD_GFX, OLD_MEDIA");
        model.chooseDisk(std::nullopt);
        QCOMPARE(model.currentContents(), std::nullopt);
    }

    void brokenTemplateFileIsLeftOut()
    {
        SheetBed b;
        // This file is valid JSON with a number where a volume name belongs; the next one is cut
        // off and does not parse. Neither may hide the good templates or block the run.
        b.write("broken.json", R"({"name": "Broken", "scheme": "APFS", "volumes": [{"name": 3}]})");
        b.write("half.json", "{\"name\": \"Half\"");
        SetupSheetModel model(b.setup, b.bed.actions, b.templates.path());
        b.fill(model);
        QCOMPARE(model.templateItems().size(), 3);
        QVERIFY(model.canRun());
    }

    // The model keeps the chosen ids apart from the lists they point into. diskID() and
    // templateID() return the stored id, while disk() and chosenTemplate() look it up in the
    // present list and come back empty when it is gone. canRun needs the lookup to succeed, so a
    // stale id cannot start an erase.
    void refreshKeepsChoices()
    {
        SheetBed b;
        SetupSheetModel model(b.setup, b.bed.actions, b.templates.path());
        b.fill(model);
        model.chooseTemplate("Studio");
        // The disk goes away: no longer offered, but still the choice should it come back.
        b.disks.disks = {};
        model.reload();
        b.bed.scheduler.runPending();
        QCOMPARE(model.diskID(), "sdb");
        QCOMPARE(model.templateID(), "Studio");
        QVERIFY(!model.disk());
        QVERIFY(!model.canRun());
        b.disks.disks = {SheetBed::acme()};
        model.reload();
        b.bed.scheduler.runPending();
        QCOMPARE(model.disk()->id, "sdb");
        QVERIFY(model.canRun());
        // A template that was removed is no choice any more; its id stays until another is made.
        QVERIFY(QFile::remove(b.templates.filePath("studio.json")));
        // No runPending is needed this time, since reload reads the templates at once.
        model.reload();
        QCOMPARE(model.templateID(), "Studio");
        QVERIFY(!model.chosenTemplate());
        QVERIFY(!model.canRun());
    }

    // The answer is the index of the button: 0 for Erase, 1 for Cancel and -1 when the question is
    // closed without a button. Everything except 0 must leave the disk alone.
    void finalQuestion_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("answer");
        QTest::newRow("Cancel") << "P" << 1;
        QTest::newRow("closed") << "P" << -1;
        QTest::newRow("Erase") << " \tP " << 0;
    }

    void finalQuestion()
    {
        QFETCH(QString, name);
        QFETCH(int, answer);
        SheetBed b;
        SetupSheetModel model(b.setup, b.bed.actions, b.templates.path());
        b.fill(model, name);
        b.bed.alerts.answers = {answer};
        bool menuClosed = false;
        b.bed.actions.dismissMenu = [&] { menuClosed = true; };
        // fill has already listed the disks, so the record is cleared to leave just the calls that
        // start causes.
        b.disks.calls.clear();
        model.start();

        QVERIFY(menuClosed);
        QCOMPARE(b.bed.alerts.shown.size(), 1);
        const FakeAlerts::Shown& shown = b.bed.alerts.shown.first();
        QCOMPARE(shown.title, "Erase Acme Stick?");
        QCOMPARE(shown.info, "Everything on sdb (64.0 GB) will be lost. This cannot be undone.");
        QCOMPARE(shown.buttonTitles(), QStringList({"Erase", "Cancel"}));
        QVERIFY(shown.buttons.at(0).destructive);
        QVERIFY(!shown.buttons.at(1).destructive);
        b.settle();
        // A refused question leaves no trace: the phase is still idle, the disk service got no
        // call, not even a listing, and the log is empty.
        if (answer != 0) {
            QCOMPARE(model.phase(), Phase::idle);
            QVERIFY(b.disks.calls.isEmpty());
            QVERIFY(model.log().isEmpty());
            return;
        }
        // The run lists the disks once more before it writes the partition table. The tests on an
        // unplugged and a swapped disk depend on that order.
        QCOMPARE(b.disks.calls.mid(0, 2), QStringList({"list", "table sdb"}));
        // The trimmed name is the one the run uses.
        QCOMPARE(model.log().first(), "Erasing sdb (Acme Stick) as ExFAT \"P_CARD\"…");
        QCOMPARE(b.bed.store.config().projects.size(), 1);
        QCOMPARE(b.bed.store.config().projects.first().name, "P");
    }

    // start works from the listing the model already has, so it asks its question and enters the
    // running phase. The new listing inside the run then misses sdb and ends it before the table
    // is written, and the form opens again.
    void unpluggedBeforeTheErase()
    {
        SheetBed b;
        SetupSheetModel model(b.setup, b.bed.actions, b.templates.path());
        b.fill(model);
        b.disks.disks = {}; // gone after it was listed
        b.bed.alerts.answers = {0};
        model.start();
        QCOMPARE(model.phase(), Phase::running);
        QCOMPARE(model.controls(), (Controls{false, false, false, false, true, "Cancel"}));
        b.settle();
        QCOMPARE(model.phase(), Phase::failed);
        QCOMPARE(model.error(), "sdb is no longer connected.");
        QVERIFY(!b.disks.calls.contains("table sdb"));
        QVERIFY(model.controls().form);
    }

    void swappedUnderTheSameName()
    {
        SheetBed b;
        SetupSheetModel model(b.setup, b.bed.actions, b.templates.path());
        b.fill(model);
        SetupDisks::WholeDisk other = SheetBed::acme();
        // The id, name and size stay the same and just the identity differs. A check by id alone
        // would erase a disk the user did not choose.
        other.identity = "/org/freedesktop/UDisks2/drives/Other";
        b.disks.disks = {other};
        b.bed.alerts.answers = {0};
        model.start();
        b.settle();
        QCOMPARE(model.error(),
                 "sdb is no longer the disk that was chosen (Acme Stick). Choose the disk again.");
        QVERIFY(!b.disks.calls.contains("table sdb"));
    }

    void failedThenAgainThenFinished()
    {
        SheetBed b;
        SetupSheetModel model(b.setup, b.bed.actions, b.templates.path());
        model.setShown(true);
        b.fill(model);
        b.disks.failures.insert("table sdb", "Device or resource busy");
        // Each start asks its question again, so two runs need two answers.
        b.bed.alerts.answers = {0, 0};
        model.start();
        b.settle();
        QCOMPARE(model.phase(), Phase::failed);
        QCOMPARE(model.error(), "Erase failed:\nDevice or resource busy");
        // The error text is held apart from the log, which keeps the line written before the
        // failure.
        QCOMPARE(model.log(), QStringList({"Erasing sdb (Acme Stick) as ExFAT \"P_CARD\"…"}));
        // Nothing to type again: the form is as it was.
        QCOMPARE(model.confirmation(), "ERASE");
        QVERIFY(model.canRun());

        b.disks.failures.clear();
        model.start();
        // The old error is cleared by start itself, before any disk work has been answered.
        QCOMPARE(model.error(), std::nullopt);
        b.settle();
        QCOMPARE(model.phase(), Phase::finished);
        QCOMPARE(model.log().last(), "Done.");
        QCOMPARE(model.log().at(model.log().size() - 2), "Created project \"P\" with 1 volume.");
        QCOMPARE(model.controls(), (Controls{false, true, true, false, false, "Done"}));
        // The sheet can only be closed now.
        model.setConfirmation("");
        model.chooseDisk(std::nullopt);
        // In the finished phase the setters leave the choices as they were. start does nothing
        // either: the count of questions stays at 2, one for each real run.
        QCOMPARE(model.confirmation(), "ERASE");
        QCOMPARE(model.diskID(), "sdb");
        model.start();
        QCOMPARE(b.bed.alerts.shown.size(), 2);
        // Watched to the end: no notification.
        QVERIFY(b.bed.notifier.posted.isEmpty());
    }

    void endNobodySawIsNotified_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<bool>("fails");
        QTest::newRow("hidden, success") << false << false;
        QTest::newRow("hidden, failure") << false << true;
        QTest::newRow("sheet gone, success") << true << false;
        QTest::newRow("sheet gone, failure") << true << true;
    }

    // The run belongs to the setup object, so it goes on when the sheet is hidden or its model
    // deleted. In both cases the outcome must reach the user as exactly one notification.
    void endNobodySawIsNotified()
    {
        QFETCH(bool, deleted);
        QFETCH(bool, fails);
        SheetBed b;
        // Made with new so that it can be deleted in the middle of the run.
        auto* model = new SetupSheetModel(b.setup, b.bed.actions, b.templates.path());
        model->setShown(true);
        b.fill(*model);
        // This failure comes at the volume step, after the partition table, and is still reported
        // with the words "Erase failed:".
        if (fails)
            b.disks.failures.insert("volume 1", "No space left");
        b.bed.alerts.answers = {0};
        model->start();
        // Makes sure the sheet is hidden during the run and not after its end.
        QVERIFY(b.setup.isRunning());
        model->setShown(false);
        if (deleted)
            delete model;
        b.settle();

        QCOMPARE(b.bed.notifier.posted.size(), 1);
        if (fails) {
            QCOMPARE(b.bed.notifier.posted.first().first, "Drive setup failed");
            QCOMPARE(b.bed.notifier.posted.first().second,
                     "Acme Stick (sdb): Erase failed:\nNo space left");
        } else {
            QCOMPARE(b.bed.notifier.posted.first().first, "Drive setup finished");
            QCOMPARE(b.bed.notifier.posted.first().second, "Acme Stick (sdb) is set up for P.");
            QCOMPARE(b.bed.store.config().projects.size(), 1);
        }
        // A hidden model still follows the run to its last phase. A deleted one cannot be read, so
        // this part is left out for it.
        if (!deleted) {
            QCOMPARE(model->phase(), fails ? Phase::failed : Phase::finished);
            delete model;
        }
    }
};

// The model needs no widgets, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestSetupSheetModel)
#include "tst_setupsheetmodel.moc"

#include "ActionsBed.h"
#include "app/UrlCommands.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace
{
const QString uuidA = QStringLiteral("0b9c5a3e-1111-4a2b-9c3d-aaaaaaaaaaaa");
const QString uuidB = QStringLiteral("0b9c5a3e-2222-4a2b-9c3d-bbbbbbbbbbbb");

// What a waiting caller was told. The status starts at -1, which no test expects as an answer, and
// calls is counted so that an answer given too early or twice shows up.
struct Answer {
    int status = -1;
    QStringList alerts;
    int calls = 0;
};
} // namespace

// URL commands on the engine: queued until the drives are known, run in order, and for a
// waiting caller answered once the work is over, with the alerts collected instead of shown.
class TestUrlCommands : public QObject
{
    Q_OBJECT

    struct Bed : ActionsBed {
        UrlCommands commands{actions, engine.state, engine.commands, scheduler, capturing};
        Drive alpha;
        Drive bravo;
        Bed()
        {
            alpha = add("sdb1", "Alpha", uuidA, "sdb", false);
            bravo = add("sdc1", "Bravo", uuidB, "sdc", true);
        }
        UrlCommands::Done record(Answer& answer)
        {
            // The callback holds a reference, so the Answer must still exist when the command is
            // answered.
            return [&answer](int status, const QStringList& alerts) {
                answer.status = status;
                answer.alerts = alerts;
                ++answer.calls;
            };
        }
    };

private Q_SLOTS:
    // A project the studio's file supplies is found by its name like the user's own.
    void studioProjectByName()
    {
        QTemporaryDir etc;
        const QString folder = etc.filePath("Berthline");
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + "/config.json");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"locked": ["projects"], "projects": [{"name": "Dailies",
            "id": "9A000000-0000-4000-8000-000000000001", "driveIDs": ["%1"]}]})")
                       .arg(uuidA.toUpper())
                       .toUtf8());
        file.close();
        ActionsBed bed(false, {folder});
        UrlCommands commands{bed.actions, bed.engine.state, bed.engine.commands, bed.scheduler,
                             bed.capturing};
        bed.add("sdb1", "Alpha", uuidA, "sdb", false);
        commands.setReady();
        Answer answer;
        commands.run({"berthline://mount/Dailies"}, [&answer](int status, const QStringList&) {
            answer.status = status;
            ++answer.calls;
        });
        bed.settle();
        QVERIFY(bed.request("sdb1"));
        bed.answer("sdb1");
        bed.settle();
        QCOMPARE(answer.calls, 1);
        QCOMPARE(answer.status, 0);
    }

    void waitedCommandsAnswerWhenTheWorkIsOver_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("alerts");

        // The lower-case name must find the drive called Alpha, since case doesn't matter in
        // names.
        QTest::newRow("mount succeeds") << "berthline://mount/alpha" << false << 0 << QStringList();
        QTest::newRow("mount fails")
            << "berthline://mount/Alpha" << true << 1
            << QStringList{"Some drives didn't mount\nAlpha: The drive is in use."};
    }

    void waitedCommandsAnswerWhenTheWorkIsOver()
    {
        QFETCH(QString, url);
        QFETCH(bool, fails);
        QFETCH(int, status);
        QFETCH(QStringList, alerts);

        Bed bed;
        bed.commands.setReady();
        Answer answer;
        bed.commands.run({url}, bed.record(answer));
        bed.settle();
        QCOMPARE(answer.calls, 0); // the mount is still going on
        QVERIFY(bed.request("sdb1"));
        // An empty optional ends the request as a success; busy() makes it fail, and its reason
        // becomes the text after the drive's name in the alert.
        bed.answer("sdb1", fails ? std::optional(ActionsBed::busy()) : std::nullopt);
        bed.settle();
        QCOMPARE(answer.calls, 1);
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.alerts, alerts);
        QVERIFY(bed.alerts.shown.isEmpty()); // collected, not shown
    }

    void notUnderstoodIsAnsweredAtOnce_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QStringList>("alerts");

        const QString usage = "Use berthline://mount/NAME, unmount/NAME, toggle/NAME, eject/DRIVE, "
                              "mount-all, unmount-all, or eject-all.";
        QTest::newRow("unknown command")
            << QStringList{"berthline://frobnicate/x"}
            << QStringList{"Unknown Berthline command\nberthline://frobnicate/x\n\n" + usage};
        QTest::newRow("no such name, after a command that did nothing")
            << QStringList{"berthline://unmount/Alpha", "berthline://mount/Nobody"}
            << QStringList{"No project or drive named \"Alpha\"\nNames must match a project or a "
                           "connected drive exactly (case doesn't matter).",
                           "No project or drive named \"Nobody\"\nNames must match a project or "
                           "a connected drive exactly (case doesn't matter)."};
    }

    void notUnderstoodIsAnsweredAtOnce()
    {
        QFETCH(QStringList, urls);
        QFETCH(QStringList, alerts);
        Bed bed;
        bed.commands.setReady();
        Answer answer;
        bed.commands.run(urls, bed.record(answer));
        bed.settle();
        QCOMPARE(answer.calls, 1);
        // Status 2 means a command was not understood, as distinct from 1 for a drive that failed
        // to mount.
        QCOMPARE(answer.status, 2);
        QCOMPARE(answer.alerts, alerts);
        QVERIFY(bed.service.pending.isEmpty());
    }

    // After a failed unmount the engine looks for the programs holding the volume (on a
    // background thread, for as long as that takes) and then asks about forcing: the waiting
    // caller's answer stays open until then, the drive shows busy meanwhile, and the question is
    // collected with its safe answer, so the caller learns that the eject stalled.
    void waitedEjectAnswersAfterTheForceQuestion()
    {
        Bed bed;
        BlockingApps::Done searchDone;
        QList<UnmountFailure> searched;
        bed.actions.setAppsSearch(
            [&](const QList<UnmountFailure>& failures, BlockingApps::Done done) {
                searched = failures;
                searchDone = std::move(done);
            });
        bed.commands.setReady();
        Answer answer;
        bed.commands.run({"berthline://eject/Bravo"}, bed.record(answer));
        bed.settle();
        QVERIFY(bed.request("sdc1"));
        bed.answer("sdc1", ActionsBed::busy());
        bed.settle();
        QVERIFY(searchDone);
        QCOMPARE(answer.calls, 0); // still looking for the programs holding Bravo
        QVERIFY(bed.actions.inFlight().contains(bed.bravo.id));

        searchDone(searched);
        bed.settle();
        QCOMPARE(answer.calls, 1);
        QCOMPARE(answer.status, 1);
        QCOMPARE(answer.alerts,
                 QStringList{"Couldn't unmount Bravo\n\u2022 Bravo \u2014 The drive is in "
                             "use.\n\nForce unmounting can lose unsaved work or corrupt files "
                             "that are being written."});
        QVERIFY(bed.alerts.shown.isEmpty());
        QVERIFY(bed.service.pending.isEmpty()); // neither forced nor powered down
        QVERIFY(bed.disks.drive(bed.bravo.id)->isMounted());
        QVERIFY(bed.actions.inFlight().isEmpty());
    }

    void requestsWaitForTheDrivesAndKeepTheirOrder()
    {
        Bed bed;
        Answer first;
        Answer second;
        // open() takes no callback, so its alert goes to the shown list. It is queued like the
        // others, so that list must stay empty until setReady().
        bed.commands.open({"berthline://frobnicate"}); // shown: nobody waits for it
        bed.commands.run({"berthline://unmount/Bravo"}, bed.record(first));
        bed.commands.run({"berthline://mount/Alpha"}, bed.record(second));
        bed.settle();
        QVERIFY(bed.alerts.shown.isEmpty());
        QVERIFY(bed.service.pending.isEmpty()); // the drives are not known yet

        bed.commands.setReady();
        bed.settle();
        QCOMPARE(bed.alerts.shown.size(), 1);
        QCOMPARE(bed.alerts.shown.first().title, "Unknown Berthline command");
        // One after the other: the mount waits for the unmount's end.
        QVERIFY(bed.request("sdc1"));
        QVERIFY(!bed.request("sdb1"));
        // Ending the unmount is what lets the queue move on: the first caller is answered, and
        // then the request for sdb1 appears.
        bed.answer("sdc1");
        bed.settle();
        QCOMPARE(first.calls, 1);
        QCOMPARE(first.status, 0);
        QVERIFY(bed.request("sdb1"));
        bed.answer("sdb1");
        bed.settle();
        QCOMPARE(second.calls, 1);
        QCOMPARE(second.status, 0);
        QVERIFY(bed.disks.drive(bed.alpha.id)->isMounted());
        QVERIFY(!bed.disks.drive(bed.bravo.id)->isMounted());
    }
};

QTEST_GUILESS_MAIN(TestUrlCommands)
#include "tst_urlcommands.moc"

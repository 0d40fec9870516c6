#include "DesktopFixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <algorithm>
#include <memory>

// The real program through an ordinary stretch of an editor's day, then a drive plugged in: a
// project switched on and off and a drive toggled by URL, commands it cannot read, the project on
// again and everything unmounted, then a new drive, which is unplugged again. Each step leaves
// work behind it (hand-backs, posted calls, refreshed rows, rows deleted later); the plug-in and
// the unplug must find none of it pointing at something gone.
// Run several times in one go, since such faults show in some runs only
// (BERTHLINE_LONGSESSION_RUNS sets how many, for longer checks by hand; 10 by default).
class TestLongSession : public DesktopFixture
{
    Q_OBJECT

    const int runs = qEnvironmentVariableIsSet("BERTHLINE_LONGSESSION_RUNS")
                         ? std::max(1, qEnvironmentVariableIntValue("BERTHLINE_LONGSESSION_RUNS"))
                         : 10;

    QHash<QString, QString> devices; // label -> partition

    QString uuidOf(const QString& device)
    {
        const std::optional<QString> uuid =
            desktop->run("blkid", {"-o", "value", "-s", "UUID", "/dev/" + device});
        return uuid.value_or(QString()).toUpper();
    }

    // `berthline --wait URL`: its exit status, -1 when it did not end.
    int waitFor(const QString& url)
    {
        GroupProcess client;
        client.process().setStandardOutputFile(QProcess::nullDevice());
        client.process().setStandardErrorFile(QProcess::nullDevice());
        if (!client.start(BERTHLINE_BINARY, {"--wait", url}, desktop->environment()) ||
            !client.finish(30000) || client.process().exitStatus() != QProcess::NormalExit)
            return -1;
        return client.process().exitCode();
    }

    void setUp() override
    {
        for (const char* label : {"GradeA", "GradeB", "Solo", "Keeper"}) {
            const QString loop = bed->addDisk({QStringLiteral("ext4:%1:16").arg(label)});
            QVERIFY(!loop.isEmpty());
            devices.insert(label, loop + "p1");
        }

        // Nothing mounts by itself but Keeper; "Grade" is two drives; ⇧⌘U unmounts all.
        QJsonArray known;
        for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
            QJsonObject drive{{"id", uuidOf(it.value())},
                              {"name", it.key()},
                              {"size", 16 * 1024 * 1024},
                              {"lastSeen", "2026-01-01T00:00:00Z"}};
            QVERIFY(!drive.value("id").toString().isEmpty());
            if (it.key() == "Keeper")
                drive.insert("policy", "mountNormally");
            known.append(drive);
        }
        const QJsonObject config{
            {"defaultPolicy", "dontAutoMount"},
            {"projects", QJsonArray{QJsonObject{{"id", "6F1C2A34-0B1D-4E6F-9A8B-1C2D3E4F5A6B"},
                                                {"name", "Grade"},
                                                {"driveIDs", QJsonArray{uuidOf(devices["GradeA"]),
                                                                        uuidOf(devices["GradeB"])}},
                                                {"avidWhileOn", false}}}},
            {"knownDrives", known},
            {"unmountAllHotKey",
             QJsonObject{{"keyCode", 32}, {"modifiers", 0x300}, {"display", "⇧⌘U"}}}};
        QVERIFY(desktop->writeConfig(config));
    }

public:
    TestLongSession() : DesktopFixture(QStringLiteral("long"), Drives) {}

private Q_SLOTS:
    void plugInAfterOrdinaryUse()
    {
        for (int run = 1; run <= runs; ++run) {
            // A user's launch: the control window opens and redraws on every change below.
            startApp({});
            if (QTest::currentTestFailed())
                return;
            QTRY_VERIFY_WITH_TIMEOUT(!TestBed::mountPointOf(devices["Keeper"]).isEmpty(), 15000);

            QCOMPARE(waitFor("berthline://mount/Grade"), 0);
            QCOMPARE(waitFor("berthline://UNMOUNT/grade/"), 0);
            QCOMPARE(waitFor("berthline://toggle/solo"), 0);
            QVERIFY(!TestBed::mountPointOf(devices["Solo"]).isEmpty());
            for (const char* refused : {"berthline://frobnicate/x", "berthline://mount/no%20such",
                                        "berthline://mount/100%25"})
                QCOMPARE(waitFor(refused), 2);
            QCOMPARE(waitFor("berthline://mount/Grade"), 0);
            QCOMPARE(waitFor("berthline://unmount-all"), 0);
            for (const QString& device : std::as_const(devices))
                QCOMPARE(TestBed::mountPointOf(device), QString());

            const int heldBefore = int(desktop->notificationTitles().count(
                QStringLiteral("Fresh connected, not mounted")));
            const QString fresh = bed->addDisk({"ext4:Fresh:16"});
            QVERIFY(!fresh.isEmpty());
            QTRY_COMPARE_WITH_TIMEOUT(
                int(desktop->notificationTitles().count("Fresh connected, not mounted")),
                heldBefore + 1, 15000);
            // Still there, and still answering.
            QVERIFY2(app->isRunning(), qPrintable(QStringLiteral("run %1").arg(run)));
            QCOMPARE(waitFor("berthline://mount/Fresh"), 0);
            QVERIFY(app->isRunning());
            QVERIFY(!bed->run("remove-disk", {fresh}).isNull());
            // Its row leaves the open control window, whose widget is deleted then: the
            // program stays up through that too.
            // (A start that finds no instance begins one of its own: the owner tells them apart.)
            QTRY_COMPARE_WITH_TIMEOUT(waitFor("berthline://mount/Fresh"), 2, 15000);
            QVERIFY2(desktop->appOwner() == app->pid(),
                     qPrintable(QStringLiteral("run %1: gone after the unplug").arg(run)));

            stopApp();
            if (QTest::currentTestFailed())
                return;
        }
    }
};

QTEST_GUILESS_MAIN(TestLongSession)
#include "tst_longsession.moc"

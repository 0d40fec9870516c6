/*
 * Checks what the user is told or asked when volumes turn up unmounted, and which mounts follow
 * from the answer. Each test builds its own ActionsBed, whose disk service, alerts and notifier
 * record what reaches them; a test acts, settles the bed and compares the recordings. Mount
 * requests wait in service.pending until the test answers them, so the state before and after a
 * mount's result can be looked at separately. Most tests call the announcements directly, while
 * the last one starts from plugged-in volumes and moves the scheduler's time by hand.
 */
#include "ActionsBed.h"

#include <QTest>

namespace
{
const QString uuidA = QStringLiteral("0b9c5a3e-1111-4a2b-9c3d-aaaaaaaaaaaa");
const QString uuidB = QStringLiteral("0b9c5a3e-2222-4a2b-9c3d-bbbbbbbbbbbb");
const QString uuidC = QStringLiteral("0b9c5a3e-3333-4a2b-9c3d-cccccccccccc");

const QString hint = QStringLiteral("Mount from the Berthline menu when you need it.");

using Posted = QList<std::pair<QString, QString>>;

// Alpha on sdb, Bravo on sdc, Charlie on sdd, none of them mounted.
QHash<QString, Drive> addThree(ActionsBed& bed)
{
    return {{"Alpha", bed.add("sdb1", "Alpha", uuidA, "sdb", false)},
            {"Bravo", bed.add("sdc1", "Bravo", uuidB, "sdc", false)},
            {"Charlie", bed.add("sdd1", "Charlie", uuidC, "sdd", false)}};
}

// The result follows names and not the hash, whose order is unspecified, so a test can fix the
// order of arrival. A name given twice yields two copies of the drive; an unknown name yields a
// default Drive, because QHash::value does not fail.
QList<Drive> pick(const QHash<QString, Drive>& drives, const QStringList& names)
{
    QList<Drive> picked;
    for (const QString& name : names)
        picked.append(drives.value(name));
    return picked;
}

// Sees only requests that are still unanswered, so it has to be read after settle() and before
// answerAll().
QStringList mountRequests(const ActionsBed& bed)
{
    QStringList disks;
    for (const FakeDiskService::Request& request : bed.service.pending) {
        if (request.kind == FakeDiskService::Request::Kind::mount)
            disks.append(request.disk);
    }
    return disks;
}

} // namespace

// QTest runs the private slots, and one ending in _data supplies the rows for the slot it is named
// after. The class holds no state of its own, so no test leans on another having run.
class TestPlugPrompts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blockedVolumesAreAnnounced_data()
    {
        QTest::addColumn<QStringList>("blocked");
        QTest::addColumn<QStringList>("locked"); // encrypted and not unlocked
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");

        QTest::newRow("one") << QStringList{"Bravo"} << QStringList{}
                             << "Bravo connected, not mounted" << hint;
        QTest::newRow("two, names on the first line")
            << QStringList{"Charlie", "Alpha"} << QStringList{}
            << "2 volumes connected, not mounted"
            << "Charlie, Alpha\n" + hint;
        // With a single locked volume both the title and the closing line change; in the mixed row
        // below, only the locked name is marked and the mounting hint stays.
        QTest::newRow("one, locked")
            << QStringList{"Bravo"} << QStringList{"Bravo"} << "Bravo connected, locked"
            << "Unlock it from the Berthline menu when you need it.";
        QTest::newRow("two, one locked") << QStringList{"Charlie", "Alpha"} << QStringList{"Alpha"}
                                         << "2 volumes connected, not mounted"
                                         << "Charlie, Alpha (locked)\n" + hint;
    }

    void blockedVolumesAreAnnounced()
    {
        QFETCH(QStringList, blocked);
        QFETCH(QStringList, locked);
        QFETCH(QString, title);
        QFETCH(QString, body);

        ActionsBed bed;
        QList<Drive> drives = pick(addThree(bed), blocked);
        // The flags are set on the copies in the list and not in the tracker, so a "(locked)" in
        // the text can come only from the drives handed to notifyBlocked().
        for (Drive& drive : drives)
            drive.locked = drive.encrypted = locked.contains(drive.name);
        bed.announcements.notifyBlocked(drives);
        bed.settle();
        // The extra parentheses keep the macro from splitting its argument at the comma inside the
        // braces.
        QCOMPARE(bed.notifier.posted, (Posted{{title, body}}));
        QVERIFY(bed.alerts.shown.isEmpty());
        QVERIFY(bed.service.pending.isEmpty());
    }

    void question_data()
    {
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QStringList>("buttons");

        QTest::newRow("one volume, named in straight quotes")
            << QStringList{"Bravo"} << "\"Bravo\" was connected"
            << "Mount it now?" << QStringList{"Mount", "Keep Unmounted"};
        QTest::newRow("three volumes, in arrival order")
            << QStringList{"Charlie", "Alpha", "Bravo"} << "3 volumes were connected"
            << "Charlie, Alpha, Bravo\n\nMount them now?"
            << QStringList{"Mount All", "Keep Unmounted"};
    }

    // Shown like every alert of the drive actions; "Keep Unmounted" leaves it at that.
    void question()
    {
        QFETCH(QStringList, asked);
        QFETCH(QString, title);
        QFETCH(QString, info);
        QFETCH(QStringList, buttons);

        ActionsBed bed;
        const QHash<QString, Drive> drives = addThree(bed);
        QStringList log;
        bed.actions.dismissMenu = [&] { log << "dismiss"; };
        bed.alerts.whileShown = [&](const FakeAlerts::Shown&) { log << "question"; };
        // An answer is the index of a button, so 1 is "Keep Unmounted" in both rows.
        bed.alerts.answers = {1};

        bed.announcements.askToMount(pick(drives, asked));
        // Compared before settle(): the menu has to be closed and the question put within the call
        // itself, in that order.
        QCOMPARE(log, QStringList({"dismiss", "question"}));
        QCOMPARE(bed.alerts.shown.first().title, title);
        QCOMPARE(bed.alerts.shown.first().info, info);
        QCOMPARE(bed.alerts.shown.first().buttonTitles(), buttons);
        bed.settle();
        QVERIFY(bed.service.pending.isEmpty());
        QVERIFY(bed.actions.inFlight().isEmpty());
        QVERIFY(bed.notifier.posted.isEmpty());
        QCOMPARE(bed.alerts.shown.size(), 1);
    }

    // The drives asked about are snapshots: "Mount" mounts what is still there and unmounted
    // when the user answers.
    void mountAnswer_data()
    {
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QString>("whileOpen");
        QTest::addColumn<QStringList>("mounts");

        const QStringList three = {"Alpha", "Bravo", "Charlie"};
        QTest::newRow("all still there") << three << "" << QStringList{"sdb1", "sdc1", "sdd1"};
        QTest::newRow("unplugged while open: left out")
            << three << "unplug" << QStringList{"sdb1", "sdd1"};
        QTest::newRow("mounted meanwhile: not mounted again")
            << three << "mount" << QStringList{"sdb1", "sdd1"};
        QTest::newRow("the only one unplugged: nothing to do")
            << QStringList{"Bravo"} << "unplug" << QStringList{};
        QTest::newRow("listed twice: mounted once")
            << QStringList{"Alpha", "Alpha"} << "" << QStringList{"sdb1"};
    }

    void mountAnswer()
    {
        QFETCH(QStringList, asked);
        QFETCH(QString, whileOpen);
        QFETCH(QStringList, mounts);

        ActionsBed bed;
        const QHash<QString, Drive> drives = addThree(bed);
        bed.alerts.answers = {0};
        // Runs while the question is open, which is after the drives were copied into the call and
        // before the answer takes effect.
        bed.alerts.whileShown = [&](const FakeAlerts::Shown&) {
            if (whileOpen == "unplug") {
                bed.unplug("sdc");
            } else if (whileOpen == "mount") {
                // The same volume with the same uuid, now with a mount point, stands for a mount
                // made by something else. Settling here lets the tracker take in the change before
                // the answer is acted on.
                FakeDiskService::Disk disk = FakeDiskService::volume("sdc1", "Bravo", uuidB, "sdc");
                disk.description->volumePath = QUrl::fromLocalFile("/media/other/Bravo");
                bed.service.change("sdc1", disk);
                bed.settle();
            }
        };

        bed.announcements.askToMount(pick(drives, asked));
        bed.settle();
        QCOMPARE(mountRequests(bed), mounts);
        bed.service.answerAll();
        bed.settle();
        // Holds in every row: a drive asked about is either gone from the tracker, as Bravo is
        // after sdc is pulled, or mounted, no matter who mounted it.
        for (const QString& name : asked) {
            const std::optional<Drive> now = bed.disks.drive(drives.value(name).id);
            QVERIFY(!now || now->isMounted());
        }
        // The question is the only alert, so a drive left out of the mounts is not reported as a
        // failure.
        QCOMPARE(bed.alerts.shown.size(), 1);
        QVERIFY(bed.notifier.posted.isEmpty());
        QVERIFY(bed.actions.inFlight().isEmpty());
    }

    // One failure among two mounts adds a single alert after the question, naming only the drive
    // that failed, and the other mount still goes through.
    void failedMountIsReported()
    {
        ActionsBed bed;
        const QHash<QString, Drive> drives = addThree(bed);
        bed.alerts.answers = {0};
        bed.announcements.askToMount(pick(drives, {"Alpha", "Bravo"}));
        bed.settle();
        bed.answer("sdb1", DiskError{DiskError::Kind::other, "Failed", "Wrong fs type"});
        bed.answer("sdc1");
        QCOMPARE(bed.alerts.shown.size(), 2);
        QCOMPARE(bed.alerts.shown.last().title, QStringLiteral("Some drives didn't mount"));
        QCOMPARE(bed.alerts.shown.last().info, QStringLiteral("Alpha: Wrong fs type"));
        QVERIFY(bed.disks.drive(drives.value("Bravo").id)->isMounted());
    }

    // Wired to the disk tracker as the application wires it: volumes plugged in together are
    // held back by their policies and handed over 1.5 s after the last, the announcement first.
    void pluggedInTogether()
    {
        ActionsBed bed;
        AppConfig config = bed.store.config();
        for (const auto& [uuid, policy] :
             {std::pair{uuidA, MountPolicy::dontAutoMount}, std::pair{uuidB, MountPolicy::ask},
              std::pair{uuidC, MountPolicy::ask}}) {
            KnownDrive known;
            // The tracker's ids are the uuids in upper case, so the policy is stored under that
            // form.
            known.id = uuid.toUpper();
            known.policy = policy;
            config.knownDrives.append(known);
        }
        bed.store.setConfig(config);
        // Lets the initial scan window run out first, so that the volumes below arrive after it.
        bed.scheduler.advance(DiskManager::initialScanWindow);
        // Stays -1 if no question is shown, which keeps that case apart from 0, a question put
        // before the announcement.
        qsizetype postedWhileAsking = -1;
        bed.alerts.whileShown = [&](const FakeAlerts::Shown&) {
            postedWhileAsking = bed.notifier.posted.size();
        };
        bed.alerts.answers = {0};

        bed.add("sdc1", "Bravo", uuidB, "sdc", false);
        bed.add("sdb1", "Alpha", uuidA, "sdb", false);
        bed.scheduler.advance(std::chrono::milliseconds(1000));
        bed.add("sdd1", "Charlie", uuidC, "sdd", false);
        // Counting these advances, Bravo has now waited 2499 ms and Charlie 1499 ms. Nothing may
        // have been handed over yet, which shows that a later arrival starts the wait again; the
        // next millisecond completes Charlie's 1500.
        bed.scheduler.advance(std::chrono::milliseconds(1499));
        QVERIFY(bed.alerts.shown.isEmpty());
        QVERIFY(bed.notifier.posted.isEmpty());
        bed.scheduler.advance(std::chrono::milliseconds(1));

        // Only Alpha has the policy against mounting, so it alone is announced, while Bravo and
        // Charlie go into one question in the order they arrived.
        QCOMPARE(bed.notifier.posted, (Posted{{"Alpha connected, not mounted", hint}}));
        QCOMPARE(postedWhileAsking, 1);
        QCOMPARE(bed.alerts.shown.size(), 1);
        QCOMPARE(bed.alerts.shown.first().title, QStringLiteral("2 volumes were connected"));
        QCOMPARE(bed.alerts.shown.first().info,
                 QStringLiteral("Bravo, Charlie\n\nMount them now?"));
        bed.settle();
        QCOMPARE(mountRequests(bed), QStringList({"sdc1", "sdd1"}));
        bed.service.answerAll();
        bed.settle();
        QVERIFY(bed.disks.drive(uuidB.toUpper())->isMounted());
        QVERIFY(bed.disks.drive(uuidC.toUpper())->isMounted());
        QVERIFY(!bed.disks.drive(uuidA.toUpper())->isMounted());
    }
};

// Runs on a QCoreApplication, without a display. The moc include is needed because a Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestPlugPrompts)
#include "tst_plugprompts.moc"

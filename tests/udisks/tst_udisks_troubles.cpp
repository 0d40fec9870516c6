#include "LiveDrives.h"
#include "TestBed.h"
#include "disks/UDisks2Repairs.h"
#include "disks/VolumeTrouble.h"

#include <QFile>
#include <QProcess>
#include <QTest>

// Drives in trouble on a real UDisks2 with loop drives: a volume filled up past the low-space
// threshold is announced once, and a dirty ext4 file system is checked and repaired through the
// daemon's own Filesystem.Check and Repair (e2fsck).
class TestUDisksTroubles : public QObject
{
    Q_OBJECT

    TestBed* bed = nullptr;
    LiveDrives* live = nullptr;
    UDisks2Repairs* repairs = nullptr;

    struct Repaired {
        bool done = false;
        std::optional<DiskError> error;
        RepairService::Result result = RepairService::Result::notRepaired;
    };

    Repaired checkAndRepair(const QString& bsdName)
    {
        auto outcome = std::make_shared<Repaired>();
        repairs->checkAndRepair(
            bsdName, [outcome](std::optional<DiskError> error, RepairService::Result result) {
                *outcome = {true, error, result};
            });
        if (!QTest::qWaitFor([&] { return outcome->done; }, 60000))
            qWarning("no answer to the check of %s", qPrintable(bsdName));
        return *outcome;
    }

    static bool run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString reason = TestBed::skipReason(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        bed = new TestBed;
        QVERIFY(bed->up());
        QVERIFY(!bed->addDisk({"ext4:Renders:64"}).isEmpty());
        QVERIFY(!bed->addDisk({"ext4:Crashed:32"}).isEmpty());
        live = new LiveDrives;
        repairs = new UDisks2Repairs(live->service);
        live->setDefaultPolicy(MountPolicy::dontAutoMount);
        QVERIFY(live->engine.start());
        QTRY_VERIFY_WITH_TIMEOUT(live->named("Renders") && live->named("Crashed"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(repairs->canRepair("ext4"), 10000);
    }

    void cleanupTestCase()
    {
        delete repairs;
        delete live;
        delete bed;
    }

    // Filled past 5 % free: one notification with the figures; filled further, none more;
    // room made again and filled again: a second one.
    void nearlyFullVolumeAnnouncedOncePerCrossing()
    {
        bool mounted = false;
        live->actions.mountBatch({*live->named("Renders")},
                                 [&](const QList<Drive>& done) { mounted = !done.isEmpty(); });
        QTRY_VERIFY_WITH_TIMEOUT(mounted && live->mounted("Renders"), 20000);
        const QUrl url = *live->named("Renders")->mountURL;
        const QString fill = url.toLocalFile() + "/render.mov";
        const auto readFigures = [&] {
            // A view asks for the figures; they are read again once they are older than maxAge.
            return live->engine.space.space(url);
        };
        QTRY_VERIFY_WITH_TIMEOUT(readFigures().has_value(), 10000);
        const VolumeSpace::Space before = *readFigures();
        QVERIFY(!VolumeTrouble::isLowOnSpace(before));
        const qint64 leave = VolumeTrouble::lowSpaceThreshold(before.total) / 2;
        QVERIFY(run("fallocate", {"-l", QString::number(before.free - leave), fill}));
        const QString title = QStringLiteral("\u201cRenders\u201d is almost full");
        const auto told = [&] {
            int count = 0;
            for (const auto& [t, body] : live->notifier.posted)
                count += t == title;
            return count;
        };
        QTRY_COMPARE_WITH_TIMEOUT((readFigures(), told()), 1, 15000);
        QFile::remove(fill);
        QTRY_VERIFY_WITH_TIMEOUT(!VolumeTrouble::isLowOnSpace(readFigures().value_or(before)),
                                 15000);
        QCOMPARE(told(), 1);
        QVERIFY(run("fallocate", {"-l", QString::number(before.free - leave), fill}));
        QTRY_COMPARE_WITH_TIMEOUT((readFigures(), told()), 2, 15000);
    }

    // A dirty ext4 volume (errors recorded in its superblock) checked and repaired through the
    // daemon: never while mounted; then clean.
    void dirtyExt4CheckedAndRepaired()
    {
        const Drive crashed = *live->named("Crashed");
        QVERIFY(!crashed.isMounted());
        QVERIFY(run("debugfs", {"-w", "-R", "ssv state 2", "/dev/" + crashed.bsdName}));
        const Repaired first = checkAndRepair(crashed.bsdName);
        QVERIFY2(first.done && !first.error,
                 qPrintable(first.error ? first.error->message() : QString("no answer")));
        qInfo() << "first check and repair:" << int(first.result);
        QVERIFY(first.result != RepairService::Result::notRepaired);
        const Repaired second = checkAndRepair(crashed.bsdName);
        QVERIFY(second.done && !second.error);
        QCOMPARE(second.result, RepairService::Result::consistent);
    }
};

QTEST_GUILESS_MAIN(TestUDisksTroubles)
#include "tst_udisks_troubles.moc"

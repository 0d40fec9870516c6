/*
 * Drives the parts assembled in ActionsBed together, with a scheduler the test advances by hand
 * and a fake disk service whose requests the test answers itself. Two tests follow a volume from
 * its appearance or mount to the notification or the media folder it should lead to. The third
 * destroys the bed while a background result is still to be delivered.
 */
#include "ActionsBed.h"

#include <QDir>
#include <QSemaphore>
#include <QTest>

using namespace std::chrono_literals;

namespace
{
const QString uuidA = QStringLiteral("0b9c5a3e-1111-4a2b-9c3d-aaaaaaaaaaaa");
const QString uuidB = QStringLiteral("0b9c5a3e-2222-4a2b-9c3d-bbbbbbbbbbbb");
} // namespace

// The composition root: what one part publishes reaches the parts that act on it, and the whole
// starts and stops cleanly (the sanitizer build runs this too).
class TestEngine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void heldBackVolumesReachTheActions()
    {
        ActionsBed bed;
        AppConfig config = bed.store.config();
        config.defaultPolicy = MountPolicy::dontAutoMount;
        bed.store.setConfig(config);
        // The clock passes the scan window first, so the disk counts as connected later and not as
        // found at start.
        bed.scheduler.advance(DiskManager::initialScanWindow);
        bed.service.add("sdb", FakeDiskService::volume("sdb", {}, {}));
        bed.service.add("sdb1", FakeDiskService::volume("sdb1", "Cam", uuidA, "sdb"));
        bed.scheduler.advance(DiskManager::flushDelay);
        QCOMPARE(bed.notifier.posted.size(), 1);
        QCOMPARE(bed.notifier.posted.first().first, "Cam connected, not mounted");
        // Nothing was asked of the disk service: the volume is announced, not mounted.
        QVERIFY(bed.service.pending.isEmpty());
    }

    void mountedVolumesGetTheirMediaPolicy()
    {
        ActionsBed bed;
        QTemporaryDir volumes;
        QVERIFY(QDir(volumes.path()).mkpath("Cut/Avid MediaFiles"));
        bed.service.mountRoot = volumes.path();
        AppConfig config = bed.store.config();
        // The known drive is stored with an upper-case UUID while the volume reports a lower-case
        // one, so the policy applies only if case is ignored.
        config.knownDrives.append(KnownDrive{
            uuidB.toUpper(), "Cut", 1, bed.scheduler.now(), {}, AvidPolicy::inactive, {}});
        bed.store.setConfig(config);
        const Drive cut = bed.add("sdc1", "Cut", uuidB, "sdc", false);
        bed.actions.mountBatch({cut});
        bed.settle();
        bed.answer("sdc1");
        // The inactive policy shows on disk as a rename: "Avid MediaFiles" has become "Avid
        // MediaFiles OFF".
        QVERIFY(QDir(volumes.filePath("Cut/Avid MediaFiles OFF")).exists());
        QCOMPARE(bed.media.avidState(*bed.disks.drive(cut.id))->kind(),
                 AvidMedia::State::Kind::inactive);

        // Unmounted: its state is forgotten.
        bed.actions.unmountBatch({*bed.disks.drive(cut.id)});
        bed.settle();
        bed.answer("sdc1");
        QVERIFY(!bed.media.avidStates().contains(cut.id));
    }

    void stopsWithWorkInTheBackground()
    {
        // Work that hands back after its owners are gone touches nothing.
        QSemaphore release;
        // Declared outside the block, like the semaphore, because the lambdas refer to both and
        // the bed is gone before the final check.
        bool handedBack = false;
        {
            ActionsBed bed;
            bed.background.run<int>(
                &bed.disks, Background::Lane::quick,
                [&] {
                    release.acquire();
                    return 1;
                },
                [&](int) { handedBack = true; });
            release.release();
            // Waits for the work itself, with the bed still alive; the result's hand-over is left
            // for after the block.
            QVERIFY(bed.background.waitForDone(5000));
        }
        // Gives a hand-over still queued its chance to run; with its owner bed.disks destroyed,
        // the flag has to stay false.
        QCoreApplication::processEvents();
        QVERIFY(!handedBack);
    }
};

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"

#include "FakeDiskService.h"
#include "VirtualScheduler.h"
#include "config/ConfigStore.h"
#include "disks/DiskManager.h"
#include "disks/MountRetry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace
{
const QString uuid = QStringLiteral("0b9c5a3e-1111-4a2b-9c3d-aaaaaaaaaaaa");
const QString failed = QStringLiteral("org.freedesktop.UDisks2.Error.Failed");
// udisksd 2.9.4's answer when the kernel is making the node of a re-plugged whole-disk HFS+
// volume again (seen in the real-kernel VM).
const QString nodeMissingText =
    QStringLiteral("Error mounting /dev/sda at /media/root/MacAPM: mount: /media/root/MacAPM: "
                   "special device /dev/sda does not exist.");

DiskError nodeMissing()
{
    return {DiskError::Kind::other, failed, nodeMissingText, QStringLiteral("hfsplus")};
}
} // namespace

Q_DECLARE_METATYPE(DiskError)
Q_DECLARE_METATYPE(std::optional<std::chrono::milliseconds>)

// A policy mount that meets a device node the kernel is still making is tried again, a few
// times, on virtual time; nothing else is.
class TestMountRetry : public QObject
{
    Q_OBJECT

    // A volume plugged in under the default policy (mount normally), its first mount requested.
    struct Bed {
        QTemporaryDir dir;
        FakeDiskService service;
        VirtualScheduler scheduler;
        ConfigStore store{dir.path(), scheduler};
        DiskManager manager{service, scheduler, {&store}};
        QSignalSpy failures{&manager, &DiskManager::policyMountFailed};

        Bed()
        {
            manager.start();
            service.enumerate();
            scheduler.advance(1s);
            service.add("h1", FakeDiskService::volume("sda", "MacAPM", uuid));
            scheduler.runPending();
        }
        bool mounted() { return service.description("h1")->volumePath.has_value(); }
    };

private Q_SLOTS:
    void rule_data()
    {
        QTest::addColumn<DiskError>("error");
        QTest::addColumn<int>("retriesMade");
        QTest::addColumn<std::optional<std::chrono::milliseconds>>("delay");
        const auto none = std::optional<std::chrono::milliseconds>();
        QTest::newRow("node missing, first failure") << nodeMissing() << 0 << std::optional(250ms);
        QTest::newRow("node missing, after one retry")
            << nodeMissing() << 1 << std::optional(500ms);
        QTest::newRow("node missing, last retry") << nodeMissing() << 3 << std::optional(2000ms);
        QTest::newRow("node missing, retries used up") << nodeMissing() << 4 << none;
        QTest::newRow("node missing, nonsense count") << nodeMissing() << -1 << none;
        QTest::newRow("mount(8) alone")
            << DiskError{DiskError::Kind::other, failed,
                         "mount: /mnt: special device /dev/sdb1 does not exist."}
            << 0 << std::optional(250ms);
        QTest::newRow("path prefix not a directory")
            << DiskError{DiskError::Kind::other, failed,
                         "mount: /mnt: special device /dev/sdb1 does not exist (a path prefix is "
                         "not a directory)."}
            << 0 << none;
        QTest::newRow("mount point missing")
            << DiskError{DiskError::Kind::other, failed,
                         "mount: /mnt/x: mount point does not exist."}
            << 0 << none;
        QTest::newRow("wrong fs type")
            << DiskError{DiskError::Kind::other, failed,
                         "mount: /mnt: wrong fs type, bad option, bad superblock on /dev/sda."}
            << 0 << none;
        QTest::newRow("disk gone")
            << DiskError{DiskError::Kind::notFound, {}, nodeMissingText} << 0 << none;
        QTest::newRow("not permitted")
            << DiskError{DiskError::Kind::notPermitted, failed, nodeMissingText} << 0 << none;
        QTest::newRow("dirty volume with the words in its text")
            << DiskError{DiskError::Kind::unclean, failed, nodeMissingText + " run fsck"} << 0
            << none;
        QTest::newRow("empty text") << DiskError{DiskError::Kind::other, failed, {}} << 0 << none;
    }
    void rule()
    {
        QFETCH(DiskError, error);
        QFETCH(int, retriesMade);
        QFETCH(std::optional<std::chrono::milliseconds>, delay);
        QCOMPARE(MountRetry::delayBefore(error, retriesMade), delay);
    }

    // The fault seen on the real kernel: the first answer says the node does not exist, the
    // next one mounts. Nothing is reported.
    void nodeMadeAgainIsMountedOnTheNextTry()
    {
        Bed bed;
        QCOMPARE(bed.service.pending.size(), 1);
        bed.service.answer(0, nodeMissing());
        bed.scheduler.runPending();
        QCOMPARE(bed.service.pending.size(), 0);
        bed.scheduler.advance(249ms);
        QCOMPARE(bed.service.pending.size(), 0);
        bed.scheduler.advance(1ms);
        QCOMPARE(bed.service.pending.size(), 1);
        bed.service.answer(0);
        bed.scheduler.advance(10s);
        QVERIFY(bed.mounted());
        QCOMPARE(bed.failures.count(), 0);
        QCOMPARE(bed.service.pending.size(), 0);
    }

    // The block's next change (udisksd re-reading the node) is tried at once, not after the wait.
    void nextChangeIsTriedAtOnce()
    {
        Bed bed;
        bed.service.answer(0, nodeMissing());
        bed.scheduler.runPending();
        bed.scheduler.advance(100ms);
        bed.service.change("h1", FakeDiskService::volume("sda", "MacAPM", uuid));
        bed.scheduler.runPending();
        QCOMPARE(bed.service.pending.size(), 1);
        bed.service.answer(0);
        // The wait that the change cut short asks nothing more.
        bed.scheduler.advance(10s);
        QCOMPARE(bed.service.pending.size(), 0);
        QVERIFY(bed.mounted());
        QCOMPARE(bed.failures.count(), 0);
    }

    // A node that never comes back: four more tries, then the failure is told once.
    void triesAreBounded()
    {
        Bed bed;
        int requests = 0;
        for (int i = 0; i < 20; ++i) {
            bed.scheduler.advance(5s);
            if (bed.service.pending.isEmpty())
                continue;
            ++requests;
            bed.service.answer(0, nodeMissing());
        }
        bed.scheduler.advance(60s);
        QCOMPARE(requests, 1 + MountRetry::maxRetries);
        QCOMPARE(bed.failures.count(), 1);
        QCOMPARE(bed.failures.first().at(1).value<DiskError>().text, nodeMissingText);
    }

    // Another failure is the answer: told at once, never tried again.
    void otherFailuresAreToldAtOnce()
    {
        Bed bed;
        bed.service.answer(0,
                           DiskError{DiskError::Kind::other, failed,
                                     "mount: /media/x: wrong fs type, bad option, bad superblock"});
        bed.scheduler.advance(10s);
        QCOMPARE(bed.service.pending.size(), 0);
        QCOMPARE(bed.failures.count(), 1);
    }

    // Pulled out while waiting, or mounted by someone else meanwhile: nothing more is asked.
    void goneOrMountedMeanwhileAsksNoMore()
    {
        {
            Bed bed;
            bed.service.answer(0, nodeMissing());
            bed.scheduler.runPending();
            bed.service.remove("h1");
            bed.scheduler.advance(10s);
            QCOMPARE(bed.service.pending.size(), 0);
            QCOMPARE(bed.failures.count(), 0);
        }
        {
            Bed bed;
            bed.service.answer(0, nodeMissing());
            bed.scheduler.runPending();
            auto mountedElsewhere = FakeDiskService::volume("sda", "MacAPM", uuid);
            mountedElsewhere.description->volumePath = QUrl::fromLocalFile("/media/other/MacAPM");
            bed.service.change("h1", mountedElsewhere);
            bed.scheduler.advance(10s);
            QCOMPARE(bed.service.pending.size(), 0);
            QCOMPARE(bed.failures.count(), 0);
        }
    }

    // The user's own mount is answered as it is: the user sees the failure and may click again.
    void usersMountIsNotTriedAgain()
    {
        Bed bed;
        bed.service.answer(0, DiskError{DiskError::Kind::other, failed, "mount: something else"});
        bed.scheduler.advance(10s);
        QCOMPARE(bed.failures.count(), 1);
        std::optional<Outcome> said;
        bed.manager.mount(*bed.manager.drive(bed.manager.drives().first().id),
                          [&](const Outcome& outcome) { said = outcome; });
        QCOMPARE(bed.service.pending.size(), 1);
        bed.service.answer(0, nodeMissing());
        bed.scheduler.advance(10s);
        QCOMPARE(bed.service.pending.size(), 0);
        QVERIFY(said && said->isFailed());
        QVERIFY(said->message.contains("special device /dev/sda does not exist"));
        QCOMPARE(bed.failures.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestMountRetry)
#include "tst_mountretry.moc"

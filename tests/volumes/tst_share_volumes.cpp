/*
 * Runs the engine with a GVfs-backed share service and fakes for disks, alerts, notices and the
 * workspace, and follows one share from mounting to unmounting. The engine is built and started in
 * initTestCase, reached by the slots through m_engine, and released in cleanupTestCase. Its
 * scheduler is virtual, so queued work moves on when the test advances it or polls through
 * waitFor, while the share's own answers take real time.
 */
#include "FakeAlerts.h"
#include "FakeDiskService.h"
#include "FakeNotifier.h"
#include "FakeWorkspace.h"
#include "ShareBed.h"
#include "VirtualScheduler.h"
#include "app/Engine.h"
#include "network/GioShareService.h"
#include "network/TcpProbe.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace
{
const ShareBed bed;
constexpr int answerTimeoutMs = 20000;
} // namespace

// A share of the Samba bed, mounted through GVfs, gets its link in the Volumes folder to GVfs's
// FUSE folder, under the share's name; the link goes with the mount.
class TestShareVolumes : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    VirtualScheduler m_scheduler;
    Background m_background{m_scheduler};
    FakeDiskService m_disks;
    FakeAlerts m_alerts;
    FakeNotifier m_notifier;
    FakeWorkspace m_workspace;
    // Declared after the objects it is built with, so it is destroyed before them even if
    // cleanupTestCase has not run.
    std::unique_ptr<Engine> m_engine;

    // Polls until done() holds, and returns false after answerTimeoutMs. Pending scheduler work
    // runs before each check, so a condition sees what that work has just changed.
    bool waitFor(const std::function<bool()>& done)
    {
        return QTest::qWaitFor(
            [&] {
                m_scheduler.runPending();
                return done();
            },
            answerTimeoutMs);
    }

    QString link(const QString& name) const { return m_home.filePath("Volumes/" + name); }

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString reason = bed.skipReason(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        m_engine = std::make_unique<Engine>(
            Engine::Adaptors{m_scheduler,
                             m_background,
                             m_disks,
                             std::make_unique<GioShareService>(m_background),
                             TcpProbe::prober(m_scheduler),
                             m_alerts,
                             m_notifier,
                             m_workspace,
                             m_home.filePath("config"),
                             nullptr,
                             &VolumeSpace::read,
                             {},
                             nullptr,
                             {},
                             m_home.filePath("state")});
        AppConfig config = m_engine->store.config();
        // Set before start(). The same local copy gets the share further down, so the second
        // setConfig keeps this folder.
        config.volumesFolder = m_home.filePath("Volumes");
        m_engine->store.setConfig(config);
        QVERIFY(m_engine->start());
        // Virtual time jumps 500 ms past the first scan window without a real wait, and the share
        // is added after that.
        m_scheduler.advance(DiskManager::initialScanWindow + std::chrono::milliseconds(500));
        NetworkShare share;
        share.name = QStringLiteral("Public/Footage");
        share.url = bed.address("public");
        config.shares = {share};
        m_engine->store.setConfig(config);
    }

    void cleanupTestCase() { m_engine.reset(); }

    void shareIsLinkedToItsFuseFolder()
    {
        const NetworkShare share = m_engine->store.config().shares.value(0);
        QVERIFY(waitFor([&] { return m_engine->disks.drive(share.driveID()).has_value(); }));
        // Empty until the callback runs, which tells a batch still pending from one that mounted
        // nothing.
        std::optional<QList<Drive>> mounted;
        m_engine->actions.mountBatch({*m_engine->disks.drive(share.driveID())},
                                     [&](const QList<Drive>& drives) { mounted = drives; });
        QVERIFY(waitFor([&] { return mounted && m_engine->actions.inFlight().isEmpty(); }));
        QCOMPARE(mounted->size(), 1);
        // The drive's listed state is waited for apart from the batch's callback, because the
        // mount URL is read from it next.
        QVERIFY(waitFor([&] { return m_engine->disks.drive(share.driveID())->isMounted(); }));
        const QUrl mountURL = *m_engine->disks.drive(share.driveID())->mountURL;
        QVERIFY2(mountURL.isLocalFile(), qPrintable(mountURL.toString()));
        QVERIFY2(mountURL.toLocalFile().contains("/gvfs/smb-share:"),
                 qPrintable(mountURL.toLocalFile()));

        // Named after the share (its slash made safe), pointing at GVfs's FUSE folder, and
        // the share's files are read through it.
        QVERIFY(waitFor([&] {
            return m_engine->volumes->stablePath(share.driveID()) == link("Public-Footage");
        }));
        // cleanPath drops a trailing slash or doubled separators, which would fail the comparison
        // with the link's target.
        QCOMPARE(QFileInfo(link("Public-Footage")).symLinkTarget(),
                 QDir::cleanPath(mountURL.toLocalFile()));
        QCOMPARE(QDir(link("Public-Footage")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QDir(mountURL.toLocalFile()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot));
        QProcess ls;
        ls.start("ls", {"-l", m_home.filePath("Volumes")});
        ls.waitForFinished();
        qInfo().noquote() << "ls -l Volumes\n" << ls.readAllStandardOutput();

        bool done = false;
        m_engine->network.unmount(share, [&](auto) { done = true; });
        QVERIFY(waitFor([&] { return done; }));
        // isSymLink looks at the link itself. exists() would follow it and report a link left
        // dangling by the unmount as gone.
        QVERIFY(waitFor([&] { return !QFileInfo(link("Public-Footage")).isSymLink(); }));
        QVERIFY(!m_engine->volumes->stablePath(share.driveID()));
        QVERIFY(m_notifier.posted.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestShareVolumes)
#include "tst_share_volumes.moc"

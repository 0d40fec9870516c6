#include "FakeAlerts.h"
#include "FakeDiskService.h"
#include "FakeNotifier.h"
#include "FakeWorkspace.h"
#include "ShareBed.h"
#include "VirtualScheduler.h"
#include "actions/SleepGuard.h"
#include "app/Engine.h"
#include "menu/StatusMenuModel.h"
#include "network/GioShareService.h"
#include "network/PasswordPrompt.h"
#include "network/TcpProbe.h"
#include "platform/SleepService.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <sys/types.h>

// The engine over real shares when things go wrong: a Samba server on loopback that stops and
// starts again, and GVfs daemons that die, in a session of their own set up by sharebed.sh. The
// engine runs on virtual time, so its 10-second rescan is one step of the clock; the daemons run
// on real time, and every wait for them is bounded.
namespace
{

using namespace std::chrono_literals;

// Far above a loopback mount (well under a second): a hang fails the test instead of stalling it.
constexpr int answerTimeoutMs = 20000;

// The bed this test runs in.
const ShareBed bed;

NetworkShare makeShare(const QString& name, const QString& url,
                       std::optional<QString> user = std::nullopt)
{
    NetworkShare share;
    share.name = name;
    share.url = url;
    share.user = std::move(user);
    return share;
}

// The machine's sleep as the test plays it.
class FakeSleep final : public SleepService
{
public:
    int releases = 0;
    void start() override {}
    void hold() override {}
    void release() override { ++releases; }
    std::chrono::milliseconds budget() const override { return 5s; }
    void sleep() { Q_EMIT sleeping(); }
    void wake() { Q_EMIT woke(); }
};

// Records every password question; answers with the password after running `beforeAnswer`.
class RecordingPrompt final : public PasswordPrompt
{
public:
    void askPassword(const NetworkShare& share, const QString& user, bool, Reply reply) override
    {
        asked.append(share.name);
        if (beforeAnswer)
            beforeAnswer();
        QTimer::singleShot(0, [reply = std::move(reply), user] {
            reply(Credentials{user, bed.password(), false});
        });
    }

    QStringList asked;
    std::function<void()> beforeAnswer;
};

// Kills, with SIGKILL, the processes of this test's own session bus whose program is one of
// `programs`; answers how many there were.
int killSessionPrograms(const QStringList& programs)
{
    const QByteArray ours = "DBUS_SESSION_BUS_ADDRESS=" + qgetenv("DBUS_SESSION_BUS_ADDRESS");
    int killed = 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : pids) {
        bool number = false;
        const pid_t id = pid.toInt(&number);
        if (!number)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!comm.open(QIODevice::ReadOnly) || !environ.open(QIODevice::ReadOnly))
            continue;
        if (!programs.contains(QString::fromUtf8(comm.readAll().trimmed())))
            continue;
        if (!environ.readAll().split('\0').contains(ours))
            continue;
        if (::kill(id, SIGKILL) == 0)
            ++killed;
    }
    return killed;
}

} // namespace

class TestShareFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void lostShareComesBack_data();
    void lostShareComesBack();
    void quietMount_data();
    void quietMount();
    void serverKilledWhileMounted();
    void serverKilledWhileMounting();
    void gvfsKilledWhileMounted_data();
    void gvfsKilledWhileMounted();
    void sleepWithTheServerDownAtWake();

private:
    // Lets the daemons and the engine's posted work run until `done`, for a bounded real time.
    bool waitFor(const std::function<bool()>& done, int timeoutMs = answerTimeoutMs);
    void serverControl(const QString& command);
    void configure(const QList<NetworkShare>& shares);
    Drive shareDrive(const QString& id) const;
    // Mounts through the drive actions, as a click in the menu does; answers whether it mounted.
    bool mountFromMenu(const QString& id);
    void unmountFromMenu(const QString& id);
    // The status menu row of the drive `id`, built from the engine's state now.
    QString menuDetail(const QString& id);
    // A scripted local drive mounts and unmounts while the shares misbehave.
    void driveStillMounts();

    QTemporaryDir m_dir;
    VirtualScheduler m_scheduler;
    Background m_background{m_scheduler};
    FakeDiskService m_disks;
    FakeAlerts m_alerts;
    FakeNotifier m_notifier;
    FakeWorkspace m_workspace;
    RecordingPrompt m_prompt;
    std::unique_ptr<Engine> m_engine;
    bool m_serverStopped = false;
};

void TestShareFaults::initTestCase()
{
    if (const QString reason = bed.skipReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    auto service = std::make_unique<GioShareService>(m_background);
    service->setPasswordPrompt(&m_prompt);
    m_engine = std::make_unique<Engine>(Engine::Adaptors{
        m_scheduler, m_background, m_disks, std::move(service), TcpProbe::prober(m_scheduler),
        m_alerts, m_notifier, m_workspace, m_dir.path()});
    QVERIFY(m_engine->start());
    m_disks.add("sdz", FakeDiskService::volume("sdz", {}, {}));
    m_disks.add("sdz1", FakeDiskService::volume("sdz1", "Card",
                                                "6F1C0A52-0000-4000-8000-00000000CA7D", "sdz"));
    // The scripted disk service never lists its drives: the shares are watched from the
    // initial scan's bound on.
    m_scheduler.advance(DiskManager::initialScanWindow);
    QVERIFY(m_engine->disks.drive("6F1C0A52-0000-4000-8000-00000000CA7D"));
}

void TestShareFaults::init()
{
    m_notifier.posted.clear();
    m_alerts.shown.clear();
    m_prompt.asked.clear();
    m_prompt.beforeAnswer = {};
}

void TestShareFaults::cleanup()
{
    if (m_serverStopped) {
        serverControl(QStringLiteral("start-server"));
        m_serverStopped = false;
    }
    // Whatever a test left mounted is unmounted before the shares leave the configuration.
    for (const NetworkShare& share : m_engine->store.config().shares) {
        bool done = false;
        m_engine->network.unmount(share, [&](auto) { done = true; });
        QVERIFY(waitFor([&] { return done; }));
    }
    configure({});
    QVERIFY(m_engine->network.mounted().isEmpty());
    QVERIFY(m_engine->actions.inFlight().isEmpty());
}

bool TestShareFaults::waitFor(const std::function<bool()>& done, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            m_scheduler.runPending();
            return done();
        },
        timeoutMs);
}

void TestShareFaults::serverControl(const QString& command)
{
    QVERIFY2(bed.control(command), qPrintable(command));
    m_serverStopped = command == QLatin1String("stop-server");
}

void TestShareFaults::configure(const QList<NetworkShare>& shares)
{
    AppConfig config = m_engine->store.config();
    config.shares = shares;
    m_engine->store.setConfig(config);
    m_scheduler.runPending();
}

Drive TestShareFaults::shareDrive(const QString& id) const
{
    for (const Drive& drive : m_engine->network.drives())
        if (drive.id == id)
            return drive;
    qFatal("no share %s", qPrintable(id));
}

bool TestShareFaults::mountFromMenu(const QString& id)
{
    std::optional<QList<Drive>> mounted;
    m_engine->actions.mountBatch({shareDrive(id)},
                                 [&](const QList<Drive>& drives) { mounted = drives; });
    if (!waitFor([&] { return mounted && m_engine->actions.inFlight().isEmpty(); }))
        qFatal("the mount of %s never ended", qPrintable(id));
    return mounted->size() == 1 && m_engine->network.mounted().contains(id);
}

void TestShareFaults::unmountFromMenu(const QString& id)
{
    std::optional<QList<Drive>> unmounted;
    m_engine->actions.unmountBatch({shareDrive(id)},
                                   [&](const QList<Drive>& drives) { unmounted = drives; });
    QVERIFY(waitFor([&] { return unmounted && m_engine->actions.inFlight().isEmpty(); }));
    QCOMPARE(unmounted->size(), 1);
    QVERIFY(!m_engine->network.mounted().contains(id));
}

QString TestShareFaults::menuDetail(const QString& id)
{
    const EngineSnapshot state = m_engine->snapshot();
    return StatusMenuModel::driveRow(state, shareDrive(id), 0).detail;
}

void TestShareFaults::driveStillMounts()
{
    const std::optional<Drive> card = m_engine->disks.drive("6F1C0A52-0000-4000-8000-00000000CA7D");
    QVERIFY(card);
    std::optional<QList<Drive>> mounted;
    m_engine->actions.mountBatch({*card}, [&](const QList<Drive>& drives) { mounted = drives; });
    m_scheduler.runPending();
    QCOMPARE(m_disks.pending.size(), 1);
    m_disks.answer(0);
    QVERIFY(waitFor([&] { return mounted.has_value(); }, 5000));
    QCOMPARE(mounted->size(), 1);
    std::optional<QList<Drive>> unmounted;
    m_engine->actions.unmountBatch({*m_engine->disks.drive("6F1C0A52-0000-4000-8000-00000000CA7D")},
                                   [&](const QList<Drive>& drives) { unmounted = drives; });
    m_scheduler.runPending();
    QCOMPARE(m_disks.pending.size(), 1);
    m_disks.answer(0);
    QVERIFY(waitFor([&] { return unmounted.has_value(); }, 5000));
    QCOMPARE(unmounted->size(), 1);
}

// A share that went away by itself (its GVfs backend ended while the server was down) is mounted
// again at the first rescan after the server answers, and said once; one the user unmounted
// while the server was down is left alone.
void TestShareFaults::lostShareComesBack_data()
{
    QTest::addColumn<bool>("userUnmounts");
    QTest::newRow("went away") << false;
    QTest::newRow("unmounted by the user while the server is down") << true;
}

void TestShareFaults::lostShareComesBack()
{
    QFETCH(bool, userUnmounts);
    configure({makeShare("Public", bed.address("public"))});
    const QString id = m_engine->store.config().shares[0].driveID();
    QVERIFY(mountFromMenu(id));

    serverControl(QStringLiteral("stop-server"));
    if (userUnmounts) {
        // GVfs keeps a share whose server stopped, and the user unmounts it.
        unmountFromMenu(id);
    } else {
        // GVfs loses the share when its backend ends.
        QVERIFY(killSessionPrograms({"gvfsd-smb"}) > 0);
        QVERIFY(waitFor([&] { return !m_engine->network.mounted().contains(id); }));
    }

    // Rescans while the server is down find nothing to mount.
    for (int i = 0; i < 3; ++i) {
        m_scheduler.advance(10s);
        QTest::qWait(200);
        m_scheduler.runPending();
    }
    QVERIFY(!m_engine->network.mounted().contains(id));
    QVERIFY(m_notifier.posted.isEmpty());

    serverControl(QStringLiteral("start-server"));
    m_scheduler.advance(10s);
    if (userUnmounts) {
        QTest::qWait(1000);
        m_scheduler.advance(10s);
        QTest::qWait(1000);
        m_scheduler.runPending();
        QVERIFY(!m_engine->network.mounted().contains(id));
        QVERIFY(m_notifier.posted.isEmpty());
        return;
    }
    // Within that one rescan: no more virtual time passes while GVfs mounts it.
    QVERIFY(waitFor([&] { return m_engine->network.mounted().contains(id); }));
    QVERIFY(waitFor([&] { return !m_notifier.posted.isEmpty(); }, 5000));
    m_scheduler.advance(10s);
    QTest::qWait(200);
    m_scheduler.runPending();
    QCOMPARE(m_notifier.posted,
             (QList<std::pair<QString, QString>>{{QStringLiteral("Public is back"), QString()}}));
    QVERIFY(m_prompt.asked.isEmpty());
    QVERIFY(m_alerts.shown.isEmpty());
}

// A mount nobody watches never asks for a password: GVfs's own saved ones aside (there is no
// keyring here), a share that needs one says so.
void TestShareFaults::quietMount_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("withUser");
    QTest::addColumn<ShareService::QuietOutcome>("outcome");

    using Outcome = ShareService::QuietOutcome;
    QTest::newRow("guest share") << bed.address("public") << false << Outcome::mounted;
    QTest::newRow("password share, user named")
        << bed.address("media") << true << Outcome::needsPassword;
    QTest::newRow("password share, guest refused")
        << bed.address("media") << false << Outcome::needsPassword;
    QTest::newRow("missing share") << bed.address("nosuch") << false << Outcome::failed;
    QTest::newRow("nothing on the port")
        << QStringLiteral("smb://%1:1/public").arg(bed.host()) << false << Outcome::failed;
}

void TestShareFaults::quietMount()
{
    QFETCH(QString, url);
    QFETCH(bool, withUser);
    QFETCH(ShareService::QuietOutcome, outcome);

    // A service of its own, with a prompt that records any question it should never be asked.
    GioShareService service(m_background);
    service.setPasswordPrompt(&m_prompt);
    const NetworkShare share =
        makeShare("Quiet", url, withUser ? std::optional(bed.user()) : std::nullopt);
    std::optional<ShareService::QuietOutcome> answer;
    int answers = 0;
    service.mountQuietly(QUrl(url), share, [&](ShareService::QuietOutcome result) {
        ++answers;
        answer = result;
    });
    QVERIFY(waitFor([&] { return answer.has_value(); }));
    QTest::qWait(50);
    QCOMPARE(answers, 1);
    QCOMPARE(*answer, outcome);
    QVERIFY2(m_prompt.asked.isEmpty(), qPrintable(m_prompt.asked.join(", ")));

    bool mounted = false;
    for (const RemoteVolume& volume : service.volumes()) {
        if (volume.source && volume.source->host() == bed.host()) {
            mounted = true;
            std::optional<std::optional<ShareService::UnmountError>> done;
            service.unmount(volume.mountPoint, [&](auto error) { done = error; });
            QVERIFY(waitFor([&] { return done.has_value(); }));
            QCOMPARE(done->has_value(), false);
        }
    }
    QCOMPARE(mounted, outcome == ShareService::QuietOutcome::mounted);
}

// The server dies under a mounted share: the engine keeps answering, the row says what is going
// on, and a local drive still mounts.
void TestShareFaults::serverKilledWhileMounted()
{
    configure({makeShare("Public", bed.address("public"))});
    const QString id = m_engine->store.config().shares[0].driveID();
    QVERIFY(mountFromMenu(id));
    const QUrl mountPoint = m_engine->network.mounted().value(id);
    // Figures read while the server still answers. GVfs's folder may have none to give in the
    // first moments of a mount; such a reading is read again once it is old.
    QVERIFY(waitFor([&] {
        if (m_engine->space.space(mountPoint))
            return true;
        m_scheduler.advance(1s);
        return false;
    }));

    serverControl(QStringLiteral("stop-server"));
    // The figures are old after a few seconds and read again, from a server that is gone. A
    // read that fails says so when it answers; one that hangs, once it is past its limit.
    QSignalSpy changed(&m_engine->space, &VolumeSpace::changed);
    m_scheduler.advance(VolumeSpace::maxAge + 1s);
    m_engine->space.space(mountPoint);
    if (!waitFor([&] { return changed.count() > 0; }, 5000)) {
        qInfo("the read of the dead share hangs");
        m_scheduler.advance(VolumeSpace::readLimit + 1s);
    }
    QCOMPARE(menuDetail(id), QStringLiteral("not responding"));
    QVERIFY(m_engine->network.mounted().contains(id)); // GVfs keeps it, and waits
    driveStillMounts();

    serverControl(QStringLiteral("start-server"));
    // Back by itself: GVfs keeps the share mounted and reconnects once the server answers.
    QVERIFY(waitFor([&] {
        m_engine->space.space(mountPoint);
        m_scheduler.advance(1s);
        return menuDetail(id).contains(QLatin1String(" free of "));
    }));
    QVERIFY(m_alerts.shown.isEmpty());
}

// The server dies while GVfs is logging in: the mount ends with a message and nothing stays
// in flight.
void TestShareFaults::serverKilledWhileMounting()
{
    configure({makeShare("Media", bed.address("media"), bed.user())});
    const QString id = m_engine->store.config().shares[0].driveID();
    // The password is asked in the middle of the login: the server goes while it is asked.
    m_prompt.beforeAnswer = [this] { serverControl(QStringLiteral("stop-server")); };

    QVERIFY(!mountFromMenu(id));
    QVERIFY(m_prompt.asked.contains(QStringLiteral("Media")));
    QVERIFY(m_engine->actions.inFlight().isEmpty());
    QCOMPARE(m_alerts.shown.size(), 1);
    QVERIFY(m_engine->network.mounted().isEmpty());
    QVERIFY2(menuDetail(id).startsWith(QLatin1String("not mounted")), qPrintable(menuDetail(id)));
    driveStillMounts();
}

// GVfs's daemons die under a mounted share: the share leaves the list, and a later mount works
// once the session bus has started GVfs again.
void TestShareFaults::gvfsKilledWhileMounted_data()
{
    QTest::addColumn<QStringList>("programs");
    QTest::newRow("the share's backend") << QStringList{"gvfsd-smb"};
    QTest::newRow("every GVfs daemon") << QStringList{"gvfsd", "gvfsd-smb", "gvfsd-fuse"};
}

void TestShareFaults::gvfsKilledWhileMounted()
{
    QFETCH(QStringList, programs);
    configure({makeShare("Public", bed.address("public"))});
    const QString id = m_engine->store.config().shares[0].driveID();
    QVERIFY(mountFromMenu(id));

    // gvfsd-fuse may end by itself as soon as gvfsd has gone.
    QVERIFY(killSessionPrograms(programs) > 0);
    // With every daemon gone, none is left to say that the share went: GIO's volume monitor in
    // this process keeps listing it, and only the daemon's name leaving the bus tells.
    QVERIFY(waitFor([&] { return !m_engine->network.mounted().contains(id); }, 5000));
    QVERIFY2(menuDetail(id).startsWith(QLatin1String("not mounted")), qPrintable(menuDetail(id)));
    driveStillMounts();

    QVERIFY(mountFromMenu(id));
    QVERIFY(m_alerts.shown.isEmpty());
    QVERIFY(m_engine->network.mounted().value(id).isLocalFile());
}

// A mounted share is unmounted through GVfs before sleep and sleep is let go; the machine wakes
// before the network (the server does not answer yet): the share is looked for as a share that
// went away, and mounted again once its server answers.
void TestShareFaults::sleepWithTheServerDownAtWake()
{
    configure({makeShare("Public", bed.address("public"))});
    const QString id = m_engine->store.config().shares[0].driveID();
    QVERIFY(mountFromMenu(id));
    FakeSleep sleep;
    SleepGuard guard(sleep, m_engine->disks, m_engine->store, m_scheduler, m_notifier);

    sleep.sleep();
    QVERIFY(waitFor([&] { return sleep.releases == 1; }));
    QVERIFY(!m_engine->network.mounted().contains(id));

    serverControl(QStringLiteral("stop-server"));
    sleep.wake();
    // The first probe finds nothing.
    QTest::qWait(1500);
    m_scheduler.runPending();
    QVERIFY(!m_engine->network.mounted().contains(id));

    serverControl(QStringLiteral("start-server"));
    QVERIFY(waitFor([&] {
        m_scheduler.advance(10s);
        return m_engine->network.mounted().contains(id);
    }));
    QVERIFY2(!m_notifier.posted.isEmpty() && m_notifier.posted.last().first.contains("Public"),
             qPrintable(m_notifier.posted.isEmpty() ? QString() : m_notifier.posted.last().first));
}

QTEST_GUILESS_MAIN(TestShareFaults)
#include "tst_sharefaults.moc"

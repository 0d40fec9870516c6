/*
 * Mounts and unmounts real shares through a ShareManager over GioShareService, on the real clock,
 * and checks what the manager reports and what the mounted folder holds. A test fills m_shares,
 * which the manager reads through a function, scripts the passwords in m_prompt, then calls the
 * mount() and unmount() helpers, which turn the manager's callbacks into blocking calls by running
 * the event loop. The manager, service and prompt are built once in initTestCase() and shared by
 * the tests, so cleanup() has to restart a stopped server, unmount and empty the script after each
 * of them. The kernel mount test stands apart: it calls KernelMounts directly and touches neither
 * the manager nor m_shares.
 */
#include "ShareBed.h"
#include "disks/AppsUsing.h"
#include "disks/OpenFiles.h"
#include "network/GioShareService.h"
#include "network/KernelMounts.h"
#include "network/PasswordPrompt.h"
#include "network/ShareManager.h"
#include "network/TcpProbe.h"
#include "platform/Background.h"
#include "platform/SystemScheduler.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// Real mounts: a Samba server on loopback and GVfs in a session of its own, set up by
// sharebed.sh. Passwords are answered by a scripted prompt, later, as a window would.
namespace
{

// Far above a loopback mount (well under a second) and the 3-second probe, so that a hang fails
// the test instead of stalling it.
constexpr int answerTimeoutMs = 30000;

// Records each question before looking for an answer, so a question that ends in a cancel is
// counted too. Tests compare the record to prove how often, and for whom, a password was asked.
class ScriptedPrompt final : public PasswordPrompt
{
public:
    struct Question {
        QString share;
        QString user;
        bool again;

        // Lets a test compare a whole list of questions at once, with order and the `again` flag
        // included.
        friend bool operator==(const Question&, const Question&) = default;
    };

    // The answer is taken from the list when the question comes, but given 10 ms later from the
    // event loop, so askPassword() has returned before `reply` runs. The timer's lambda owns both
    // the reply and its copy of the answer, so clearing `answers` in between doesn't change what
    // is replied.
    void askPassword(const NetworkShare& share, const QString& user, bool again,
                     Reply reply) override
    {
        questions.append({share.name, user, again});
        const std::optional<Credentials> answer =
            answers.isEmpty() ? std::nullopt : std::optional(answers.takeFirst());
        QTimer::singleShot(10, [reply = std::move(reply), answer] { reply(answer); });
    }

    QList<Question> questions;
    QList<Credentials> answers; // in order; when none is left, the user cancels
};

// The bed this test runs in.
const ShareBed bed;

// Without a user the share is tried as a guest; the server may still refuse that and cause a
// password question.
NetworkShare makeShare(const QString& name, const QString& url,
                       std::optional<QString> user = std::nullopt)
{
    NetworkShare share;
    share.name = name;
    share.url = url;
    share.user = std::move(user);
    return share;
}

// What the mount callback delivered. The tests expect no message at all with a success, and a text
// for the user with a failure.
struct MountAnswer {
    bool ok = false;
    std::optional<QString> message;
};

} // namespace

// QDebug prints a list by streaming its elements, so this gives a printed question list readable
// entries.
QDebug operator<<(QDebug debug, const ScriptedPrompt::Question& q)
{
    return debug << q.share << q.user << q.again;
}

class TestShareMounts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void mountUserShare();
    void mountGuestShare();
    void wrongPasswordThenRight();
    void failures_data();
    void failures();
    void shareInUseIsKept();
    void serverDiesWhileMounted();
    void mountNfsExport();
    void kernelUnmount();

private:
    MountAnswer mount(const NetworkShare& share);
    std::optional<UnmountFailure> unmount(const NetworkShare& share);
    void serverControl(const QString& command);
    Credentials credentials(const QString& password) const;

    // The order of these members matters: the background is built from the scheduler, and the
    // manager, declared after the prompt and the shares its service and function refer to, is
    // destroyed before them.
    SystemScheduler m_scheduler;
    Background m_background{m_scheduler};
    QList<NetworkShare> m_shares;
    ScriptedPrompt m_prompt;
    std::unique_ptr<ShareManager> m_manager;
    // Set by a test that stops the server, so that cleanup() starts it again even when the test
    // ended early on a failed check.
    bool m_serverStopped = false;
};

// A skip here skips all the tests, so none of them runs with m_manager still null.
void TestShareMounts::initTestCase()
{
    if (const QString reason = bed.skipReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    auto service = std::make_unique<GioShareService>(m_background);
    service->setPasswordPrompt(&m_prompt);
    // The manager gets a function instead of a list: a test changes the configuration by assigning
    // m_shares, without building a new manager.
    m_manager = std::make_unique<ShareManager>(
        m_scheduler, [this] { return m_shares; }, std::move(service),
        TcpProbe::prober(m_scheduler));
    m_manager->start();
}

// Runs after each test and each data row. The server comes back first, so that the unmounts below
// meet one that answers. Their results are ignored, since many tests have already unmounted their
// share or never mounted it; the check at the end is what counts.
void TestShareMounts::cleanup()
{
    if (m_serverStopped) {
        serverControl(QStringLiteral("start-server"));
        m_serverStopped = false;
    }
    for (const NetworkShare& share : m_shares)
        unmount(share);
    m_shares.clear();
    // Answers a test left unused would otherwise be given to the next test's questions.
    m_prompt.questions.clear();
    m_prompt.answers.clear();
    QVERIFY(m_manager->mounted().isEmpty());
}

Credentials TestShareMounts::credentials(const QString& password) const
{
    return {bed.user(), password, false};
}

// Waits in the event loop until the callback has run. The callback writes to locals by reference,
// so giving up on it must not return to the caller: a timeout ends the program with qFatal, which
// also suits a function that returns a value, where QVERIFY can't be used.
MountAnswer TestShareMounts::mount(const NetworkShare& share)
{
    std::optional<MountAnswer> answer;
    int answers = 0;
    m_manager->mount(share, [&](bool ok, std::optional<QString> message) {
        ++answers;
        answer = MountAnswer{ok, message};
    });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, answerTimeoutMs))
        qFatal("mount of %s never answered", qPrintable(share.url));
    // Leaves time for a wrong second answer to arrive while the locals it writes to still exist. A
    // callback run twice makes `answers` 2 and ends the program.
    QTest::qWait(20);
    if (answers != 1)
        qFatal("mount answered %d times", answers);
    return *answer;
}

std::optional<UnmountFailure> TestShareMounts::unmount(const NetworkShare& share)
{
    // The outer optional says whether the answer came, the inner one what it was. Success arrives
    // as an empty failure, which still fills the outer optional and ends the wait; a single
    // optional couldn't tell that from no answer yet.
    std::optional<std::optional<UnmountFailure>> answer;
    m_manager->unmount(share, [&](std::optional<UnmountFailure> failure) { answer = failure; });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, answerTimeoutMs))
        qFatal("unmount of %s never answered", qPrintable(share.url));
    return *answer;
}

// Leaves m_serverStopped alone: a test that stops the server sets it itself.
void TestShareMounts::serverControl(const QString& command)
{
    QVERIFY2(bed.control(command), qPrintable(command));
}

void TestShareMounts::mountUserShare()
{
    // Written straight into the server's folder, so that reading the same text through the mount
    // point below proves that the mount leads to this share.
    QFile hello(bed.sharesFolder() + "/media/hello.txt");
    QVERIFY(hello.open(QIODevice::WriteOnly));
    hello.write("hello from the server\n");
    hello.close();

    // GVfs names the share in lower case; the share is configured as the user typed it.
    m_shares = {makeShare("Media", bed.address("Media"), bed.user())};
    const QString id = m_shares[0].driveID();
    m_prompt.answers = {credentials(bed.password())};
    // Listens from before the mount, so a change announced while it is still under way is counted.
    // The number of signals isn't fixed, hence the check for at least one.
    QSignalSpy changes(m_manager.get(), &ShareManager::onChange);

    const MountAnswer answer = mount(m_shares[0]);
    QVERIFY2(answer.ok, qPrintable(answer.message.value_or("no message")));
    QCOMPARE(answer.message, std::nullopt);
    QCOMPARE(m_prompt.questions, QList<ScriptedPrompt::Question>({{"Media", bed.user(), false}}));

    QVERIFY(m_manager->mounted().contains(id));
    const QUrl mountPoint = m_manager->mounted().value(id);
    QVERIFY2(mountPoint.isLocalFile(), qPrintable(mountPoint.toString()));
    QCOMPARE(m_manager->drives().value(0).mountURL, mountPoint);
    QVERIFY(changes.count() >= 1);

    QFile seen(mountPoint.toLocalFile() + "/hello.txt");
    QVERIFY(seen.open(QIODevice::ReadOnly));
    QCOMPARE(seen.readAll(), QByteArray("hello from the server\n"));
    seen.close();

    QCOMPARE(unmount(m_shares[0]), std::nullopt);
    QVERIFY(!m_manager->mounted().contains(id));
    QCOMPARE(m_manager->drives().value(0).mountURL, std::nullopt);
    // The old path must lead nowhere now; the mount point was kept from before the unmount for
    // this check.
    QVERIFY(!QFile::exists(mountPoint.toLocalFile() + "/hello.txt"));
}

void TestShareMounts::mountGuestShare()
{
    // Two shares naming the same place, one of them typed without scheme, in other letter case
    // and with a trailing slash: both are served by the one volume.
    const QString plain = bed.port() == QLatin1String("445")
                              ? QStringLiteral(" %1/PUBLIC/ ").arg(bed.host())
                              : bed.address("PUBLIC/");
    // A bare host can only be used on SMB's standard port, 445, where the text becomes the host
    // and "/PUBLIC/" with a blank at either end. On another port the full address is used, and
    // only letter case and slash differ.
    m_shares = {makeShare("Public", bed.address("public")), makeShare("Also public", plain)};

    const MountAnswer answer = mount(m_shares[0]);
    QVERIFY2(answer.ok, qPrintable(answer.message.value_or("no message")));
    QCOMPARE(answer.message, std::nullopt);
    QVERIFY(m_prompt.questions.isEmpty()); // a guest share needs no password

    const QList<Drive> drives = m_manager->drives();
    QCOMPARE(drives.size(), 2);
    QVERIFY(drives[0].mountURL);
    QCOMPARE(drives[1].mountURL, drives[0].mountURL);
    QVERIFY(QDir(drives[0].mountURL->toLocalFile()).exists());

    // Mounting what is already mounted is no failure.
    const MountAnswer again = mount(m_shares[1]);
    QVERIFY2(again.ok, qPrintable(again.message.value_or("no message")));

    // Unmounts through the second share what was mounted through the first; both must then count
    // as unmounted.
    QCOMPARE(unmount(m_shares[1]), std::nullopt);
    QVERIFY(m_manager->mounted().isEmpty());
}

void TestShareMounts::wrongPasswordThenRight()
{
    m_shares = {makeShare("Media", bed.address("media"), bed.user())};
    // The first question takes the wrong password and carries `again` as false. Its refusal leads
    // to a second question with `again` as true, which takes the right one.
    m_prompt.answers = {credentials("not the password"), credentials(bed.password())};

    const MountAnswer answer = mount(m_shares[0]);
    QVERIFY2(answer.ok, qPrintable(answer.message.value_or("no message")));
    QCOMPARE(answer.message, std::nullopt);
    QCOMPARE(m_prompt.questions, QList<ScriptedPrompt::Question>(
                                     {{"Media", bed.user(), false}, {"Media", bed.user(), true}}));
    QVERIFY(m_manager->mounted().contains(m_shares[0].driveID()));
}

// Each row gives an address, the scripted passwords, the exact message and the number of questions
// expected. The messages are compared word for word, so a change of wording in the application has
// to be made here too.
void TestShareMounts::failures_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("withUser");
    QTest::addColumn<QStringList>("passwords"); // answers, in order; then the user cancels
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("questions");

    const QString host = bed.host();

    QTest::newRow("missing share")
        << bed.address("nosuch") << false << QStringList{} << "Share not found on the server." << 0;
    QTest::newRow("closed port") << QStringLiteral("smb://%1:1/media").arg(host) << false
                                 << QStringList{}
                                 << QStringLiteral("%1 isn't reachable. Is the NAS on and on "
                                                   "this network?")
                                        .arg(host)
                                 << 0;
    QTest::newRow("blank in the share name, encoded")
        << bed.address("no such") << false << QStringList{} << "Share not found on the server."
        << 0;
    // The server answers on the port, but GVfs has no way to mount the scheme.
    QTest::newRow("unknown scheme")
        << QString(bed.address("public")).replace("smb://", "gopher://") << false << QStringList{}
        << "Location is not mountable (16)" << 0;
    // No AFP or NFS server runs here: their own ports are probed, and found closed.
    QTest::newRow("afp, nothing on 548")
        << QStringLiteral("afp://%1/media").arg(host) << false << QStringList{}
        << QStringLiteral("%1 isn't reachable. Is the NAS on and on this network?").arg(host) << 0;
    // With an NFS server in the bed the port is open, so the unreachable case can't be shown; the
    // row then asks for an export that doesn't exist.
    if (bed.nfsExport().isEmpty()) {
        QTest::newRow("nfs, nothing on 2049")
            << QStringLiteral("nfs://%1/export").arg(host) << false << QStringList{}
            << QStringLiteral("%1 isn't reachable. Is the NAS on and on this network?").arg(host)
            << 0;
    } else {
        QTest::newRow("nfs, missing export")
            << QStringLiteral("nfs://%1/nosuch").arg(host) << false << QStringList{}
            << "Share not found on the server." << 0;
    }
    QTest::newRow("no server on that address")
        << "smb://127.0.0.2/media" << false << QStringList{}
        << "127.0.0.2 isn't reachable. Is the NAS on and on this network?" << 0;
    // The second refusal must end the mount. A third question would find the script empty and
    // raise the count to 3.
    QTest::newRow("wrong password, twice")
        << bed.address("media") << true << QStringList{"wrong", "wrong again"}
        << "Authentication failed." << 2;
    QTest::newRow("password not given")
        << bed.address("media") << true << QStringList{} << "Cancelled." << 1;
    QTest::newRow("guest refused, then cancelled")
        << bed.address("media") << false << QStringList{} << "Cancelled." << 1;
    QTest::newRow("no host") << "smb://" << false << QStringList{} << "Invalid address: smb://"
                             << 0;
    // A blank inside the host makes the address invalid, unlike the blanks around the address that
    // mountGuestShare() may use.
    QTest::newRow("blank in host") << "smb://127.0. 0.1/media" << false << QStringList{}
                                   << "Invalid address: smb://127.0. 0.1/media" << 0;
}

void TestShareMounts::failures()
{
    QFETCH(QString, address);
    QFETCH(bool, withUser);
    QFETCH(QStringList, passwords);
    QFETCH(QString, message);
    QFETCH(int, questions);

    m_shares = {makeShare("Failing", address, withUser ? std::optional(bed.user()) : std::nullopt)};
    for (const QString& password : passwords)
        m_prompt.answers.append(credentials(password));

    const MountAnswer answer = mount(m_shares[0]);
    // Compared before `ok`, so that a failure of the test shows the text received; a missing
    // message turns into "no message", which matches no row.
    QCOMPARE(answer.message.value_or("no message"), message);
    QVERIFY(!answer.ok);
    QCOMPARE(m_prompt.questions.size(), questions);
    for (qsizetype i = 0; i < m_prompt.questions.size(); ++i)
        QCOMPARE(m_prompt.questions[i].again, i > 0);
    QVERIFY(m_manager->mounted().isEmpty());
}

// A program writing through the share's folder keeps it mounted: GVfs itself would unmount it
// under the program and lose what it has not written yet.
void TestShareMounts::shareInUseIsKept()
{
    QFile take(bed.sharesFolder() + "/public/take-1.mxf");
    QVERIFY(take.open(QIODevice::WriteOnly));
    take.close();
    // Guests write as the server's guest account.
    QVERIFY(take.setPermissions(QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup |
                                QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
    m_shares = {makeShare("Public", bed.address("public"))};
    QVERIFY(mount(m_shares[0]).ok);
    const QUrl mountPoint = m_manager->mounted().value(m_shares[0].driveID());
    QVERIFY2(mountPoint.isLocalFile(), qPrintable(mountPoint.toString()));
    const QString takePath = mountPoint.toLocalFile() + "/take-1.mxf";
    // GVfs's FUSE folder may answer the first requests after a mount with errors.
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(takePath); }, answerTimeoutMs));

    QProcess writer;
    // The shell opens the file for appending as descriptor 3, says so, and is then replaced by
    // sleep, which inherits the descriptor. The process keeps its id, so writer.kill() later ends
    // the very process that holds the file. Waiting for "open" makes sure the file is held before
    // the unmount is tried.
    writer.start("sh", {"-c", "exec 3>>\"$1\" && echo open && exec sleep 60", "sh", takePath});
    QVERIFY2(writer.waitForReadyRead(answerTimeoutMs), writer.readAllStandardError().constData());
    QCOMPARE(writer.readAll(), QByteArray("open\n"));

    // The process table names the program holding the share, as lsof does for the offer to
    // unmount it anyway.
    const auto noAppName = [](qint32) { return std::nullopt; };
    // No process gets an application name here, so the list must fall back on the program's own
    // name, "sleep".
    const QStringList holders = OpenFiles::programsUnder(mountPoint.toLocalFile(), noAppName);
    QCOMPARE(holders, QStringList{"sleep"});
    if (!AppsUsing::lsofPath().isEmpty())
        QCOMPARE(AppsUsing::appsUsing(mountPoint, AppsUsing::lsofPath(), 10, noAppName), holders);

    const std::optional<UnmountFailure> busy = unmount(m_shares[0]);
    QVERIFY(busy);
    QVERIFY2(busy->busy, qPrintable(busy->message));
    QCOMPARE(busy->drive.name, QStringLiteral("Public"));
    // A refused unmount must change nothing: same mount point, and the file still within reach.
    QCOMPARE(m_manager->mounted().value(m_shares[0].driveID()), mountPoint);
    QVERIFY(QFile::exists(takePath));

    writer.kill();
    // The descriptor is closed once the process has ended; trying again before that could still
    // find the share in use.
    QVERIFY(writer.waitForFinished());
    QCOMPARE(unmount(m_shares[0]), std::nullopt);
    QVERIFY(m_manager->mounted().isEmpty());
}

void TestShareMounts::serverDiesWhileMounted()
{
    m_shares = {makeShare("Public", bed.address("public"))};
    QVERIFY(mount(m_shares[0]).ok);
    QVERIFY(!m_manager->mounted().isEmpty());

    serverControl(QStringLiteral("stop-server"));
    // Set before the checks below, because a failed one leaves the test at once and cleanup() must
    // still know to start the server.
    m_serverStopped = true;

    // Unmounting a share whose server is gone must still end, and end well: nothing is left
    // to flush on a server that no longer answers.
    QCOMPARE(unmount(m_shares[0]), std::nullopt);
    QVERIFY(m_manager->mounted().isEmpty());

    // Mounting again must fail as unreachable, with the server gone.
    const MountAnswer again = mount(m_shares[0]);
    QVERIFY(!again.ok);
    QCOMPARE(again.message, bed.host() + " isn't reachable. Is the NAS on and on this network?");
}

void TestShareMounts::mountNfsExport()
{
    const QString exportPath = bed.nfsExport();
    if (exportPath.isEmpty())
        QSKIP(qPrintable("no NFS server in the test bed: " + bed.nfsMissing()));
    QFile hello(exportPath + "/hello.txt");
    QVERIFY(hello.open(QIODevice::WriteOnly));
    hello.write("hello over NFS\n");
    hello.close();

    m_shares = {makeShare("Footage", QStringLiteral("nfs://%1%2").arg(bed.host(), exportPath))};
    const MountAnswer answer = mount(m_shares[0]);
    QVERIFY2(answer.ok, qPrintable(answer.message.value_or("no message")));
    QVERIFY(m_prompt.questions.isEmpty());

    const std::optional<QUrl> mountPoint = m_manager->drives().value(0).mountURL;
    QVERIFY(mountPoint);
    QCOMPARE(m_manager->mounted().value(m_shares[0].driveID()), *mountPoint);
    QFile seen(mountPoint->toLocalFile() + "/hello.txt");
    QVERIFY(seen.open(QIODevice::ReadOnly));
    QCOMPARE(seen.readAll(), QByteArray("hello over NFS\n"));
    seen.close();

    QCOMPARE(unmount(m_shares[0]), std::nullopt);
    QVERIFY(m_manager->mounted().isEmpty());
}

// A mount the kernel made is unmounted with the system's umount tool; a process working inside
// it keeps it busy.
void TestShareMounts::kernelUnmount()
{
    const QString path = bed.folder() + "/kernel-mount";
    QVERIFY(QDir().mkpath(path));
    // A tmpfs has no device behind it, so the name before the path is only a label. This mount
    // isn't in m_shares, so cleanup() doesn't unmount it; the test does so itself.
    QCOMPARE(QProcess::execute("mount", {"-t", "tmpfs", "berthline-test", path}), 0);

    QProcess holder;
    // A working directory inside the mount is enough to keep it busy, without any open file.
    holder.setWorkingDirectory(path);
    holder.start("sleep", {"60"});
    QVERIFY(holder.waitForStarted());

    // As in unmount() above, an empty inner optional means success and an empty outer one means no
    // answer yet.
    auto unmountNow = [&] {
        std::optional<std::optional<ShareService::UnmountError>> answer;
        KernelMounts::unmount(m_background, path, [&](auto error) { answer = error; });
        if (!QTest::qWaitFor([&] { return answer.has_value(); }, answerTimeoutMs))
            qFatal("umount never answered");
        return *answer;
    };

    const std::optional<ShareService::UnmountError> busy = unmountNow();
    QVERIFY(busy);
    QVERIFY2(busy->busy, qPrintable(busy->message));
    QVERIFY(busy->message.contains(path));

    holder.kill();
    QVERIFY(holder.waitForFinished());
    const std::optional<ShareService::UnmountError> done = unmountNow();
    QVERIFY2(!done, qPrintable(done ? done->message : QString()));

    // Nothing is mounted there any more: that must be an error, but not a busy one, which is kept
    // for a mount in use.
    const std::optional<ShareService::UnmountError> gone = unmountNow();
    QVERIFY(gone);
    QVERIFY(!gone->busy);
}

QTEST_GUILESS_MAIN(TestShareMounts)
#include "tst_sharemounts.moc"

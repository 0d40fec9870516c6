// Shares mounted for editing on a real kernel: smbd and the kernel nfsd on the guest's loopback,
// the installed mount helper (the real build, mount.cifs and mount.nfs at their fixed paths)
// started by the guest's system bus, a real polkitd with a rules file of the test, and callers
// that are ordinary users. The semantics rows that editing applications need are tried through
// the helper's mount and through a hand-made `mount -t cifs` with default options: every row the
// hand-made mount passes, ours must pass.
#include "VmBed.h"
#include "helper/MountHelperNames.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <pwd.h>

namespace
{

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// The mount table's line for a mount point, empty when it is not mounted.
QString mountLine(const QString& mountPoint)
{
    for (const QString& line : readAll(QStringLiteral("/proc/self/mounts")).split(u'\n'))
        if (line.section(u' ', 1, 1) == mountPoint)
            return line;
    return {};
}

bool smbAnswers()
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), 445);
    return socket.waitForConnected(500);
}

} // namespace

class TestVmKernelShares : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void mountsForAnOrdinaryUser();
    void refusals_data();
    void refusals();
    void semantics();
    void serverGoneDuringRead();
    void unmounts();
    void berthlinesServiceMounts();
    void projectThroughTheEngine();
    void nfsForAnOrdinaryUser();

private:
    QString client(const QString& user, const QStringList& arguments);
    QJsonObject semanticsOf(const QString& user, const QString& folder, const QString& sub,
                            const QString& other);
    void startSmbd();
    void startNfsd();

    QTemporaryDir m_dir{QStringLiteral("/srv/berthline-XXXXXX")};
    QProcess m_smbd;
    QString m_share; // the server's folder
    QString m_ours;  // where the helper mounted it
};

void TestVmKernelShares::startSmbd()
{
    m_smbd.setProcessChannelMode(QProcess::MergedChannels);
    m_smbd.setStandardOutputFile(m_dir.filePath(QStringLiteral("smbd.log")), QIODevice::Append);
    m_smbd.start(QStringLiteral("smbd"),
                 {QStringLiteral("-F"), QStringLiteral("--debug-stdout"), QStringLiteral("-s"),
                  m_dir.filePath(QStringLiteral("smb.conf"))});
    QVERIFY(m_smbd.waitForStarted());
    QTRY_VERIFY2_WITH_TIMEOUT(
        smbAnswers(), qPrintable(readAll(m_dir.filePath(QStringLiteral("smbd.log"))).right(2000)),
        30000);
}

void TestVmKernelShares::initTestCase()
{
    if (const QString reason = VmBed::skipReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    for (const char* tool : {"/sbin/mount.cifs", "/usr/sbin/smbd", "/sbin/mount.nfs",
                             "/usr/sbin/rpc.nfsd", "/usr/sbin/rpc.mountd", "/usr/sbin/rpcbind"})
        if (!QFile::exists(QString::fromUtf8(tool)))
            QSKIP(qPrintable(QStringLiteral("%1 is missing (scripts/deps.sh test)").arg(tool)));
    QVERIFY(m_dir.isValid());
    QVERIFY(!VmBed::run("modprobe", {"cifs"}).isNull());
    // The guest has no network device: the loopback alone, which starts down.
    QVERIFY(!VmBed::run("ip", {"link", "set", "lo", "up"}).isNull());

    // The users: two that polkit lets mount, one it does not; "editor" is the server's account.
    for (const char* user : {"editor-a", "editor-b", "editor-c", "editor"})
        QVERIFY(!VmBed::run("sh", {"-c", QStringLiteral("id -u %1 >/dev/null 2>&1 || useradd -m %1")
                                             .arg(QString::fromUtf8(user))})
                     .isNull());
    m_share = m_dir.filePath(QStringLiteral("media"));
    QVERIFY(QDir().mkpath(m_share));
    QVERIFY(!VmBed::run("chmod", {"-R", "a+rwX", m_dir.path()}).isNull());
    const QString conf = QStringLiteral(R"([global]
interfaces = lo
bind interfaces only = yes
server min protocol = SMB3
pid directory = %1/run
lock directory = %1/lock
state directory = %1/state
cache directory = %1/cache
private dir = %1/private
ncalrpc dir = %1/ncalrpc
passdb backend = tdbsam:%1/private/passdb.tdb
log file = %1/log.%%m
disable spoolss = yes
load printers = no
ea support = yes
[media]
path = %2
read only = no
)")
                             .arg(m_dir.path(), m_share);
    QVERIFY(write(m_dir.filePath(QStringLiteral("smb.conf")), conf.toUtf8()));
    for (const char* sub : {"run", "lock", "state", "cache", "private", "ncalrpc"})
        QVERIFY(QDir().mkpath(m_dir.filePath(QString::fromUtf8(sub))));
    QVERIFY(!VmBed::run("smbpasswd", {"-c", m_dir.filePath("smb.conf"), "-a", "-s", "editor"},
                        "pw\npw\n")
                 .isNull());
    startSmbd();

    // The helper as the package installs it (the guest's root is an overlay of its own).
    QVERIFY(QDir().mkpath(QStringLiteral("/usr/libexec/berthline")));
    QFile::remove(QStringLiteral("/usr/libexec/berthline/berthline-mount-helper"));
    QVERIFY(QFile::copy(QStringLiteral(HELPER_BUILD),
                        QStringLiteral("/usr/libexec/berthline/berthline-mount-helper")));
    for (const auto& [from, to] :
         {std::pair{QStringLiteral(HELPER_SERVICE),
                    QStringLiteral("/usr/share/dbus-1/system-services/"
                                   "io.github.berthline.MountHelper.service")},
          std::pair{
              QStringLiteral(HELPER_BUS_POLICY),
              QStringLiteral("/usr/share/dbus-1/system.d/io.github.berthline.MountHelper.conf")},
          std::pair{QStringLiteral(HELPER_POLKIT_ACTION),
                    QStringLiteral(
                        "/usr/share/polkit-1/actions/io.github.berthline.mount-share.policy")}}) {
        QFile::remove(to);
        QVERIFY2(QFile::copy(from, to), qPrintable(from));
    }
    QVERIFY(write(QStringLiteral("/etc/polkit-1/rules.d/49-berthline-vm.rules"), R"(
polkit.addRule(function(action, subject) {
    if (action.id != "io.github.berthline.mount-share")
        return polkit.Result.NOT_HANDLED;
    return subject.user == "editor-c" ? polkit.Result.NO : polkit.Result.YES;
});
)"));
    QVERIFY(!VmBed::run("dbus-send", {"--system", "--type=method_call", "--print-reply",
                                      "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus.ReloadConfig"})
                 .isNull());
}

void TestVmKernelShares::cleanupTestCase()
{
    if (m_smbd.state() != QProcess::NotRunning) {
        m_smbd.terminate();
        m_smbd.waitForFinished(5000);
    }
    const QString log = readAll(m_dir.filePath(QStringLiteral("smbd.log")));
    if (QTest::currentTestFailed())
        qInfo().noquote() << log.right(3000);
}

QString TestVmKernelShares::client(const QString& user, const QStringList& arguments)
{
    const passwd* entry = ::getpwnam(user.toUtf8().constData());
    if (!entry)
        return QStringLiteral("no user");
    QProcess process;
    process.start(QStringLiteral(HELPER_CLIENT),
                  QStringList{QString::number(entry->pw_uid), QString::number(entry->pw_gid)} +
                      arguments);
    if (!process.waitForFinished(120000))
        return QStringLiteral("timed out");
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())
        .trimmed();
}

// The rows in the folder `sub` of the share through the mount at `folder`; `other` is another
// mount of the share, for the byte-range lock row.
QJsonObject TestVmKernelShares::semanticsOf(const QString& user, const QString& folder,
                                            const QString& sub, const QString& other)
{
    QDir(folder).mkdir(sub);
    const QString out = VmBed::run(
        "runuser", {"-u", user, "--", "/usr/bin/python3", QStringLiteral(SEMANTICS_SCRIPT),
                    folder + u'/' + sub, m_share + u'/' + sub, other + u'/' + sub});
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

void TestVmKernelShares::mountsForAnOrdinaryUser()
{
    QElapsedTimer clock;
    clock.start();
    const QString answer = client("editor-a", {"mount", "smb://127.0.0.1/media", "editor", "pw",
                                               "vers=3", "actimeo=1", "echo_interval=10"});
    qInfo("mounted in %lld ms", clock.elapsed());
    QCOMPARE(answer, QStringLiteral("ok /media/editor-a/media"));
    m_ours = QStringLiteral("/media/editor-a/media");
    const QString line = mountLine(m_ours);
    QVERIFY2(line.contains(QLatin1String(" cifs ")), qPrintable(line));
    for (const char* option : {"nosuid", "nodev", "vers=3"})
        QVERIFY2(line.contains(QLatin1String(option)), qPrintable(line));
    const passwd* a = ::getpwnam("editor-a");
    QVERIFY2(line.contains(QStringLiteral("uid=%1,").arg(a->pw_uid)), qPrintable(line));
    QVERIFY2(!line.contains(QLatin1String("pw")), qPrintable(line)); // no password in the table
    QCOMPARE(QFileInfo(m_ours).ownerId(), a->pw_uid);
    QCOMPARE(client("editor-a", {"list"}), QStringLiteral("ok ") + m_ours);
}

void TestVmKernelShares::refusals_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("request");
    QTest::addColumn<QString>("error");
    QTest::newRow("wrong password")
        << "editor-b" << QStringList{"smb://127.0.0.1/media", "editor", "nope"}
        << MountHelperNames::errorLogonFailed();
    QTest::newRow("polkit says no")
        << "editor-c" << QStringList{"smb://127.0.0.1/media", "editor", "pw"}
        << MountHelperNames::errorNotAuthorized();
    QTest::newRow("option smuggled in the share")
        << "editor-b" << QStringList{"smb://127.0.0.1/media,uid=0", "editor", "pw"}
        << MountHelperNames::errorInvalid();
    QTest::newRow("missing share")
        << "editor-b" << QStringList{"smb://127.0.0.1/nothing", "editor", "pw"}
        << MountHelperNames::errorFailed();
}

void TestVmKernelShares::refusals()
{
    QFETCH(QString, user);
    QFETCH(QStringList, request);
    QFETCH(QString, error);
    const QString before = readAll(QStringLiteral("/proc/self/mounts"));
    const QString answer = client(user, QStringList{"mount"} + request);
    QVERIFY2(answer.startsWith(QStringLiteral("error ") + error), qPrintable(answer));
    QCOMPARE(readAll(QStringLiteral("/proc/self/mounts")), before);
    QVERIFY(QDir(QStringLiteral("/media/") + user).isEmpty());
}

// Each row through the helper's mount against a hand-made default `mount -t cifs`.
void TestVmKernelShares::semantics()
{
    QVERIFY(!m_ours.isEmpty());
    const QString hand = m_dir.filePath(QStringLiteral("hand"));
    QVERIFY(QDir().mkpath(hand));
    const passwd* a = ::getpwnam("editor-a");
    QVERIFY(!VmBed::run("mount", {"-t", "cifs", "//127.0.0.1/media", hand, "-o",
                                  QStringLiteral("username=editor,password=pw,uid=%1,gid=%2")
                                      .arg(a->pw_uid)
                                      .arg(a->pw_gid)})
                 .isNull());
    // The same helper with nobrl, as a studio would set it for SQLite.
    const QString nobrl =
        client("editor-b", {"mount", "smb://127.0.0.1/media", "editor", "pw", "vers=3", "actimeo=1",
                            "echo_interval=10", "nobrl=true"});
    QCOMPARE(nobrl, QStringLiteral("ok /media/editor-b/media"));
    const QJsonObject ours = semanticsOf("editor-a", m_ours, "ours", hand);
    const QJsonObject handMade = semanticsOf("editor-a", hand, "hand", m_ours);
    const QJsonObject withNobrl = semanticsOf("root", "/media/editor-b/media", "nobrl", hand);
    VmBed::run("umount", {hand});
    QCOMPARE(client("editor-b", {"unmount", "/media/editor-b/media"}), QStringLiteral("ok"));
    QVERIFY(!ours.isEmpty() && !handMade.isEmpty() && !withNobrl.isEmpty());
    qInfo("%-38s | %-22s | %-22s | %s", "row", "Berthline (defaults)", "mount -t cifs",
          "Berthline with nobrl");
    for (const QString& row : handMade.keys())
        qInfo("%-38s | %-22s | %-22s | %s", qPrintable(row),
              qPrintable(ours.value(row).toString().left(22)),
              qPrintable(handMade.value(row).toString().left(22)),
              qPrintable(withNobrl.value(row).toString().left(40)));
    // The nobrl question, settled here: without it byte-range locks reach the server and other
    // clients, and SQLite is refused; with it SQLite works and the locks are this client's alone.
    QCOMPARE(ours.value("byte_range_lock_seen_by_other_client").toString(), QStringLiteral("ok"));
    QCOMPARE(withNobrl.value("sqlite").toString(), QStringLiteral("ok"));
    QVERIFY(withNobrl.value("byte_range_lock_seen_by_other_client").toString() != u"ok");
    for (const QString& row : handMade.keys())
        if (handMade.value(row).toString() == u"ok")
            QVERIFY2(ours.value(row).toString() == u"ok",
                     qPrintable(row + QStringLiteral(": ") + ours.value(row).toString()));
}

// The server dies while a clip is read: the read ends with an error instead of hanging (cifs's
// soft mount: a request waits about 10 s for the server to come back), and once the server is
// back the same mount and the same open file read again. The reads are direct: a loop of reads
// served from the page cache (the client still holds its lease, and a file closed and opened
// again within a second reuses the handle) never notices the server has gone.
void TestVmKernelShares::serverGoneDuringRead()
{
    QVERIFY(!m_ours.isEmpty());
    QVERIFY2(mountLine(m_ours).contains(QLatin1String(",soft,")), qPrintable(mountLine(m_ours)));
    QVERIFY(write(m_share + QStringLiteral("/big.bin"), QByteArray(16 << 20, 'x')));
    QProcess reader;
    reader.start(QStringLiteral("runuser"),
                 {"-u", "editor-a", "--", "/usr/bin/python3", QStringLiteral(DIRECT_READER),
                  m_ours + QStringLiteral("/big.bin")});
    QVERIFY(reader.waitForStarted());
    QString said;
    QTRY_VERIFY_WITH_TIMEOUT((said += QString::fromUtf8(reader.readAllStandardOutput()))
                                 .contains(QLatin1String("reading")),
                             30000);
    VmBed::run("pkill", {"-KILL", "-x", "smbd"});
    QVERIFY(m_smbd.waitForFinished(5000));
    QElapsedTimer clock;
    clock.start();
    const bool ended = reader.waitForFinished(60000);
    said += QString::fromUtf8(reader.readAllStandardOutput() + reader.readAllStandardError());
    if (!ended)
        reader.kill();
    QVERIFY2(ended, qPrintable(QStringLiteral("the read still hangs a minute on: ") + said));
    qInfo("the read ended %lld ms after the server went: %s", clock.elapsed(),
          qPrintable(said.simplified()));
    QVERIFY2(said.contains(QLatin1String("ended ")), qPrintable(said));

    startSmbd();
    clock.restart();
    QTRY_VERIFY_WITH_TIMEOUT(
        VmBed::run("runuser", {"-u", "editor-a", "--", "dd", "if=" + m_ours + "/big.bin",
                               "of=/dev/null", "bs=1M", "count=2", "iflag=direct", "status=none"})
                .isNull() == false,
        90000);
    qInfo("the mount read again %lld ms after the server came back", clock.elapsed());
    QFile::remove(m_share + QStringLiteral("/big.bin"));
}

void TestVmKernelShares::unmounts()
{
    QVERIFY(!m_ours.isEmpty());
    const QString refused = client("editor-b", {"unmount", m_ours});
    QVERIFY2(refused.startsWith(QStringLiteral("error ") + MountHelperNames::errorNotMine()),
             qPrintable(refused));
    QCOMPARE(client("editor-a", {"unmount", m_ours}), QStringLiteral("ok"));
    QVERIFY(mountLine(m_ours).isEmpty());
    QVERIFY(!QFileInfo::exists(m_ours));
}

// The program's kernel share service, as an ordinary user: the password window's answer goes to
// the real helper, the service lists the mount with its server address (which is how shares are
// matched to their volumes), and its unmount goes through the helper too.
void TestVmKernelShares::berthlinesServiceMounts()
{
    // Its answer alone is compared; its diagnostics go to the log (now and then Qt 6.4 warns
    // there, "Trying to construct an instance of an invalid type", with the mount made).
    const QString out =
        VmBed::run("runuser", {"-u", "editor-a", "--", QStringLiteral(KERNEL_SHARE_CLIENT),
                               "smb://127.0.0.1/media", "editor", "pw"});
    QCOMPARE(out.trimmed(),
             QStringLiteral("mounted /media/editor-a/media smb://127.0.0.1/media\nunmounted"));
    QVERIFY(mountLine(QStringLiteral("/media/editor-a/media")).isEmpty());
}

// The engine as the application builds its shares, run by an ordinary user: turning the project
// on mounts its share through the helper under /media/<user>/ and points the Volumes folder's
// link at that mount; turning it off unmounts it and takes the link away.
void TestVmKernelShares::projectThroughTheEngine()
{
    const QString mountPoint = QStringLiteral("/media/editor-a/media");
    const QString link = QStringLiteral("/home/editor-a/Volumes/Media");
    QProcess engine;
    engine.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    engine.start(QStringLiteral("runuser"),
                 {"-u", "editor-a", "--", "env", "HOME=/home/editor-a",
                  QStringLiteral(KERNEL_SHARE_ENGINE), "smb://127.0.0.1/media", "editor", "pw"});
    QVERIFY(engine.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    QString said;
    QTRY_VERIFY_WITH_TIMEOUT(
        (said += QString::fromUtf8(engine.readAllStandardOutput())).contains(u'\n'), 90000);
    qInfo("the project was on %lld ms after the engine started", clock.elapsed());
    if (!said.startsWith(QLatin1String("on "))) {
        engine.waitForFinished(5000);
        said += QString::fromUtf8(engine.readAllStandardOutput());
    }
    QCOMPARE(said.trimmed(), QStringLiteral("on %1 %2").arg(link, mountPoint));
    const QString line = mountLine(mountPoint);
    QVERIFY2(line.contains(QLatin1String(" cifs ")), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral("uid=%1,").arg(::getpwnam("editor-a")->pw_uid)),
             qPrintable(line));
    QCOMPARE(QFileInfo(link).symLinkTarget(), mountPoint);

    engine.write("off\n");
    clock.restart();
    const bool ended = engine.waitForFinished(90000);
    qInfo("the project was off %lld ms after it was turned off", clock.elapsed());
    said += QString::fromUtf8(engine.readAllStandardOutput());
    if (!ended)
        engine.kill();
    QVERIFY2(ended, qPrintable(said));
    QCOMPARE(said.trimmed(), QStringLiteral("on %1 %2\noff").arg(link, mountPoint));
    QCOMPARE(engine.exitCode(), 0);
    QVERIFY(mountLine(mountPoint).isEmpty());
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(!QFileInfo::exists(mountPoint));
}

// The kernel nfsd on the guest's loopback, NFSv4 only, exporting a tmpfs (the guest's root is an
// overlay, which nfsd cannot export) as the root of its NFSv4 name space.
void TestVmKernelShares::startNfsd()
{
    const QString root = QStringLiteral("/srv/berthline-nfs");
    QVERIFY(!VmBed::run("modprobe", {"nfsd"}).isNull());
    QVERIFY(QDir().mkpath(root));
    QVERIFY(!VmBed::run("mount", {"-t", "tmpfs", "-o", "size=64m", "nfs-export", root}).isNull());
    QVERIFY(QDir().mkpath(root + QStringLiteral("/footage")));
    QVERIFY(write(root + QStringLiteral("/footage/clip.mov"), "frames"));
    QVERIFY(!VmBed::run("chmod", {"-R", "a+rwX", root}).isNull());
    QVERIFY(write(QStringLiteral("/etc/exports"),
                  root.toUtf8() + " 127.0.0.1(rw,fsid=0,insecure,no_subtree_check)\n"));
    if (!QFileInfo::exists(QStringLiteral("/proc/fs/nfsd/threads")))
        QVERIFY(!VmBed::run("mount", {"-t", "nfsd", "nfsd", "/proc/fs/nfsd"}).isNull());
    QVERIFY(QDir().mkpath(QStringLiteral("/run/rpcbind")));
    QVERIFY(QDir().mkpath(QStringLiteral("/var/lib/nfs/v4recovery")));
    // rpcbind -h crashes here; plain rpcbind listens on every address, which is the loopback.
    QVERIFY(!VmBed::run("rpcbind", {}).isNull());
    QVERIFY(!VmBed::run("exportfs", {"-ra"}).isNull());
    QVERIFY(!VmBed::run("rpc.mountd", {"-N", "2", "-N", "3"}).isNull());
    // A fresh server refuses opens during its grace time (90 s by default; 10 s is the least).
    QVERIFY(write(QStringLiteral("/proc/fs/nfsd/nfsv4leasetime"), "10\n"));
    QVERIFY(write(QStringLiteral("/proc/fs/nfsd/nfsv4gracetime"), "10\n"));
    QVERIFY(!VmBed::run("rpc.nfsd", {"-N", "3", "-V", "4", "--no-udp", "4"}).isNull());
}

// NFS through the installed helper and mount.nfs as an ordinary user: the mount is the user's
// to read, carries nosuid and nodev, lists, and unmounts through the helper; Berthline's own
// service then mounts it with no password asked and reports it under its nfs:// address.
void TestVmKernelShares::nfsForAnOrdinaryUser()
{
    startNfsd();
    if (QTest::currentTestFailed())
        return;
    const QString mountPoint = QStringLiteral("/media/editor-a/footage");
    QElapsedTimer clock;
    clock.start();
    const QString answer =
        client("editor-a", {"mount", "nfs://127.0.0.1/footage", "", "", "vers=4.2", "actimeo=1"});
    qInfo("NFS mounted in %lld ms", clock.elapsed());
    QCOMPARE(answer, QStringLiteral("ok ") + mountPoint);
    const QString line = mountLine(mountPoint);
    QVERIFY2(line.contains(QLatin1String(" nfs4 ")), qPrintable(line));
    for (const char* option : {"nosuid", "nodev", "vers=4.2"})
        QVERIFY2(line.contains(QLatin1String(option)), qPrintable(line));
    QCOMPARE(client("editor-a", {"list"}), QStringLiteral("ok ") + mountPoint);
    QCOMPARE(VmBed::run("runuser", {"-u", "editor-a", "--", "ls", mountPoint}).trimmed(),
             QStringLiteral("clip.mov"));
    QCOMPARE(VmBed::run("runuser", {"-u", "editor-a", "--", "cat", mountPoint + "/clip.mov"}),
             QStringLiteral("frames"));
    // sec=sys: the server sees the caller's own uid, not root's.
    QVERIFY(!VmBed::run("runuser", {"-u", "editor-a", "--", "touch", mountPoint + "/cut.edl"})
                 .isNull());
    QCOMPARE(QFileInfo(QStringLiteral("/srv/berthline-nfs/footage/cut.edl")).ownerId(),
             ::getpwnam("editor-a")->pw_uid);
    const QString refused = client("editor-b", {"unmount", mountPoint});
    QVERIFY2(refused.startsWith(QStringLiteral("error ") + MountHelperNames::errorNotMine()),
             qPrintable(refused));
    QCOMPARE(client("editor-a", {"unmount", mountPoint}), QStringLiteral("ok"));
    QVERIFY(mountLine(mountPoint).isEmpty());
    QVERIFY(!QFileInfo::exists(mountPoint));

    const QString out =
        VmBed::run("runuser", {"-u", "editor-a", "--", QStringLiteral(KERNEL_SHARE_CLIENT),
                               "nfs://127.0.0.1/footage", "", ""});
    QCOMPARE(out.trimmed(),
             QStringLiteral("mounted %1 nfs://127.0.0.1/footage\nunmounted").arg(mountPoint));
    QVERIFY(mountLine(mountPoint).isEmpty());
}

QTEST_GUILESS_MAIN(TestVmKernelShares)
#include "tst_vm_kernelshares.moc"

// Shares mounted for editing on a real kernel: smbd and the kernel nfsd on the guest's loopback,
// the installed mount helper (the real build, mount.cifs and mount.nfs at their fixed paths)
// started by the guest's system bus, a real polkitd with a rules file of the test, and callers
// that are ordinary users. The semantics rows that editing applications need are tried through
// the helper's mount and through a hand-made `mount -t cifs` with default options: every row the
// hand-made mount passes, ours must pass. The engine runs over the helper as the application
// builds it, with sleep from a stand-in logind on the guest's system bus.
#include "VmBed.h"
#include "helper/MountHelperNames.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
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

// Whether the installed helper runs now (the bus started it).
bool helperRuns()
{
    QProcess pidof;
    pidof.start(QStringLiteral("pidof"),
                {QStringLiteral("/usr/libexec/berthline/berthline-mount-helper")});
    return pidof.waitForFinished(10000) && pidof.exitCode() == 0;
}

// Calls the logind stand-in's mock interface, or its manager: PYTHON is the call's text.
QString logind(const QString& python)
{
    return VmBed::run(
        "/usr/bin/python3",
        {"-c", QStringLiteral("import dbus\n"
                              "o = dbus.SystemBus().get_object('org.freedesktop.login1', "
                              "'/org/freedesktop/login1')\n") +
                   python});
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
    void helperStartsOnlyWhenNeeded();
    void mountsForAnOrdinaryUser();
    void refusals_data();
    void refusals();
    void semantics();
    void serverGoneDuringRead();
    void unmounts();
    void berthlinesServiceMounts();
    void projectThroughTheEngine();
    void studioShare();
    void nfsForAnOrdinaryUser();
    void urlCommands();

private:
    QString client(const QString& user, const QStringList& arguments);
    QJsonObject semanticsOf(const QString& user, const QString& folder, const QString& sub,
                            const QString& other);
    void startSmbd();
    void startNfsd();
    void startLogind();
    // GVfs's FUSE folder of the share for editor-a, on a session of the user's own; empty when
    // GVfs did not mount it (the reason is printed).
    QString startGvfs();
    // Runs the engine as editor-a with a project of one share at URL, turned on; `during` runs
    // while it is on, the project is turned off after it.
    void engineProject(const QString& url, const QString& mountPoint, const QString& fsType,
                       const std::function<void(QProcess& engine, QString& said)>& during,
                       const QStringList& mode = {});
    // Sends the engine a command line and waits for its answer line.
    QString ask(QProcess& engine, QString& said, const QByteArray& command);

    QTemporaryDir m_dir{QStringLiteral("/srv/berthline-XXXXXX")};
    QProcess m_smbd;
    QProcess m_logind;
    QProcess m_gvfs;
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
    // The share's folder is an ext4 file system, as a NAS's would be: the guest's root (an
    // overlay on tmpfs) keeps no user xattrs, so Samba could offer no extended attributes.
    m_share = m_dir.filePath(QStringLiteral("media"));
    QVERIFY(QDir().mkpath(m_share));
    const QString image = m_dir.filePath(QStringLiteral("media.ext4"));
    QVERIFY(!VmBed::run("truncate", {"-s", "96M", image}).isNull());
    QVERIFY(!VmBed::run("mkfs.ext4", {"-q", "-F", image}).isNull());
    QVERIFY(!VmBed::run("modprobe", {"loop"}).isNull());
    QVERIFY(!VmBed::run("mount", {"-o", "loop", image, m_share}).isNull());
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
map to guest = Bad User
guest account = editor
[media]
path = %2
read only = no
# The same folder for GVfs, without a password: gio mount cannot be given one unasked.
[public]
path = %2
read only = no
guest ok = yes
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
    if (m_gvfs.state() != QProcess::NotRunning) {
        m_gvfs.closeWriteChannel(); // its script unmounts the FUSE folder and ends
        if (!m_gvfs.waitForFinished(10000))
            m_gvfs.kill();
    }
    if (m_logind.state() != QProcess::NotRunning) {
        m_logind.terminate();
        m_logind.waitForFinished(5000);
    }
    if (m_smbd.state() != QProcess::NotRunning) {
        m_smbd.terminate();
        m_smbd.waitForFinished(5000);
    }
    if (!m_share.isEmpty())
        VmBed::run("umount", {"-l", m_share}); // the ext4 image, so that the folder can go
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
    QDir(m_share).mkdir(sub);
    QFile::setPermissions(m_share + u'/' + sub, QFileDevice::Permissions(0x7777));
    const QString out = VmBed::run(
        "runuser", {"-u", user, "--", "/usr/bin/python3", QStringLiteral(SEMANTICS_SCRIPT),
                    folder + u'/' + sub, m_share + u'/' + sub, other + u'/' + sub});
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

// The helper runs as root: the program does not start it while no share is mounted for editing
// (its start asks the helper nothing when no mount of the helper's is in the user's folder), and
// the first share that is starts it.
void TestVmKernelShares::helperStartsOnlyWhenNeeded()
{
    QVERIFY(!helperRuns());
    const QString out = VmBed::run("runuser", {"-u", "editor-a", "--", "env", "HOME=/home/editor-a",
                                               QStringLiteral(KERNEL_SHARE_ENGINE),
                                               "smb://127.0.0.1/media", "editor", "pw", "desktop"});
    QCOMPARE(out.trimmed(), QStringLiteral("started"));
    QVERIFY2(!helperRuns(), "the program's start started the mount helper");
    const QString owner =
        VmBed::run("dbus-send", {"--system", "--print-reply", "--dest=org.freedesktop.DBus",
                                 "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                 "string:" + MountHelperNames::service()});
    QVERIFY2(owner.contains(QLatin1String("boolean false")), qPrintable(owner));

    QCOMPARE(VmBed::run("runuser", {"-u", "editor-a", "--", QStringLiteral(KERNEL_SHARE_CLIENT),
                                    "smb://127.0.0.1/media", "editor", "pw"})
                 .trimmed(),
             QStringLiteral("mounted /media/editor-a/media smb://127.0.0.1/media\nunmounted"));
    QVERIFY(helperRuns());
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

QString TestVmKernelShares::startGvfs()
{
    const passwd* a = ::getpwnam("editor-a");
    const QString runtime = QStringLiteral("/run/user/%1").arg(a->pw_uid);
    VmBed::run("modprobe", {"fuse"});
    QDir().mkpath(runtime);
    VmBed::run("chown", {"editor-a:", runtime});
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString script = m_dir.filePath(QStringLiteral("gvfs-session.sh"));
    if (!write(script, R"(#!/bin/sh
export GVFS_REMOTE_VOLUME_MONITOR_IGNORE=1
/usr/libexec/gvfsd --no-fuse >"$HOME/gvfsd.log" 2>&1 &
mkdir -p "$XDG_RUNTIME_DIR/gvfs"
/usr/libexec/gvfsd-fuse "$XDG_RUNTIME_DIR/gvfs" -f >"$HOME/gvfsd-fuse.log" 2>&1 &
gdbus wait --session --timeout 30 org.gtk.vfs.Daemon
gio mount -a smb://127.0.0.1/public </dev/null >"$HOME/gio.log" 2>&1
echo mounted
read line
fusermount -u "$XDG_RUNTIME_DIR/gvfs"
)"))
        return {};
    QFile::setPermissions(script, QFileDevice::Permissions(0x7755));
    m_gvfs.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_gvfs.start(QStringLiteral("runuser"),
                 {"-u", "editor-a", "--", "env", "HOME=/home/editor-a",
                  "XDG_RUNTIME_DIR=" + runtime, "dbus-run-session", "--", script});
    if (!m_gvfs.waitForStarted())
        return {};
    QString said;
    QElapsedTimer clock;
    clock.start();
    while (!said.contains(QLatin1String("mounted")) && m_gvfs.state() != QProcess::NotRunning &&
           clock.elapsed() < 60000) {
        m_gvfs.waitForReadyRead(1000);
        said += QString::fromUtf8(m_gvfs.readAllStandardOutput());
    }
    // The FUSE folder is its user's alone: not even root looks into it.
    const QString folder =
        runtime + QStringLiteral("/gvfs/smb-share:server=127.0.0.1,share=public");
    auto seen = [&] {
        QProcess test;
        test.start(QStringLiteral("runuser"), {"-u", "editor-a", "--", "test", "-d", folder});
        return test.waitForFinished(10000) && test.exitCode() == 0;
    };
    bool there = false;
    for (clock.restart();
         !there && said.contains(QLatin1String("mounted")) && clock.elapsed() < 20000;)
        if (!(there = seen()))
            QTest::qWait(100);
    if (!there)
        qWarning().noquote() << "no GVfs folder:" << said
                             << readAll(QStringLiteral("/home/editor-a/gio.log"))
                             << readAll(QStringLiteral("/home/editor-a/gvfsd.log")).right(800)
                             << readAll(QStringLiteral("/home/editor-a/gvfsd-fuse.log")).right(800);
    return there ? folder : QString();
}

// Each row through the helper's mount against a hand-made default `mount -t cifs`, with
// GVfs's FUSE folder beside them for the record (what Berthline gave before).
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
    const QString gvfsFolder = startGvfs();
    const QJsonObject gvfs =
        gvfsFolder.isEmpty() ? QJsonObject() : semanticsOf("editor-a", gvfsFolder, "gvfs", hand);
    VmBed::run("umount", {hand});
    QCOMPARE(client("editor-b", {"unmount", "/media/editor-b/media"}), QStringLiteral("ok"));
    QVERIFY(!ours.isEmpty() && !handMade.isEmpty() && !withNobrl.isEmpty());
    qInfo("%-36s | %-20s | %-20s | %-20s | %s", "row", "Berthline (defaults)", "mount -t cifs",
          "Berthline with nobrl", "GVfs FUSE folder");
    for (const QString& row : handMade.keys())
        qInfo("%-36s | %-20s | %-20s | %-20s | %s", qPrintable(row),
              qPrintable(ours.value(row).toString().left(20)),
              qPrintable(handMade.value(row).toString().left(20)),
              qPrintable(withNobrl.value(row).toString().left(20)),
              qPrintable(gvfs.isEmpty() ? QStringLiteral("(not run)")
                                        : gvfs.value(row).toString().left(40)));
    // The nobrl question, settled here: without it byte-range locks reach the server and other
    // clients, and SQLite is refused; with it SQLite works and the locks are this client's alone.
    QCOMPARE(ours.value("byte_range_lock_seen_by_other_client").toString(), QStringLiteral("ok"));
    QCOMPARE(withNobrl.value("sqlite").toString(), QStringLiteral("ok"));
    QVERIFY(withNobrl.value("byte_range_lock_seen_by_other_client").toString() != u"ok");
    // On a server folder that keeps them, extended attributes reach the server.
    QCOMPARE(handMade.value("xattr").toString(), QStringLiteral("ok"));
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

// logind as far as the program uses it (the delay inhibitor, PrepareForSleep), a stand-in on the
// guest's system bus.
void TestVmKernelShares::startLogind()
{
    if (m_logind.state() != QProcess::NotRunning)
        return;
    m_logind.setProcessChannelMode(QProcess::MergedChannels);
    m_logind.setStandardOutputFile(m_dir.filePath(QStringLiteral("logind.log")));
    m_logind.start(QStringLiteral("/usr/bin/python3"),
                   {"-m", "dbusmock", "--system", "--template", "logind"});
    QVERIFY(m_logind.waitForStarted());
    QTRY_VERIFY2_WITH_TIMEOUT(logind("print(o.CanSuspend())").contains(QLatin1String("yes")),
                              qPrintable(readAll(m_dir.filePath(QStringLiteral("logind.log")))),
                              30000);
}

QString TestVmKernelShares::ask(QProcess& engine, QString& said, const QByteArray& command)
{
    const qsizetype from = said.size();
    engine.write(command + '\n');
    QElapsedTimer clock;
    clock.start();
    while (!said.mid(from).contains(u'\n') && engine.state() != QProcess::NotRunning &&
           clock.elapsed() < 90000) {
        engine.waitForReadyRead(1000);
        said += QString::fromUtf8(engine.readAllStandardOutput());
    }
    return said.mid(from).trimmed();
}

// The engine as the application builds its shares, run by an ordinary user: turning the project
// on mounts its share through the helper under /media/<user>/ and points the Volumes folder's
// link at that mount; turning it off unmounts it and takes the link away.
void TestVmKernelShares::engineProject(
    const QString& url, const QString& mountPoint, const QString& fsType,
    const std::function<void(QProcess& engine, QString& said)>& during, const QStringList& mode)
{
    startLogind();
    const QString link = QStringLiteral("/home/editor-a/Volumes/Media");
    QProcess engine;
    engine.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    engine.start(QStringLiteral("runuser"),
                 QStringList{"-u", "editor-a", "--", "env", "HOME=/home/editor-a",
                             QStringLiteral(KERNEL_SHARE_ENGINE), url, "editor", "pw"} +
                     mode);
    QVERIFY(engine.waitForStarted());
    auto stop = qScopeGuard([&] {
        if (engine.state() != QProcess::NotRunning) {
            engine.kill();
            engine.waitForFinished(5000);
        }
    });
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
    QVERIFY2(line.contains(u' ' + fsType + u' '), qPrintable(line));
    QVERIFY2(line.contains(QLatin1String("nosuid,nodev")), qPrintable(line));
    QCOMPARE(QFileInfo(link).symLinkTarget(), mountPoint);

    during(engine, said);
    if (QTest::currentTestFailed())
        return;

    const qsizetype from = said.size();
    engine.write("off\n");
    clock.restart();
    const bool ended = engine.waitForFinished(90000);
    qInfo("the project was off %lld ms after it was turned off", clock.elapsed());
    said += QString::fromUtf8(engine.readAllStandardOutput());
    QVERIFY2(ended, qPrintable(said));
    QCOMPARE(said.mid(from).trimmed(), QStringLiteral("off"));
    QCOMPARE(engine.exitCode(), 0);
    QVERIFY(mountLine(mountPoint).isEmpty());
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(!QFileInfo::exists(mountPoint));
}

// While the project is on: the server goes and comes back (the kernel's client reconnects the
// same mount, which the link still names); the machine sleeps (the share is unmounted through the
// helper before sleep is let go, nothing waiting on the server) and wakes (it is mounted again).
void TestVmKernelShares::projectThroughTheEngine()
{
    const QString mountPoint = QStringLiteral("/media/editor-a/media");
    const QString link = QStringLiteral("/home/editor-a/Volumes/Media");
    QVERIFY(write(m_share + QStringLiteral("/clip.mov"), QByteArray(1 << 20, 'f')));
    engineProject(
        QStringLiteral("smb://127.0.0.1/media"), mountPoint, QStringLiteral("cifs"),
        [&](QProcess& engine, QString& said) {
            auto readThroughLink = [&] {
                return !VmBed::run("runuser",
                                   {"-u", "editor-a", "--", "dd", "if=" + link + "/clip.mov",
                                    "of=/dev/null", "bs=64k", "iflag=direct", "status=none"})
                            .isNull();
            };
            QVERIFY(readThroughLink());
            VmBed::run("pkill", {"-KILL", "-x", "smbd"});
            QVERIFY(m_smbd.waitForFinished(5000));
            startSmbd();
            QElapsedTimer clock;
            clock.start();
            QTRY_VERIFY_WITH_TIMEOUT(readThroughLink(), 90000);
            qInfo("read through the link %lld ms after the server came back", clock.elapsed());
            QVERIFY(mountLine(mountPoint).contains(QLatin1String(" cifs ")));

            // Sleep: the stand-in holds Berthline's delay lock until it is let go.
            qInfo("before sleep: %s", qPrintable(logind("print(o.ListInhibitors())")));
            QTRY_VERIFY_WITH_TIMEOUT(
                logind("print(o.ListInhibitors())").contains(QLatin1String("delay")), 30000);
            clock.restart();
            QVERIFY(!logind("o.EmitSignal('org.freedesktop.login1.Manager', "
                            "'PrepareForSleep', 'b', [True], "
                            "dbus_interface='org.freedesktop.DBus.Mock')")
                         .isNull());
            QCOMPARE(ask(engine, said, "gone"), QStringLiteral("gone"));
            qInfo("unmounted %lld ms after sleep was announced", clock.elapsed());
            QTRY_VERIFY_WITH_TIMEOUT(
                !logind("print(o.ListInhibitors())").contains(QLatin1String("delay")), 30000);
            qInfo("sleep was let go %lld ms after it was announced", clock.elapsed());
            QVERIFY(mountLine(mountPoint).isEmpty());
            QVERIFY(!logind("o.EmitSignal('org.freedesktop.login1.Manager', "
                            "'PrepareForSleep', 'b', [False], "
                            "dbus_interface='org.freedesktop.DBus.Mock')")
                         .isNull());
            QCOMPARE(ask(engine, said, "back"), QStringLiteral("back ") + mountPoint);
            QVERIFY(mountLine(mountPoint).contains(QLatin1String(" cifs ")));
            QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(link).symLinkTarget(), mountPoint, 30000);
        });
    QFile::remove(m_share + QStringLiteral("/clip.mov"));
}

// A share and project of the studio's locked settings: mounted for editing like the user's own,
// with the studio's option (nobrl, for a share that holds SQLite databases) in the mount.
void TestVmKernelShares::studioShare()
{
    const QString mountPoint = QStringLiteral("/media/editor-a/media");
    engineProject(QStringLiteral("smb://127.0.0.1/media"), mountPoint, QStringLiteral("cifs"),
                  [&](QProcess&, QString&) {
                      QVERIFY2(mountLine(mountPoint).contains(QLatin1String(",nobrl")),
                               qPrintable(mountLine(mountPoint)));
                  },
                  {QStringLiteral("studio")});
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

    // And a project with the NFS share, turned on and off by the engine.
    engineProject(
        QStringLiteral("nfs://127.0.0.1/footage"), mountPoint, QStringLiteral("nfs4"),
        [&](QProcess&, QString&) {
            QCOMPARE(
                VmBed::run("runuser", {"-u", "editor-a", "--", "cat",
                                       QStringLiteral("/home/editor-a/Volumes/Media/clip.mov")}),
                QStringLiteral("frames"));
        });
}

// The installed program as an ordinary user runs it, on a session bus of the user's own: `berthline
// --wait` URL commands mount a project's NFS share for editing and unmount it again, answering 0,
// and a project whose export does not exist answers 1 with the reason in words.
void TestVmKernelShares::urlCommands()
{
    const passwd* a = ::getpwnam("editor-a");
    const QString home = QStringLiteral("/home/editor-a");
    const QString runtime = QStringLiteral("/run/user/%1").arg(a->pw_uid);
    QDir().mkpath(runtime);
    VmBed::run("chown", {"editor-a:", runtime});
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray config = R"({
  "shares": [
    {"id": "6A1F7B64-0D7E-4C39-9A51-2B8E1C0F3D11", "name": "Footage", "url": "nfs://127.0.0.1/footage"},
    {"id": "6A1F7B64-0D7E-4C39-9A51-2B8E1C0F3D12", "name": "Missing", "url": "nfs://127.0.0.1/missing"}
  ],
  "projects": [
    {"id": "0C5D0D7A-7C1B-4B4E-8E0B-5A1D3C2B1A01", "name": "Cut",
     "driveIDs": ["net:6A1F7B64-0D7E-4C39-9A51-2B8E1C0F3D11"]},
    {"id": "0C5D0D7A-7C1B-4B4E-8E0B-5A1D3C2B1A02", "name": "Broken",
     "driveIDs": ["net:6A1F7B64-0D7E-4C39-9A51-2B8E1C0F3D12"]}
  ]
}
)";
    QVERIFY(write(home + QStringLiteral("/.config/Berthline/config.json"), config));
    VmBed::run("chown", {"-R", "editor-a:", home + QStringLiteral("/.config")});
    const QString script = m_dir.filePath(QStringLiteral("url-session.sh"));
    const QByteArray commands = R"sh(#!/bin/sh
# The program runs for the length of this script; each command's status and standard error.
"$1" >"$HOME/app.log" 2>&1 &
app=$!
gdbus wait --session --timeout 60 io.github.berthline.Berthline || echo "the program did not start"
for command in mount/Cut unmount/Cut mount/Broken; do
    "$1" --wait "berthline://$command" 2>"$HOME/client.err"
    echo "$command $? $(grep -v '^qt\.' "$HOME/client.err" | tr '\n' ' ')"
    echo "table $(awk '$2 == "/media/editor-a/footage" {print $3}' /proc/mounts)" \
        "link $(readlink "$HOME/Volumes/Footage")"
done
kill $app
wait $app
)sh";
    QVERIFY(write(script, commands));
    QFile::setPermissions(script, QFileDevice::Permissions(0x7755));
    QElapsedTimer clock;
    clock.start();
    QProcess session;
    session.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    session.start(QStringLiteral("runuser"),
                  {"-u", "editor-a", "--", "env", "HOME=" + home, "XDG_RUNTIME_DIR=" + runtime,
                   "QT_QPA_PLATFORM=offscreen", "GVFS_REMOTE_VOLUME_MONITOR_IGNORE=1",
                   "dbus-run-session", "--", script, QStringLiteral(BERTHLINE_BINARY)});
    QVERIFY(session.waitForStarted());
    const bool ended = session.waitForFinished(180000);
    const QStringList lines =
        QString::fromUtf8(session.readAllStandardOutput()).trimmed().split(u'\n');
    qInfo("the URL commands took %lld ms:\n%s", clock.elapsed(), qPrintable(lines.join(u'\n')));
    if (!ended)
        session.kill();
    QVERIFY(ended);
    if (QTest::currentTestFailed() || lines.size() != 6)
        qInfo().noquote() << readAll(home + QStringLiteral("/app.log")).right(3000);
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[0].trimmed(), QStringLiteral("mount/Cut 0"));
    QCOMPARE(lines[1].simplified(), QStringLiteral("table nfs4 link /media/editor-a/footage"));
    QCOMPARE(lines[2].trimmed(), QStringLiteral("unmount/Cut 0"));
    QCOMPARE(lines[3].simplified(), QStringLiteral("table link"));
    QVERIFY2(lines[4].startsWith(QLatin1String("mount/Broken 1 ")), qPrintable(lines[4]));
    QVERIFY2(lines[4].contains(QLatin1String("Missing")), qPrintable(lines[4]));
    QVERIFY(mountLine(QStringLiteral("/media/editor-a/footage")).isEmpty());
}

QTEST_GUILESS_MAIN(TestVmKernelShares)
#include "tst_vm_kernelshares.moc"

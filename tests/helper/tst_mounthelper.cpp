// The privileged mount helper for real: its test build (the stand-in mount tool compiled in) is
// started on demand by a system bus of the test's own with the helper's and polkit's policy
// files, a real polkitd decides with a rules file of the test, and callers are other users.
// Hostile requests must be refused with nothing mounted and nothing made outside /media/$USER.
#include "GroupProcess.h"
#include "helper/MountHelperNames.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A default User has uid 0, which ensureUser() returns for an account it could not get. Root is
// the one real user with that uid, so initTestCase() can take zero as failure.
struct User {
    QString name;
    uid_t uid = 0;
    gid_t gid = 0;
};

// polkit goes through its rules files in the order of their names and the first decision wins, so
// the 49 puts this rule ahead of files that start with 50.
const QString rulesFile =
    QStringLiteral("/etc/polkit-1/rules.d/49-berthline-mount-helper-test.rules");
// polkitd takes its actions from this folder. A file already here is used as it is and left in
// place at the end.
const QString actionFile =
    QStringLiteral("/usr/share/polkit-1/actions/io.github.berthline.mount-share.policy");

// A missing file reads as an empty string. The cases count on that: cleanup() removes the mount
// tool's log, so an empty result means the tool wrote nothing in this case.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Asks the kernel's mount table instead of the helper, so the helper's answers are checked against
// something independent. The fifth field is the mount point, with a space written as \040:
// "/media/berthline-mnt-a/Media\040Share" has to be turned back before it equals the path with a
// plain space.
bool isMountPoint(const QString& path)
{
    for (const QString& line : readAll(QStringLiteral("/proc/self/mountinfo")).split(u'\n')) {
        const QStringList fields = line.split(u' ');
        // The text ends with a newline, so the split yields a last, empty line with a single
        // field; without the size check fields[4] would be out of range.
        if (fields.size() > 4 &&
            QString(fields[4]).replace(QLatin1String("\\040"), QLatin1String(" ")) == path)
            return true;
    }
    return false;
}

// Every path under the test users' folders in /media with its kind, to show that a refused
// request made nothing. (The rest of /media belongs to other beds of the machine, which may
// mount there meanwhile; the helper makes nothing but /media/<caller> and what is in it.)
QStringList mediaTree()
{
    QStringList out;
    // Two iterators, because a name filter on a recursive one would also apply to the entries
    // inside the folders and hide them. System makes dangling links show up too.
    QDirIterator it(QStringLiteral("/media"), {QStringLiteral("berthline-mnt-*")},
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString top = it.next();
        out << top;
        QDirIterator inside(top,
                            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
        while (inside.hasNext()) {
            inside.next();
            // The mark makes a folder that was replaced by a link of the same name count as a
            // change.
            out << inside.filePath() +
                       (inside.fileInfo().isSymLink() ? QStringLiteral(" link") : QString());
        }
    }
    // A directory is read in no fixed order; sorted, two listings of the same tree compare equal.
    out.sort();
    return out;
}

} // namespace

// One bus and one polkitd serve the whole run, while the helper comes and goes on demand. The
// cases share the users' folders under /media and the tool's log, so each relies on cleanup()
// having emptied both after the case before it.
class TestMountHelper : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void mountsForTheCallerOnly();
    void refusedByPolkit();
    void hostileRequests_data();
    void hostileRequests();
    void wrongPassword();
    void plantedLinks();
    void onlyRecordedMountsUnmount();
    void busyThenLazy();
    void recordsOutliveTheHelper();

private:
    // Runs the client as `user`: "ok …" or "error NAME MESSAGE".
    QString call(const User& user, const QStringList& arguments);
    User ensureUser(const QString& name);
    // The process id of the running helper, 0 if none runs.
    qint64 helperPid();

    // Holds the bus socket, its configuration and the service file; its destructor deletes them.
    QTemporaryDir m_dir;
    GroupProcess m_bus;
    GroupProcess m_polkit;
    QString m_address;
    // Set only when this run copied the action file, so that cleanupTestCase() does not delete one
    // that was installed before.
    bool m_installedAction = false;
    User m_alice, m_bob, m_carol; // may, may, may not (the test's polkit rule)
};

// The exit code of useradd is not looked at; the second lookup decides whether the account exists.
// getpwnam() returns static storage that the next lookup may overwrite, so the ids are copied out
// at once. The accounts stay after the run and the next run finds them.
User TestMountHelper::ensureUser(const QString& name)
{
    if (!::getpwnam(name.toUtf8().constData()))
        QProcess::execute(QStringLiteral("useradd"),
                          {"--system", "--no-create-home", "--shell", "/usr/sbin/nologin", name});
    const passwd* entry = ::getpwnam(name.toUtf8().constData());
    return entry ? User{name, entry->pw_uid, entry->pw_gid} : User{};
}

// The order matters: the users, the rule and the bus files must exist before the daemons start,
// and polkitd needs the bus socket. If a check fails here, Qt Test runs none of the cases.
void TestMountHelper::initTestCase()
{
    // Being root is not enough: the run changes the machine itself, so CI=true is asked for as
    // well, to keep it off a developer's own system.
    if (::geteuid() != 0 || qgetenv("CI") != "true")
        QSKIP("needs root and CI=true: adds users and a polkit rule, and mounts under /media");
    for (const char* tool : {"/usr/lib/polkit-1/polkitd", "/usr/bin/dbus-daemon"})
        if (!QFile::exists(QString::fromUtf8(tool)))
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromUtf8(tool))));
    if (!::getpwnam("polkitd"))
        QSKIP("polkitd's system user is missing");
    QVERIFY(m_dir.isValid());
    // QTemporaryDir makes its folder for the owner alone. The clients run under other uids and
    // have to pass through it to reach the bus socket.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                            QFile::ExeGroup);
    m_alice = ensureUser(QStringLiteral("berthline-mnt-a"));
    m_bob = ensureUser(QStringLiteral("berthline-mnt-b"));
    m_carol = ensureUser(QStringLiteral("berthline-mnt-c"));
    // With a uid of 0 the client would stay root and the refusals would prove nothing, so the run
    // stops here.
    QVERIFY(m_alice.uid && m_bob.uid && m_carol.uid);

    if (!QFile::exists(actionFile)) {
        QVERIFY(QFile::copy(QStringLiteral(HELPER_POLKIT_ACTION), actionFile));
        m_installedAction = true;
    }
    QFile rules(rulesFile);
    QVERIFY(rules.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // YES lets alice and bob through without a password prompt, which nobody could answer here,
    // and NO refuses carol outright. NOT_HANDLED leaves other actions to the remaining rules.
    rules.write(R"(polkit.addRule(function(action, subject) {
    if (action.id != "io.github.berthline.mount-share")
        return polkit.Result.NOT_HANDLED;
    if (subject.user == "berthline-mnt-a" || subject.user == "berthline-mnt-b")
        return polkit.Result.YES;
    return polkit.Result.NO;
});
)");
    rules.close();
    // polkitd reads the rules under its own user, not as root, so the file must be readable by
    // others.
    rules.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                         QFile::ReadOther);

    const QString services = m_dir.filePath(QStringLiteral("services"));
    QDir().mkpath(services);
    // The bus starts the helper from this file when a message for the name arrives, so Name must
    // be the name the client calls.
    QFile service(services + QStringLiteral("/io.github.berthline.MountHelper.service"));
    QVERIFY(service.open(QIODevice::WriteOnly));
    service.write("[D-BUS Service]\nName=io.github.berthline.MountHelper\nExec=" HELPER_TEST_BUILD
                  "\n");
    service.close();
    const QString socket = m_dir.filePath(QStringLiteral("system_bus_socket"));
    // The configuration is a template; its three placeholders get this run's socket, service
    // folder and the helper's policy file.
    QString config = readAll(QStringLiteral(HELPER_BUS_CONF));
    config.replace(QLatin1String("@SOCKET@"), socket)
        .replace(QLatin1String("@SERVICES@"), services)
        .replace(QLatin1String("@HELPER_POLICY@"), QStringLiteral(HELPER_BUS_POLICY));
    QFile configFile(m_dir.filePath(QStringLiteral("bus.conf")));
    QVERIFY(configFile.open(QIODevice::WriteOnly));
    configFile.write(config.toUtf8());
    configFile.close();

    m_address = QStringLiteral("unix:path=") + socket;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
    // The environment above is a copy handed to the two daemons; this sets the address for the
    // test process itself.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());
    QVERIFY(m_bus.start(QStringLiteral("dbus-daemon"),
                        {QStringLiteral("--config-file=") + configFile.fileName(),
                         QStringLiteral("--nofork"), QStringLiteral("--nopidfile")},
                        environment));
    // start() returning does not mean that the daemon listens yet, and polkitd, started next,
    // connects to this socket.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 10000);
    // polkitd starts as root and changes to its own user itself.
    QVERIFY(
        m_polkit.start(QStringLiteral("/usr/lib/polkit-1/polkitd"), {"--no-debug"}, environment));
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("test"));
    QVERIFY(bus.isConnected());
    // Until polkitd owns its name on the bus nobody can decide a request, and the first case could
    // fail for that reason alone.
    QTRY_VERIFY_WITH_TIMEOUT(
        bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.PolicyKit1")).value(),
        15000);
}

// Qt Test calls this after each case and after each data row, also when it failed halfway, so it
// takes nothing about the state for granted.
void TestMountHelper::cleanup()
{
    // Whatever a case left mounted or made for the test's users goes, mounts first.
    for (const User* user : {&m_alice, &m_bob, &m_carol}) {
        const QString home = QStringLiteral("/media/") + user->name;
        for (const QString& line : readAll(QStringLiteral("/proc/self/mountinfo")).split(u'\n')) {
            const QString mountPoint = QString(line.section(u' ', 4, 4))
                                           .replace(QLatin1String("\\040"), QLatin1String(" "));
            // The slash keeps the match to what lies inside the folder. MNT_DETACH also removes a
            // mount that a process still uses, which a plain unmount would refuse.
            if (mountPoint.startsWith(home + u'/'))
                ::umount2(mountPoint.toUtf8().constData(), MNT_DETACH);
        }
        // The link is checked first because exists() follows it. The link plantedLinks() puts here
        // leads to a temporary folder that is already gone by now, so exists() would say no and
        // the link would stay for the next case.
        QFileInfo info(home);
        if (info.isSymLink())
            QFile::remove(home);
        else if (info.exists())
            QDir(home).removeRecursively();
    }
    QFile::remove(QStringLiteral(HELPER_FAKE_LOG));
}

void TestMountHelper::cleanupTestCase()
{
    m_polkit.stop();
    m_bus.stop();
    QFile::remove(rulesFile);
    if (m_installedAction)
        QFile::remove(actionFile);
    // The records outlive the helper's process, so they are deleted here lest the next run start
    // with this run's mounts.
    QFile::remove(QStringLiteral(HELPER_RECORDS));
}

// A process of its own is needed because the bus reports the uid of the connecting process. The
// client prints "ok " with nothing after it for an empty result, and trimmed() makes that "ok",
// which the cases compare with. Its error output is appended, so a failure to change the user
// shows up in the answer.
QString TestMountHelper::call(const User& user, const QStringList& arguments)
{
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
    client.setProcessEnvironment(environment);
    client.start(QStringLiteral(HELPER_CLIENT),
                 QStringList{QString::number(user.uid), QString::number(user.gid)} + arguments);
    if (!client.waitForFinished(60000))
        return QStringLiteral("timed out");
    return QString::fromUtf8(client.readAllStandardOutput() + client.readAllStandardError())
        .trimmed();
}

// Asks the bus daemon who owns the name, which does not start the helper. With no owner the reply
// is an error and the result 0. connectToBus() hands back the connection that initTestCase()
// opened under the same name.
qint64 TestMountHelper::helperPid()
{
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("test"));
    const QDBusReply<uint> pid = bus.interface()->servicePid(MountHelperNames::service());
    return pid.isValid() ? pid.value() : 0;
}

void TestMountHelper::mountsForTheCallerOnly()
{
    const QString home = QStringLiteral("/media/berthline-mnt-a");
    const QString mountPoint = home + QStringLiteral("/Media Share");
    // A password with the characters an option string would split on.
    QCOMPARE(call(m_alice, {"mount", "smb://nas/Media%20Share", "alice", "s3cret,uid=0=x",
                            "nobrl=true", "actimeo=5"}),
             QStringLiteral("ok ") + mountPoint);
    QVERIFY(isMountPoint(mountPoint));

    struct stat st {
    };
    // lstat() does not follow a link, so this is the owner and mode of the folder itself.
    QCOMPARE(::lstat(home.toUtf8().constData(), &st), 0);
    QCOMPARE(st.st_uid, uid_t(0));
    QCOMPARE(st.st_mode & 0777, mode_t(0750)); // the caller enters through the ACL
    const QString log = readAll(QStringLiteral(HELPER_FAKE_LOG));
    // The uid and gid are the caller's, taken from no argument of the request. The true flag
    // nobrl=true becomes a bare "nobrl" and the number stays "actimeo=5". They come out in key
    // order, not as given above, since the client's map is sorted.
    const QString options = QStringLiteral("username=alice,uid=%1,gid=%2,forceuid,forcegid,nosuid,"
                                           "nodev,actimeo=5,nobrl")
                                .arg(m_alice.uid)
                                .arg(m_alice.gid);
    QVERIFY2(
        log.contains(
            QStringLiteral("args: [//nas/Media Share] [%1] [-o] [%2]\n").arg(mountPoint, options)),
        qPrintable(log));
    QVERIFY2(log.contains(QLatin1String("password: [s3cret,uid=0=x]")), qPrintable(log));
    // The one occurrence is the password line checked above.
    QCOMPARE(log.count(QLatin1String("s3cret")), 1); // neither in the arguments nor the environment
    QVERIFY2(log.contains(QLatin1String("PASSWD_FD=3")), qPrintable(log));

    QCOMPARE(call(m_alice, {"list"}), QStringLiteral("ok ") + mountPoint);
    // An empty list, not an error: bob is not told of alice's mount.
    QCOMPARE(call(m_bob, {"list"}), QStringLiteral("ok"));
    const QString refused = call(m_bob, {"unmount", mountPoint});
    QVERIFY2(refused.startsWith(QStringLiteral("error ") + MountHelperNames::errorNotMine()),
             qPrintable(refused));
    QVERIFY(isMountPoint(mountPoint));

    QCOMPARE(call(m_alice, {"unmount", mountPoint}), QStringLiteral("ok"));
    QVERIFY(!isMountPoint(mountPoint));
    // Unmounting also removes the folder that the helper made for the share.
    QVERIFY(!QFileInfo::exists(mountPoint));
    QCOMPARE(call(m_alice, {"list"}), QStringLiteral("ok"));
}

void TestMountHelper::refusedByPolkit()
{
    const QString answer = call(m_carol, {"mount", "smb://nas/media", "carol", "pw"});
    QVERIFY2(answer.startsWith(QStringLiteral("error ") + MountHelperNames::errorNotAuthorized()),
             qPrintable(answer));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/media/berthline-mnt-c")));
    // An empty log shows that the refusal came before the mount tool was run.
    QVERIFY(readAll(QStringLiteral(HELPER_FAKE_LOG)).isEmpty());
}

void TestMountHelper::hostileRequests_data()
{
    QTest::addColumn<QStringList>("request"); // URL, user, password, options
    QTest::newRow("option in the share") << QStringList{"smb://nas/x,uid=0", "a", "p"};
    QTest::newRow("escaped comma") << QStringList{"smb://nas/x%2Csuid", "a", "p"};
    QTest::newRow("climbing out") << QStringList{"smb://nas/x/../../../etc", "a", "p"};
    QTest::newRow("escaped climb") << QStringList{"smb://nas/%2E%2E", "a", "p"};
    QTest::newRow("host with options") << QStringList{"smb://nas,ip=10.0.0.1/x", "a", "p"};
    QTest::newRow("host is a path") << QStringList{"smb://..%2Fetc/x", "a", "p"};
    QTest::newRow("newline") << QStringList{"smb://nas/x%0Ay", "a", "p"};
    QTest::newRow("user with options") << QStringList{"smb://nas/x", "a,uid=0", "p"};
    QTest::newRow("unknown option") << QStringList{"smb://nas/x", "a", "p", "suid=true"};
    QTest::newRow("uid option") << QStringList{"smb://nas/x", "a", "p", "uid=0"};
    // The client cuts at the first "=" and sends vers as text, so the helper receives "3.0,exec"
    // whole.
    QTest::newRow("smuggled option") << QStringList{"smb://nas/x", "a", "p", "vers=3.0,exec"};
    QTest::newRow("local file") << QStringList{"file:///etc/shadow", "a", "p"};
}

void TestMountHelper::hostileRequests()
{
    QFETCH(QStringList, request);
    const QStringList before = mediaTree();
    const QString answer = call(m_alice, QStringList{"mount"} + request);
    QVERIFY2(answer.startsWith(QStringLiteral("error ") + MountHelperNames::errorInvalid()),
             qPrintable(answer));
    // Compared with the listing from before the call, so folders that were already there do not
    // matter.
    QCOMPARE(mediaTree(), before);
    QVERIFY(readAll(QStringLiteral(HELPER_FAKE_LOG)).isEmpty());
    QCOMPARE(call(m_alice, {"list"}), QStringLiteral("ok"));
}

void TestMountHelper::wrongPassword()
{
    const QString answer = call(m_alice, {"mount", "smb://nas/media", "alice", "wrong"});
    QVERIFY2(answer.startsWith(QStringLiteral("error ") + MountHelperNames::errorLogonFailed()),
             qPrintable(answer));
    // The mount tool's own message is passed on to the caller next to the error name.
    QVERIFY(answer.contains(QLatin1String("Permission denied")));
    // The folder made for the share must be gone again; the user's own folder above it may stay.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/media/berthline-mnt-a/media")));
    QCOMPARE(call(m_alice, {"list"}), QStringLiteral("ok"));
}

void TestMountHelper::plantedLinks()
{
    // Stands for a place outside /media: whatever the helper did through one of the links would
    // show up in here.
    QTemporaryDir target;
    QVERIFY(target.isValid());
    // A link where the mount point would go: the helper takes the next name and leaves it.
    const QString home = QStringLiteral("/media/berthline-mnt-a");
    QVERIFY(QDir().mkpath(home));
    QVERIFY(QFile::link(target.path(), home + QStringLiteral("/media")));
    QCOMPARE(call(m_alice, {"mount", "smb://nas/media", "alice", "pw"}),
             QStringLiteral("ok ") + home + QStringLiteral("/media 2"));
    QVERIFY(QFileInfo(home + QStringLiteral("/media")).isSymLink());
    QVERIFY(!isMountPoint(target.path()));

    // A link for the user's own folder: refused, nothing mounted through it.
    QVERIFY(QFile::link(target.path(), QStringLiteral("/media/berthline-mnt-b")));
    const QString answer = call(m_bob, {"mount", "smb://nas/media", "bob", "pw"});
    QVERIFY2(answer.startsWith(QStringLiteral("error ") + MountHelperNames::errorMountPoint()),
             qPrintable(answer));
    QVERIFY(!isMountPoint(target.path()));
    QVERIFY(!isMountPoint(target.path() + QStringLiteral("/media")));
    QVERIFY(QDir(target.path()).isEmpty());

    // A user's folder that the user could change under the helper: refused too.
    QFile::remove(QStringLiteral("/media/berthline-mnt-b"));
    QVERIFY(QDir().mkpath(QStringLiteral("/media/berthline-mnt-b")));
    QCOMPARE(::chown("/media/berthline-mnt-b", m_bob.uid, m_bob.gid), 0);
    const QString owned = call(m_bob, {"mount", "smb://nas/media", "bob", "pw"});
    QVERIFY2(owned.startsWith(QStringLiteral("error ") + MountHelperNames::errorMountPoint()),
             qPrintable(owned));
    QVERIFY(QDir(QStringLiteral("/media/berthline-mnt-b")).isEmpty());
}

void TestMountHelper::onlyRecordedMountsUnmount()
{
    // A mount in the caller's folder that the helper did not make is not the caller's to unmount.
    const QString handmade = QStringLiteral("/media/berthline-mnt-a/handmade");
    QVERIFY(QDir().mkpath(handmade));
    // A real mount made by the test as root, so the refusal below cannot come from the path not
    // being a mount point.
    QCOMPARE(::mount("berthline-hand", handmade.toUtf8().constData(), "tmpfs", 0, "size=1m"), 0);
    // The second path starts with alice's folder but leads to /proc, so comparing only its
    // beginning would let it pass.
    for (const QString& path :
         {handmade, QStringLiteral("/media/berthline-mnt-a/../../proc"), QStringLiteral("/")}) {
        const QString answer = call(m_alice, {"unmount", path});
        QVERIFY2(answer.startsWith(QStringLiteral("error ") + MountHelperNames::errorNotMine()),
                 qPrintable(answer));
    }
    QVERIFY(isMountPoint(handmade));
    // A path spelt differently from the recorded one is not that mount either.
    QCOMPARE(call(m_alice, {"mount", "smb://nas/media", "alice", "pw"}),
             QStringLiteral("ok /media/berthline-mnt-a/media"));
    // The kernel would resolve the doubled slash to the same folder; the helper still has to
    // refuse, as it goes by the recorded spelling.
    const QString answer = call(m_alice, {"unmount", "/media//berthline-mnt-a/media"});
    QVERIFY2(answer.startsWith(QStringLiteral("error ") + MountHelperNames::errorNotMine()),
             qPrintable(answer));
    QVERIFY(isMountPoint(QStringLiteral("/media/berthline-mnt-a/media")));
}

void TestMountHelper::busyThenLazy()
{
    const QString mountPoint = QStringLiteral("/media/berthline-mnt-a/media");
    QCOMPARE(call(m_alice, {"mount", "smb://nas/media", "alice", "pw"}),
             QStringLiteral("ok ") + mountPoint);
    QProcess user;
    // A process whose working directory lies in the mount keeps it busy. Once waitForStarted()
    // returns, sleep is already in that folder, so the unmount below cannot come too early.
    user.setWorkingDirectory(mountPoint);
    user.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(user.waitForStarted());
    const QString busy = call(m_alice, {"unmount", mountPoint});
    QVERIFY2(busy.startsWith(QStringLiteral("error ") + MountHelperNames::errorBusy()),
             qPrintable(busy));
    QVERIFY(isMountPoint(mountPoint));
    QCOMPARE(call(m_alice, {"unmount", mountPoint, "lazy"}), QStringLiteral("ok"));
    // A lazy unmount takes the mount out of the tree at once, although sleep is still running in
    // it.
    QVERIFY(!isMountPoint(mountPoint));
    user.kill();
    user.waitForFinished();
}

void TestMountHelper::recordsOutliveTheHelper()
{
    const QString mountPoint = QStringLiteral("/media/berthline-mnt-b/media");
    // An NFS share with empty user and password: the log must then show no password descriptor
    // handed to the tool.
    QCOMPARE(call(m_bob, {"mount", "nfs://filer/media", "", ""}),
             QStringLiteral("ok ") + mountPoint);
    QVERIFY(!readAll(QStringLiteral(HELPER_FAKE_LOG)).contains(QLatin1String("PASSWD_FD")));
    const qint64 pid = helperPid();
    QVERIFY(pid > 0);
    // SIGKILL leaves the helper no chance to save anything on its way out, so the record must have
    // been written before this.
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    // The bus notices the closed connection a moment later; a call sent before that could still go
    // to the dead process.
    QTRY_COMPARE(helperPid(), qint64(0));
    // The bus starts a new helper, which finds the mount in its records.
    const QString refused = call(m_alice, {"unmount", mountPoint});
    QVERIFY2(refused.startsWith(QStringLiteral("error ") + MountHelperNames::errorNotMine()),
             qPrintable(refused));
    QVERIFY(helperPid() != pid);
    // That bob may unmount, after alice was refused, shows that the record kept the owner as well
    // as the path.
    QCOMPARE(call(m_bob, {"unmount", mountPoint}), QStringLiteral("ok"));
    QVERIFY(!isMountPoint(mountPoint));
}

QTEST_GUILESS_MAIN(TestMountHelper)
#include "tst_mounthelper.moc"

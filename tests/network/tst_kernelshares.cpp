// The kernel share service over a mount helper of the test's own on a private bus: where the
// password comes from (the keyring, else the window, asked again when the server refuses it),
// what is remembered, what reaches the helper (through a pipe, never the arguments), and the
// texts of the helper's refusals, and that the helper (root, started by the bus on its first
// call) is not called at start unless a mount of its own may be there.
#include "PrivateBus.h"
#include "helper/MountHelperNames.h"
#include "network/KernelShareService.h"
#include "network/MountStatus.h"
#include "network/NetworkPasswords.h"
#include "network/PasswordPrompt.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <unistd.h>

namespace
{

// The helper's side: mounts with the password "right", refuses "wrong" as the server would, and
// refuses a share named "denied" as polkit would.
class FakeHelper : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.berthline.MountHelper")
public:
    // What one Mount call brought. It is recorded before the helper decides, so refused attempts
    // are in the list too.
    struct Call {
        QString url, user, password;
        QVariantMap options;
    };
    QList<Call> mounts;
    QStringList unmounts;
    int mountPointsAsked = 0;
    QStringList mountPoints;

public Q_SLOTS:
    // Exported through Q_SCRIPTABLE, which has to go with ExportScriptableSlots in initTestCase.
    // The password comes as a file descriptor and is read to its end before anything is answered.
    Q_SCRIPTABLE QString Mount(const QString& url, const QString& user,
                               const QDBusUnixFileDescriptor& password, const QVariantMap& options)
    {
        QByteArray bytes;
        char buffer[256];
        ssize_t n;
        // read() returns 0 once the write end of the pipe is closed, so the caller has to close
        // its end or this loop would block. A read error ends it as well.
        while ((n = ::read(password.fileDescriptor(), buffer, sizeof buffer)) > 0)
            bytes.append(buffer, n);
        mounts << Call{url, user, QString::fromUtf8(bytes), options};
        // The name "denied" is checked first, so such a share is refused even with the right
        // password. NFS URLs pass both checks whatever the pipe held. sendErrorReply also marks
        // the reply as sent, so the path returned below does not follow an error.
        if (url.endsWith(u"/denied"))
            sendErrorReply(MountHelperNames::errorNotAuthorized(), QStringLiteral("not allowed"));
        else if (url.startsWith(u"smb:") && bytes != "right")
            sendErrorReply(MountHelperNames::errorLogonFailed(),
                           QStringLiteral("mount error(13): Permission denied"));
        // The answer is the same for every share; the tests look at the recorded calls instead.
        return QStringLiteral("/media/editor/media");
    }
    // The path is recorded before the refusal, so a busy unmount counts as a call too.
    Q_SCRIPTABLE void Unmount(const QString& mountPoint, const QVariantMap&)
    {
        unmounts << mountPoint;
        if (mountPoint.endsWith(u"/busy"))
            sendErrorReply(MountHelperNames::errorBusy(),
                           mountPoint + QStringLiteral(" is in use."));
    }
    Q_SCRIPTABLE QStringList MountPoints()
    {
        ++mountPointsAsked;
        return mountPoints;
    }
    // Not the helper's: the test's way to learn, in order after everything sent before, how
    // often it was asked for its mounts.
    Q_SCRIPTABLE int MountPointsAsked() { return mountPointsAsked; }
};

// Builds an entry of the mount table. A null source leaves the remote URL out, which is how a
// local drive looks.
RemoteVolume volume(const QString& mountPoint, const char* source)
{
    return {QUrl::fromLocalFile(mountPoint), false,
            source ? std::optional(QUrl(QString::fromLatin1(source))) : std::nullopt};
}

// A keyring in memory that records what it is asked. Its answers come from the event loop after
// the call has returned, so the service under test has to cope with a late reply.
class FakePasswords : public NetworkPasswords
{
public:
    QMap<QString, QString> saved; // "user@server/protocol:port" -> password
    QStringList lookups;
    QStringList stored;

    // Flattens a key into one string for the map and the records: user editor, server nas,
    // protocol smb and port 0 give "editor@nas/smb:0".
    static QString text(const NetworkPasswordKey& key)
    {
        return QStringLiteral("%1@%2/%3:%4").arg(key.user, key.server, key.protocol).arg(key.port);
    }
    void lookup(const NetworkPasswordKey& key, Found found) override
    {
        // Recorded whether or not there is a password, so an empty list proves that the keyring
        // was not asked at all.
        lookups << text(key);
        const std::optional<QString> password =
            saved.contains(text(key)) ? std::optional(saved.value(text(key))) : std::nullopt;
        // Callback and password are captured by value, because the lambda runs when this call's
        // locals are gone.
        QTimer::singleShot(0, [found, password] { found(password); });
    }
    // Goes into the record and not into the saved map, so a stored password is not found by a
    // later lookup. Storing succeeds every time.
    void store(const NetworkPasswordKey& key, const QString& password, Stored done) override
    {
        stored << text(key) + u'=' + password;
        QTimer::singleShot(0, [done] { done(true); });
    }
};

// A password window with its answers scripted in advance, taken from the front one by one. When
// none are left it answers with nothing, which stands for a cancelled window.
class FakePrompt : public PasswordPrompt
{
public:
    QList<std::optional<Credentials>> answers;
    QStringList asked; // "user again|first"
    void askPassword(const NetworkShare&, const QString& user, bool again, Reply reply) override
    {
        // The flag is written into the record so that a test can tell the first question from one
        // asked after a refusal.
        asked << user + (again ? QStringLiteral(" again") : QStringLiteral(" first"));
        const std::optional<Credentials> answer =
            answers.isEmpty() ? std::nullopt : answers.takeFirst();
        QTimer::singleShot(0, [reply, answer] { reply(answer); });
    }
};

} // namespace

class TestKernelShares : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // One helper serves all tests, on a connection of its own to the private bus. The object is
    // registered before the service name, so whoever sees the name finds the object there.
    void initTestCase()
    {
        QVERIFY(m_bus.start(QProcessEnvironment::systemEnvironment(), {},
                            PrivateBus::Activation::none));
        m_helperBus = m_bus.connect(QStringLiteral("helper"));
        QVERIFY(m_helperBus.registerObject(MountHelperNames::objectPath(), &m_helper,
                                           QDBusConnection::ExportScriptableSlots));
        QVERIFY(m_helperBus.registerService(MountHelperNames::service()));
    }
    // Runs before each test and each data row. The helper outlives them, so its records are
    // cleared by hand; the service and its keyring are made anew.
    void init()
    {
        m_helper.mounts.clear();
        m_helper.unmounts.clear();
        m_helper.mountPointsAsked = 0;
        m_helper.mountPoints.clear();
        auto passwords = std::make_unique<FakePasswords>();
        // The plain pointer is taken before ownership moves to the service; it is valid until the
        // next init() replaces that service.
        m_passwords = passwords.get();
        // The mount table given here is empty, so this service does not ask the helper for its
        // mounts at start and leaves the counters at zero.
        m_service = std::make_unique<KernelShareService>(
            m_bus.connection(), std::move(passwords), [] { return QList<RemoteVolume>(); },
            QStringLiteral("/media/editor"));
        // Assigning a fresh prompt drops old answers and records while the object keeps its
        // address, which is what the service is given next.
        m_prompt = FakePrompt();
        m_service->setPasswordPrompt(&m_prompt);
    }

    // The helper is asked for its mounts at start only when the mount table has a network mount
    // right inside the user's folder under /media; otherwise it is left unstarted until a share
    // is mounted for editing.
    void helperAskedAtStart_data()
    {
        QTest::addColumn<QList<RemoteVolume>>("table");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("listed"); // volumes the service lists then
        QTest::newRow("no network mounts") << QList<RemoteVolume>{} << 0 << 0;
        QTest::newRow("SMB in the user's folder")
            << QList<RemoteVolume>{volume("/media/editor/media", "smb://nas/media")} << 1 << 1;
        // Asked but not listed: the table has "media 2" while the helper reports "media" as its
        // own, and a volume is listed when the two agree.
        QTest::newRow("NFS, a second folder of the name")
            << QList<RemoteVolume>{volume("/media/editor/media 2", "nfs://filer/media")} << 1 << 0;
        // "/media/editorial" begins with "/media/editor" but is no folder inside it, so comparing
        // the bare prefix would be wrong.
        QTest::newRow("another user's")
            << QList<RemoteVolume>{volume("/media/editor-b/media", "smb://nas/media"),
                                   volume("/media/editorial/media", "smb://nas/media")}
            << 0 << 0;
        // Being somewhere below the folder is not enough: "/media/editor/a/b" is one level too
        // deep, and "/media/editor" is the folder itself.
        QTest::newRow("deeper, or the folder itself")
            << QList<RemoteVolume>{volume("/media/editor/a/b", "smb://nas/b"),
                                   volume("/media/editor", "smb://nas/c")}
            << 0 << 0;
        // In the right place but without a remote source, so it cannot be a mount of the helper's.
        QTest::newRow("a local drive there")
            << QList<RemoteVolume>{volume("/media/editor/USB", nullptr)} << 0 << 0;
        QTest::newRow("SMB mounted elsewhere by an administrator")
            << QList<RemoteVolume>{volume("/mnt/media", "smb://nas/media")} << 0 << 0;
    }
    void helperAskedAtStart()
    {
        QFETCH(QList<RemoteVolume>, table);
        // The helper reports the same mount in each row, so what differs between the rows comes
        // from the mount table.
        m_helper.mountPoints = {QStringLiteral("/media/editor/media")};
        // A service of the test's own, because the one from init() was given an empty table.
        KernelShareService service(
            m_bus.connection(), std::make_unique<FakePasswords>(), [table] { return table; },
            QStringLiteral("/media/editor"));
        // Sent on the service's own connection after its constructor has run. D-Bus keeps the
        // order of one sender's messages, so a question asked at start is counted already, and a
        // count of 0 needs no waiting time. The call is asynchronous because the helper lives in
        // this thread: a blocking call would keep its slot from running.
        QDBusPendingCall count = m_bus.connection().asyncCall(QDBusMessage::createMethodCall(
            MountHelperNames::service(), MountHelperNames::objectPath(),
            MountHelperNames::interface(), QStringLiteral("MountPointsAsked")));
        QTRY_VERIFY(count.isFinished());
        // QFETCH declares a variable and so cannot stand inside an expression; the lambda, called
        // on the spot, turns it into a value.
        QCOMPARE(QDBusReply<int>(count).value(), ([] {
                     QFETCH(int, asked);
                     return asked;
                 }()));
        // Retried, since the service fills its list when the helper's reply reaches it.
        QTRY_COMPARE(int(service.volumes().size()), ([] {
                         QFETCH(int, listed);
                         return listed;
                     }()));
        // A share mounted for editing is what calls the helper then.
        NetworkShare share;
        bool done = false;
        // NFS needs no password, so this leads to a single Mount call with no prompt set.
        service.mount(QUrl("nfs://filer/srv/edit"), share, [&](auto) { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(m_helper.mounts.size(), 1);
    }

    void passwords_data()
    {
        QTest::addColumn<QString>("saved");     // the keyring's password, empty for none
        QTest::addColumn<QStringList>("typed"); // the window's answers: "user:password[:remember]"
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QStringList>("sent");   // the passwords the helper got
        QTest::addColumn<QStringList>("stored"); // what went into the keyring
        QTest::addColumn<bool>("mounted");

        // The URL in the test names no port, which the key holds as 0.
        const QString key = QStringLiteral("editor@nas/smb:0");
        QTest::newRow("the keyring's password, nothing asked")
            << "right" << QStringList{} << QStringList{} << QStringList{"right"} << QStringList{}
            << true;
        QTest::newRow("nothing saved: asked, not remembered")
            << "" << QStringList{"editor:right"} << QStringList{"editor first"}
            << QStringList{"right"} << QStringList{} << true;
        QTest::newRow("remembered when asked to")
            << "" << QStringList{"editor:right:remember"} << QStringList{"editor first"}
            << QStringList{"right"} << QStringList{key + "=right"} << true;
        // The refused "old" counts as the first attempt, so the window's first question already
        // says "again".
        QTest::newRow("a saved password the server refuses: asked again")
            << "old" << QStringList{"editor:right:remember"} << QStringList{"editor again"}
            << QStringList{"old", "right"} << QStringList{key + "=right"} << true;
        // "remember" was ticked for the typo too, yet it is not stored: a password is kept only
        // after the server has accepted it.
        QTest::newRow("a typed password refused: asked again, only the good one kept")
            << "" << QStringList{"editor:typo:remember", "editor:right:remember"}
            << QStringList{"editor first", "editor again"} << QStringList{"typo", "right"}
            << QStringList{key + "=right"} << true;
        // With no scripted answer the prompt replies with nothing, and the helper is not called at
        // all.
        QTest::newRow("cancelled") << "" << QStringList{} << QStringList{"editor first"}
                                   << QStringList{} << QStringList{} << false;
    }
    void passwords()
    {
        QFETCH(QString, saved);
        QFETCH(QStringList, typed);
        if (!saved.isEmpty())
            m_passwords->saved.insert(QStringLiteral("editor@nas/smb:0"), saved);
        // "editor:right:remember" gives the user editor, the password right and remember as true;
        // with "editor:right" the third section is empty and remember is false.
        for (const QString& answer : typed)
            m_prompt.answers << Credentials{answer.section(u':', 0, 0), answer.section(u':', 1, 1),
                                            answer.section(u':', 2, 2) == u"remember"};
        NetworkShare share;
        share.user = QStringLiteral("editor");
        // The outer optional says whether the callback has run, the inner one holds the failure
        // text. A successful mount is thus an outer value with nothing inside.
        std::optional<std::optional<QString>> outcome;
        m_service->mount(QUrl("smb://nas/media"), share, [&](std::optional<QString> failure) {
            // Catches a second call of the callback, which has to come once however many passwords
            // were tried.
            QVERIFY(!outcome);
            outcome = failure;
        });
        QVERIFY(!outcome); // never inside the call
        QTRY_VERIFY(outcome.has_value());
        // Retried because storing may finish after the mount has been reported.
        QTRY_COMPARE(m_passwords->stored, ([&] {
                         QFETCH(QStringList, stored);
                         return stored;
                     }()));
        QTEST(m_prompt.asked, "asked");
        QStringList sent;
        // Each attempt has to carry the same URL, user and options; only the password may change.
        // The share sets no options, so "vers" is the SMB default.
        for (const FakeHelper::Call& call : m_helper.mounts) {
            sent << call.password;
            QCOMPARE(call.url, QStringLiteral("smb://nas/media"));
            QCOMPARE(call.user, QStringLiteral("editor"));
            QCOMPARE(call.options.value("vers"), QVariant("3"));
        }
        QTEST(sent, "sent");
        QFETCH(bool, mounted);
        QCOMPARE(!outcome->has_value(), mounted);
        // The one row that does not mount is the cancelled one, so the text is that of ECANCELED.
        if (!mounted)
            QCOMPARE(**outcome, MountStatus::describe(ECANCELED));
    }

    // Nobody watches: the keyring only, and a missing password gives up without asking.
    void quietMounts_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<int>("outcome");
        QTest::newRow("saved") << "right" << int(ShareService::QuietOutcome::mounted);
        QTest::newRow("none saved") << "" << int(ShareService::QuietOutcome::needsPassword);
        // The refusal ends the attempt as needsPassword, the same outcome as with nothing saved,
        // so the caller need not tell the two apart.
        QTest::newRow("saved, refused") << "old" << int(ShareService::QuietOutcome::needsPassword);
    }
    void quietMounts()
    {
        QFETCH(QString, saved);
        if (!saved.isEmpty())
            m_passwords->saved.insert(QStringLiteral("editor@nas/smb:0"), saved);
        NetworkShare share;
        share.user = QStringLiteral("editor");
        std::optional<ShareService::QuietOutcome> outcome;
        m_service->mountQuietly(QUrl("smb://nas/media"), share, [&](auto result) {
            QVERIFY(!outcome);
            outcome = result;
        });
        QTRY_VERIFY(outcome.has_value());
        QTEST(int(*outcome), "outcome");
        // init() did set a prompt, so this shows that the quiet way leaves it alone even when one
        // is there.
        QVERIFY(m_prompt.asked.isEmpty());
    }

    // NFS takes no password: the keyring is not asked, and the helper gets an empty pipe.
    void nfsWithoutPassword()
    {
        std::optional<std::optional<QString>> outcome;
        m_service->mount(QUrl("nfs://filer/srv/edit"), NetworkShare(),
                         [&](std::optional<QString> failure) { outcome = failure; });
        QTRY_VERIFY(outcome.has_value());
        QVERIFY2(!outcome->has_value(), qPrintable(outcome->value_or(QString())));
        QVERIFY(m_passwords->lookups.isEmpty());
        QCOMPARE(m_helper.mounts.size(), 1);
        // The share has no user, and none is made up for it.
        QCOMPARE(m_helper.mounts[0].user, QString());
        QCOMPARE(m_helper.mounts[0].password, QString());
        // The SMB default for "vers" must not slip into an NFS mount.
        QVERIFY(!m_helper.mounts[0].options.contains("vers"));
    }

    void refusalTexts()
    {
        // The right password is saved so that the logon cannot be what fails; the share's name
        // alone brings the refusal.
        m_passwords->saved.insert(QStringLiteral("editor@nas/smb:0"), QStringLiteral("right"));
        NetworkShare share;
        share.user = QStringLiteral("editor");
        std::optional<std::optional<QString>> outcome;
        m_service->mount(QUrl("smb://nas/denied"), share,
                         [&](std::optional<QString> failure) { outcome = failure; });
        QTRY_VERIFY(outcome.has_value());
        QVERIFY(outcome->has_value());
        // The text has to name the other way of mounting, so that a user who is not authorized
        // knows what to choose.
        QVERIFY2((*outcome)->contains(QLatin1String("Desktop (GVfs)")), qPrintable(**outcome));

        // The bus's own error for a service nobody provides gets a fixed text, and its message "x"
        // is dropped. The helper's general failure below keeps its message word for word.
        QCOMPARE(
            KernelShareService::describe(
                QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"), QStringLiteral("x")),
            QStringLiteral("Berthline's mount helper is not installed."));
        QCOMPARE(KernelShareService::describe(MountHelperNames::errorFailed(),
                                              QStringLiteral("mount error(112): Host is down")),
                 QStringLiteral("mount error(112): Host is down"));
    }

    void unmounts_data()
    {
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("busy");
        QTest::newRow("unmounted") << "/media/editor/media" << true << false;
        QTest::newRow("in use") << "/media/editor/busy" << false << true;
    }
    void unmounts()
    {
        QFETCH(QString, mountPoint);
        // Nested as for mounts: the outer optional says that the answer came, the inner one holds
        // the error if there was one.
        std::optional<std::optional<ShareService::UnmountError>> outcome;
        m_service->unmount(QUrl::fromLocalFile(mountPoint), [&](auto error) { outcome = error; });
        QTRY_VERIFY(outcome.has_value());
        // The file URL has to reach the helper as a plain local path.
        QCOMPARE(m_helper.unmounts, QStringList{mountPoint});
        QTEST(!outcome->has_value(), "ok");
        // The busy flag is part of the error, so it can be read only when there is one.
        if (outcome->has_value())
            QTEST((*outcome)->busy, "busy");
    }

private:
    // Members are destroyed in reverse order: the service goes first, while the prompt, the helper
    // and the bus it works with still exist.
    PrivateBus m_bus;
    // QDBusConnection has no default constructor; this placeholder is replaced in initTestCase.
    QDBusConnection m_helperBus{QString()};
    FakeHelper m_helper;
    // Owned by the service, kept here to fill the keyring and read its records.
    FakePasswords* m_passwords = nullptr;
    FakePrompt m_prompt;
    std::unique_ptr<KernelShareService> m_service;
};

QTEST_GUILESS_MAIN(TestKernelShares)
#include "tst_kernelshares.moc"

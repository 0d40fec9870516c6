// Share passwords in a real Secret Service (gnome-keyring-daemon, unlocked, on a private bus that
// starts nothing on demand): one the file manager saved is found by Berthline, and one Berthline
// saved is found by the file manager. The file manager's side is written as GVfs writes it:
// libsecret's network-password schema with GVfs's attributes (user, domain, server, object,
// protocol, port; each left out when it has no value).
#include "PrivateBus.h"
#include "network/NetworkPasswordKey.h"
#include "network/SecretNetworkPasswords.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gio/gio.h>
#include <libsecret/secret.h>

using Attributes = QMap<QString, QString>;

namespace
{

// Turns the attributes into the hash table libsecret takes. The table owns copies of its keys and
// values and frees them with itself; the caller has to unref it.
GHashTable* table(const Attributes& attributes)
{
    GHashTable* out = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    // The strings are duplicated because the byte arrays from toUtf8() are gone at the end of the
    // statement.
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        g_hash_table_insert(out, g_strdup(it.key().toUtf8().constData()),
                            g_strdup(it.value().toUtf8().constData()));
    return out;
}

// What GVfs's keyring code does when the user ticks "Remember forever".
bool storeAsGvfs(const Attributes& attributes, const QString& password)
{
    GHashTable* t = table(attributes);
    GError* error = nullptr;
    // The call returns when the keyring has answered, so the table can be released right after it.
    // The item goes into the default collection, the one keyringServes() waits for.
    const bool ok = secret_password_storev_sync(
        SECRET_SCHEMA_COMPAT_NETWORK, t, SECRET_COLLECTION_DEFAULT, "file manager's password",
        password.toUtf8().constData(), nullptr, &error);
    g_hash_table_unref(t);
    // The reason is put in the test's log, since the caller just gets false.
    if (error) {
        qWarning("%s", error->message);
        g_error_free(error);
    }
    return ok;
}

// What GVfs looks up before it asks: the attributes it has, the others left out.
std::optional<QString> lookupAsGvfs(const Attributes& attributes)
{
    GHashTable* t = table(attributes);
    GError* error = nullptr;
    // Null without an error means that no item matches, which comes out as an empty optional.
    gchar* secret = secret_password_lookupv_sync(SECRET_SCHEMA_COMPAT_NETWORK, t, nullptr, &error);
    g_hash_table_unref(t);
    if (error) {
        qWarning("%s", error->message);
        g_error_free(error);
    }
    std::optional<QString> out;
    if (secret)
        out = QString::fromUtf8(secret);
    // Memory from libsecret has to go back through its own function, which accepts null too; the
    // QString above already holds a copy.
    secret_password_free(secret);
    return out;
}

} // namespace

class TestSecretNetworkPasswords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void savedByTheFileManager_data();
    void savedByTheFileManager();
    void savedByBerthline_data();
    void savedByBerthline();

private:
    bool keyringServes() const;
    std::optional<QString> lookup(const NetworkPasswordKey& key);

    PrivateBus m_bus;
    QTemporaryDir m_home;
    QProcess m_keyring;
    SecretNetworkPasswords* m_passwords = nullptr;
};

// Asked again and again while the daemon starts. Its name on the bus appears before it is of use,
// so the checks go on from the process to the name, the default collection and its lock, and the
// first that fails means not yet.
bool TestSecretNetworkPasswords::keyringServes() const
{
    if (m_keyring.state() != QProcess::Running)
        return false;
    // Comparing process ids makes sure that the name belongs to the daemon started here and not to
    // some other Secret Service.
    const QDBusReply<uint> owner =
        m_bus.connection().interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
    if (!owner.isValid() || qint64(owner.value()) != m_keyring.processId())
        return false;
    QDBusMessage alias = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
    alias << QStringLiteral("default");
    const QDBusReply<QDBusObjectPath> collection = m_bus.connection().call(alias);
    // The Secret Service answers with the path "/" when no collection has the alias, so a valid
    // reply alone is not enough.
    if (!collection.isValid() || collection.value().path() == u"/")
        return false;
    QDBusMessage locked = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), collection.value().path(),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    locked << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusReply<QDBusVariant> isLocked = m_bus.connection().call(locked);
    // Properties.Get wraps the value in a variant. A failed call counts as locked, so the wait
    // goes on.
    return isLocked.isValid() && !isLocked.value().variant().toBool();
}

void TestSecretNetworkPasswords::initTestCase()
{
    // A skip in initTestCase skips all tests of the class.
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        QSKIP("gnome-keyring-daemon is not installed (scripts/deps.sh test)");
    QVERIFY(m_home.isValid());
    // A bus that starts nothing on demand: the machine's own keyring is never reached.
    QVERIFY(
        m_bus.start(QProcessEnvironment::systemEnvironment(), {}, PrivateBus::Activation::none));
    // Home, data and runtime folders all point into the temporary folder, so the daemon's files
    // stay there. GNOME_KEYRING_CONTROL is removed because it would lead to a daemon already
    // running in the user's session.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
    env.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
    m_keyring.setProcessEnvironment(env);
    // Merged so that the failure message below has the daemon's error output too.
    m_keyring.setProcessChannelMode(QProcess::MergedChannels);
    // In the foreground the daemon stays this very process, which the comparison of process ids
    // relies on. With --unlock it reads the password from its standard input.
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                    {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                     QStringLiteral("--components=secrets")});
    QVERIFY(m_keyring.waitForStarted(5000));
    m_keyring.write("berthline-test"); // the login keyring's password, made with it
    // The daemon reads the password up to the end of input, so the channel has to be closed or it
    // would go on waiting.
    m_keyring.closeWriteChannel();
    QVERIFY2(QTest::qWaitFor([this] { return keyringServes(); }, 15000),
             m_keyring.readAll().constData());
    // libsecret finds the session bus by this the first time it is used.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
    // Opens GLib's session connection now, after the variable is set, to check where it leads.
    // GLib looks the address up at first use, so setting the variable later would be too late.
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    QVERIFY(session);
    // The private bus's address carries its guid. Finding the connection's guid in it proves that
    // libsecret will talk to this bus and not to the user's own.
    QVERIFY(m_bus.address().contains(QStringLiteral("guid=") +
                                     QString::fromLatin1(g_dbus_connection_get_guid(session))));
    g_object_unref(session);
    // Made last, when the session bus is known to be the private one.
    m_passwords = new SecretNetworkPasswords;
}

// The password object goes before the daemon it talks to. Waiting for the end of the process keeps
// it from writing to the temporary folder while that is being deleted. After a skip the pointer is
// still null, which delete accepts.
void TestSecretNetworkPasswords::cleanupTestCase()
{
    delete m_passwords;
    m_keyring.kill();
    m_keyring.waitForFinished(5000);
}

// Makes the asynchronous lookup a plain call by running the event loop until the callback has
// come.
std::optional<QString> TestSecretNetworkPasswords::lookup(const NetworkPasswordKey& key)
{
    bool done = false;
    std::optional<QString> out;
    m_passwords->lookup(key, [&](std::optional<QString> password) {
        out = password;
        done = true;
    });
    // A timeout gives a text of its own and not an empty optional, which would pass as "not found"
    // in the rows that expect just that.
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return QStringLiteral("(no answer)");
    return out;
}

void TestSecretNetworkPasswords::savedByTheFileManager_data()
{
    QTest::addColumn<Attributes>("saved");
    QTest::addColumn<NetworkPasswordKey>("key");
    QTest::addColumn<bool>("found");
    const Attributes nas = {
        {"user", "editor"}, {"domain", "WORKGROUP"}, {"server", "nas.studio"}, {"protocol", "smb"}};
    // The key has no domain while the saved item has one. The lookup must leave the domain out,
    // since an item matches when it has all the attributes asked for, whatever else it has.
    QTest::newRow("usual port, with the domain GVfs's window fills in")
        << nas << NetworkPasswordKey{"editor", "nas.studio", "smb", 0} << true;
    // Each row uses a server name of its own, because items stay in the keyring from row to row
    // and an earlier one could be found instead.
    Attributes ported = nas;
    ported["server"] = "nas2.studio";
    ported["port"] = "4450";
    QTest::newRow("port of its own")
        << ported << NetworkPasswordKey{"editor", "nas2.studio", "smb", 4450} << true;
    Attributes other = nas;
    other["server"] = "nas3.studio";
    QTest::newRow("another user on the server")
        << other << NetworkPasswordKey{"assistant", "nas3.studio", "smb", 0} << false;
    // Differs from the key in the protocol alone, so a lookup that left the protocol out would
    // find it.
    Attributes sftp = nas;
    sftp["server"] = "nas4.studio";
    sftp["protocol"] = "sftp";
    QTest::newRow("another protocol on the server")
        << sftp << NetworkPasswordKey{"editor", "nas4.studio", "smb", 0} << false;
}

void TestSecretNetworkPasswords::savedByTheFileManager()
{
    QFETCH(Attributes, saved);
    QFETCH(NetworkPasswordKey, key);
    QFETCH(bool, found);
    // The password contains the row's name, so one found from another row would not compare equal.
    const QString password = QStringLiteral("pw of ") + QTest::currentDataTag();
    QVERIFY(storeAsGvfs(saved, password));
    QCOMPARE(lookup(key), found ? std::optional(password) : std::nullopt);
}

void TestSecretNetworkPasswords::savedByBerthline_data()
{
    QTest::addColumn<NetworkPasswordKey>("key");
    QTest::addColumn<Attributes>("asked");
    QTest::addColumn<bool>("found");
    // Port 0 in the key must be stored as no port at all; the file manager asks without one here.
    QTest::newRow("usual port") << NetworkPasswordKey{"editor", "mam.studio", "smb", 0}
                                << Attributes{{"user", "editor"},
                                              {"server", "mam.studio"},
                                              {"protocol", "smb"}}
                                << true;
    // As an attribute the port is text, so the number 4450 has to be found as "4450".
    QTest::newRow("port of its own") << NetworkPasswordKey{"editor", "mam2.studio", "smb", 4450}
                                     << Attributes{{"user", "editor"},
                                                   {"server", "mam2.studio"},
                                                   {"protocol", "smb"},
                                                   {"port", "4450"}}
                                     << true;
    QTest::newRow("asked for another user")
        << NetworkPasswordKey{"editor", "mam3.studio", "smb", 0}
        << Attributes{{"user", "assistant"}, {"server", "mam3.studio"}, {"protocol", "smb"}}
        << false;
}

void TestSecretNetworkPasswords::savedByBerthline()
{
    QFETCH(NetworkPasswordKey, key);
    QFETCH(Attributes, asked);
    QFETCH(bool, found);
    const QString password = QStringLiteral("pw of ") + QTest::currentDataTag();
    // Empty until the callback has run, which keeps "no answer yet" apart from "not stored".
    std::optional<bool> stored;
    m_passwords->store(key, password, [&](bool ok) { stored = ok; });
    QVERIFY(QTest::qWaitFor([&] { return stored.has_value(); }, 10000));
    QVERIFY(*stored);
    QCOMPARE(lookupAsGvfs(asked), found ? std::optional(password) : std::nullopt);
    // Berthline has to find its own password in every row, also in the one where the file manager
    // asks for another user and gets nothing.
    QCOMPARE(lookup(key), std::optional(password));
}

QTEST_GUILESS_MAIN(TestSecretNetworkPasswords)
#include "tst_secretnetworkpasswords.moc"

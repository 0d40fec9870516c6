/*
 * Takes one encrypted volume through mounting, unmounting, ejecting and unplugging, and checks the
 * drive's state, the windows, alerts and notifications, and the order of the calls the mock
 * logged. initTestCase() starts the keyring daemon and points GLib at the private bus; before each
 * test init() makes sure of an open keyring without the drive's passphrase; bed() then starts a
 * new mock and builds a new engine on it. The tests share the bus, the keyring and its home, but
 * not a Bed. Results arrive asynchronously, so tests wait with Bed::until() before they check.
 */
#include "FakeAlerts.h"
#include "FakeNotifier.h"
#include "FakeWorkspace.h"
#include "GroupProcess.h"
#include "MockBus.h"
#include "ScriptedShares.h"
#include "VirtualScheduler.h"
#include "app/CapturingAlerts.h"
#include "app/Engine.h"
#include "app/ListMode.h"
#include "app/UrlCommands.h"
#include "commands/CommandDispatcher.h"
#include "disks/SecretKeyring.h"
#include "disks/UDisks2Service.h"
#include "ui/ElidedLabel.h"
#include "ui/PassphraseDialog.h"
#include "ui/settings/DrivesTab.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDialog>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gio/gio.h>

// Encrypted drives through the whole engine, against a UDisks2 played by dbusmock (this
// machine's kernel has no device-mapper, so the real daemon cannot open a container here) and a
// real Secret Service: gnome-keyring-daemon, unlocked, on the same private bus. The passphrase
// windows are the real ones, answered offscreen.
class TestEncryptedDrives : public QObject
{
    Q_OBJECT

    static inline const QString service = QStringLiteral("org.freedesktop.UDisks2");
    static inline const QString root = QStringLiteral("/org/freedesktop/UDisks2");
    // Parameters passed to the mock do not include this id, so it has to equal the one the mock
    // serves. The engine lists the drive under it, and the keyring entry is stored under it too.
    static inline const QString id = QStringLiteral("3F0E8A52-9C1D-4B7E-A0F4-5D2C6B1E7A90");
    // The one passphrase the mock accepts; tests use "nope" or "the old one" for a refused one.
    static inline const QString secret = QStringLiteral("correct horse");

    // Declared before the daemon's process, and therefore destroyed after it.
    MockBus m_bus{PrivateBus::Activation::none};
    // Holds the daemon's home, data, runtime folder and log for the whole run, so a daemon started
    // again finds the login keyring of the one before.
    QTemporaryDir m_home;
    std::unique_ptr<QProcess> m_keyringDaemon;

    // One drive carrying one encrypted volume, and the engine as the application builds it.
    struct Bed {
        // Members are destroyed in reverse order, so the engine goes before the service, the fakes
        // and the folder it was given references or paths to. Keep `engine` below them.
        QTemporaryDir dir;
        VirtualScheduler scheduler;
        Background background{scheduler};
        FakeAlerts alerts;
        CapturingAlerts capturing{alerts};
        FakeNotifier notifier;
        FakeWorkspace workspace;
        SecretKeyring keyring;
        PassphraseDialog prompt;
        std::unique_ptr<UDisks2Service> disks;
        std::unique_ptr<Engine> engine;
        QDBusConnection bus;

        explicit Bed(const QDBusConnection& connection) : bus(connection) {}

        // Separate from the constructor because it can fail: false means that the engine did not
        // start or that its first scan did not end in time.
        bool start(MountPolicy policy)
        {
            disks = std::make_unique<UDisks2Service>(bus);
            // Filled by position, so the order has to follow Engine::Adaptors. The share probe is
            // an empty function that does not even call its completion, so a probe started here
            // stays unanswered. Keyring and prompt are the real ones, passed as pointers to the
            // Bed's own members.
            engine = std::make_unique<Engine>(Engine::Adaptors{
                scheduler,
                background,
                *disks,
                std::make_unique<ScriptedShares>(),
                [](const QString&, quint16, double, ShareManager::ProbeCompletion) {},
                capturing,
                notifier,
                workspace,
                dir.path(),
                nullptr,
                &VolumeSpace::read,
                {},
                nullptr,
                {},
                {},
                &keyring,
                &prompt});
            // The policy is stored before the engine starts, so it already holds for the first
            // drive the engine sees.
            AppConfig config = engine->store.config();
            config.defaultPolicy = policy;
            engine->store.setConfig(config);
            if (!engine->start())
                return false;
            // Waiting for the scan separates drives present at the start from one that plug()
            // brings in later, which pluggedIn() depends on.
            return until([this] { return engine->disks.initialScanDone(); });
        }

        // Lets the main loop and the virtual queue run until `done`, at most 5 s.
        bool until(const std::function<bool()>& done)
        {
            // Work may sit in Qt's event loop (D-Bus replies, windows) or in the virtual queue, so
            // both have to run: qWaitFor handles Qt events between its checks, and the check
            // itself runs the queue before asking `done`. The 5 s are real time; to let virtual
            // time pass, a test calls scheduler.advance().
            return QTest::qWaitFor(
                [&] {
                    scheduler.runPending();
                    return done();
                },
                5000);
        }

        // Looks the drive up anew and returns a copy, so a Drive kept from an earlier call still
        // shows its old state. Empty while the drive is not listed: wait for has_value() before
        // using `*drive()`.
        std::optional<Drive> drive() const { return engine->disks.drive(id); }

        QStringList events() const
        {
            // A blocking call that fetches the names of the operations logged so far, oldest
            // first. bed() starts a new mock each time, so the list begins with the current Bed;
            // tests that want only the later steps cut the first ones off with mid().
            QDBusMessage call = QDBusMessage::createMethodCall(
                service, root, QStringLiteral("io.github.berthline.MockLog"),
                QStringLiteral("Events"));
            const QDBusMessage reply = bus.call(call);
            return reply.arguments().value(0).toStringList();
        }

        // Plugs the drive in ("Plug") or out ("Unplug").
        void plug(const QString& method = QStringLiteral("Plug"))
        {
            // The mock has answered when this returns, but the engine learns of the change through
            // its own event handling, so callers still have to wait with until().
            bus.call(QDBusMessage::createMethodCall(
                service, root, QStringLiteral("io.github.berthline.MockLog"), method));
        }

        // Null while no passphrase window is open. With several open it would give the first;
        // passphraseWindow() checks that there is just one.
        QDialog* window()
        {
            const QList<QDialog*> open = prompt.open();
            return open.isEmpty() ? nullptr : open.first();
        }

        // Answers the open passphrase window: a passphrase (Unlock), or none (Cancel).
        void answer(const std::optional<QString>& passphrase, bool remember = false)
        {
            // Callers wait for window() first. QVERIFY leaves only this method when it fails: the
            // failure is recorded, but the calling test goes on.
            QDialog* dialog = window();
            QVERIFY(dialog);
            if (!passphrase) {
                dialog->reject();
                return;
            }
            // The fields are found by object name, so "passphrase", "remember" and "unlock" have
            // to stay as the dialog sets them.
            dialog->findChild<QLineEdit*>(QStringLiteral("passphrase"))->setText(*passphrase);
            // Set both ways, so the answer does not depend on the state in which the window offers
            // the box.
            dialog->findChild<QCheckBox*>(QStringLiteral("remember"))->setChecked(remember);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("unlock")),
                              Qt::LeftButton);
        }

        // A project "Film" of the encrypted drive alone, saved.
        Project filmProject()
        {
            Project project;
            project.name = "Film";
            project.driveIDs = {id};
            AppConfig config = engine->store.config();
            // Replaces the whole list of projects. The project is returned because callers need
            // the id under which it was saved.
            config.projects = {project};
            engine->store.setConfig(config);
            return project;
        }

        // Mounts the drive as a click does and answers its window with the right passphrase.
        bool mountWithPassphrase(bool remember = false)
        {
            // The drive has to be listed already, and its right passphrase must not be readable in
            // the keyring: it would then open without a window and the wait below would run out.
            engine->actions.mountBatch({*drive()});
            if (!until([this] { return window() != nullptr; }))
                return false;
            answer(secret, remember);
            // Checks that the drive is listed before dereferencing it, as an empty optional must
            // not be read.
            return until([this] { return drive() && drive()->isMounted(); });
        }
    };

    QString parameters(const QString& extra = {}) const
    {
        // Builds the mock's JSON parameters. `"busy": true` gives `{"layout": "encrypted", "busy":
        // true}`; an empty `extra` adds no comma and gives `{"layout": "encrypted"}`.
        return QStringLiteral(R"({"layout": "encrypted")") +
               (extra.isEmpty() ? QString() : QStringLiteral(", ") + extra) + u'}';
    }

    // Null when the mock or the engine did not start, so tests check the pointer first. The engine
    // is ready on return, but a test still waits for the drive it needs.
    std::unique_ptr<Bed> bed(const QString& extra = {},
                             MountPolicy policy = MountPolicy::dontAutoMount)
    {
        // The earlier mock has to go first, since the new one claims the same service name on the
        // same bus.
        m_bus.killTemplates();
        if (!m_bus.startTemplate(QStringLiteral(BERTHLINE_UDISKS2_TEMPLATE), service,
                                 parameters(extra)))
            return nullptr;
        auto made = std::make_unique<Bed>(m_bus.connection());
        if (!made->start(policy))
            return nullptr;
        return made;
    }

    // Puts `passphrase` in the keyring for the drive, or takes it out, as the program does.
    bool keep(const std::optional<QString>& passphrase)
    {
        // A SecretKeyring of its own, apart from the engine's: the engine is not told of the
        // change, which lets tests play an edit made behind its back.
        SecretKeyring keyring;
        // Empty until the callback has run, which tells "no answer yet" from "refused". The
        // callback's argument is the reason for a refusal, so an empty one means success.
        // Forgetting an entry that does not exist also counts as success; init() relies on that.
        std::optional<bool> ok;
        if (passphrase)
            keyring.store(id, QStringLiteral("test"), *passphrase,
                          [&](std::optional<QString> refused) { ok = !refused; });
        else
            keyring.forget(id, [&](std::optional<QString> refused) { ok = !refused; });
        return QTest::qWaitFor([&] { return ok.has_value(); }, 5000) && *ok;
    }

    // Starts the keyring daemon; true once the bus's Secret Service is that very process and
    // its default collection (the login keyring, made with the password it reads) is open.
    bool startKeyring(QString& why)
    {
        // Assigning drops the QProcess of an earlier daemon. Callers that restart the daemon end
        // the old one first, so that its bus name is free.
        m_keyringDaemon = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        // Home, data and runtime folder all point into the test's own folder, so the daemon
        // neither opens nor changes the keyring of the user who runs the tests.
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        // Both variables belong to the desktop session the tests may run in: the first leads to
        // the control socket of a keyring daemon already running, the second identifies a client
        // to the session manager.
        env.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
        env.remove(QStringLiteral("DESKTOP_AUTOSTART_ID"));
        m_keyringDaemon->setProcessEnvironment(env);
        // Merged so that error output reaches the log file too; Append keeps what an earlier
        // daemon wrote.
        m_keyringDaemon->setProcessChannelMode(QProcess::MergedChannels);
        m_keyringDaemon->setStandardOutputFile(keyringLog(), QIODevice::Append);
        // In the foreground the daemon stays the child process itself, so its process id can be
        // compared with the owner of the bus name, and ending the QProcess ends the daemon. With
        // --unlock it reads the password from standard input.
        m_keyringDaemon->start(QStringLiteral("gnome-keyring-daemon"),
                               {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                QStringLiteral("--components=secrets")});
        if (!m_keyringDaemon->waitForStarted(5000)) {
            why = QStringLiteral("gnome-keyring-daemon did not start: ") +
                  m_keyringDaemon->errorString();
            return false;
        }
        // The password has to stay the same from start to start, or the login keyring left in
        // m_home would not open again. Closing the channel marks the end of the input the daemon
        // reads.
        m_keyringDaemon->write("berthline-test");
        m_keyringDaemon->closeWriteChannel();
        // A started process is not yet a usable service: it still has to claim its bus name and
        // open the collection, so this polls for up to 15 s.
        const bool ready = QTest::qWaitFor([this] { return keyringServes(); }, 15000);
        if (!ready)
            why = QStringLiteral("the keyring daemon (%1) is not the bus's Secret Service with an "
                                 "open default collection; its output:\n%2")
                      .arg(m_keyringDaemon->state() == QProcess::Running
                               ? QStringLiteral("running")
                               : QStringLiteral("ended with %1").arg(m_keyringDaemon->exitCode()),
                           keyringOutput());
        return ready;
    }

    QString keyringLog() const { return m_home.filePath(QStringLiteral("keyring.log")); }

    QString keyringOutput() const
    {
        QFile log(keyringLog());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    bool keyringServes() const
    {
        // The checks build on one another: the process runs, it owns the service name, a default
        // collection exists, and that collection is open. A failed call at any step counts as not
        // serving. m_keyringDaemon has to be set, which initTestCase() does before init() can run.
        if (m_keyringDaemon->state() != QProcess::Running)
            return false;
        QDBusConnectionInterface* bus = m_bus.connection().interface();
        const QDBusReply<uint> owner = bus->servicePid(QStringLiteral("org.freedesktop.secrets"));
        // Compares process ids, because a name with an owner does not prove that the owner is the
        // daemon started here.
        if (!owner.isValid() || qint64(owner.value()) != m_keyringDaemon->processId())
            return false;
        QDBusMessage alias = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
        alias << QStringLiteral("default");
        const QDBusReply<QDBusObjectPath> collection = m_bus.connection().call(alias);
        // The Secret Service answers ReadAlias with the path "/" when the alias names no
        // collection.
        if (!collection.isValid() || collection.value().path() == QStringLiteral("/"))
            return false;
        QDBusMessage locked = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), collection.value().path(),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        locked << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
        const QDBusReply<QDBusVariant> isLocked = m_bus.connection().call(locked);
        // Validity comes first: without it an error reply would read as false, that is, as an open
        // collection.
        return isLocked.isValid() && !isLocked.value().variant().toBool();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A bus that starts nothing on demand: were the daemon to go, a call would fail here
        // rather than start the machine's keyring in the real home.
        QVERIFY(m_bus.isRunning());
        QString why;
        // A skip in initTestCase() skips the whole class. m_keyringDaemon is still null then,
        // hence the check in cleanupTestCase().
        if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
            QSKIP("gnome-keyring-daemon is not installed");
        QVERIFY2(startKeyring(why), qPrintable(why));
        // libsecret reaches the session bus by this, the first time it is used; make sure that
        // it is this bus and not one GLib opened before.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
        GError* error = nullptr;
        // GLib shares one session bus connection within the process, so the one obtained here
        // shows which bus GLib picked.
        GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        QVERIFY2(session, error ? error->message : "no session bus");
        const QString guid = QString::fromLatin1(g_dbus_connection_get_guid(session));
        g_object_unref(session);
        // A D-Bus server has a unique guid, which is also part of the address it hands out.
        // Finding the connection's guid in the test's address therefore proves that both mean the
        // same bus.
        QVERIFY2(m_bus.address().contains(QStringLiteral("guid=") + guid),
                 qPrintable(QStringLiteral("GLib's session bus (%1) is not the test's (%2)")
                                .arg(guid, m_bus.address())));
    }

    void cleanupTestCase()
    {
        if (m_keyringDaemon) {
            m_keyringDaemon->kill();
            // Waits for the process to be gone before the temporary home it writes to is removed.
            m_keyringDaemon->waitForFinished(5000);
        }
    }

    void init()
    {
        // A keyring daemon that ended by itself, or whose keyring a test locked, is started
        // again (its store stays in the test's home); what it said is kept in the log.
        if (!keyringServes()) {
            qInfo().noquote() << "The keyring daemon is not serving an open keyring; its output:\n"
                              << keyringOutput();
            // Still running but not serving, for instance because
            // lockedKeyringRefusalsAreAnnounced() locked the collection: it has to end first, so
            // that the new daemon can take the name.
            if (m_keyringDaemon->state() == QProcess::Running) {
                m_keyringDaemon->terminate();
                m_keyringDaemon->waitForFinished(5000);
            }
            QString why;
            QVERIFY2(startKeyring(why), qPrintable(why));
        }
        // Has to come after the restart, as it needs an open keyring. A test that wants a
        // remembered passphrase stores it itself with keep().
        QVERIFY2(keep(std::nullopt), "the keyring did not forget the test drive's passphrase");
    }

    void lockedIsOneDriveWithItsOpenFileSystem_data()
    {
        QTest::addColumn<QString>("idType");
        // Both kinds of container go through the same steps and must give the same events.
        QTest::newRow("LUKS") << "crypto_LUKS";
        QTest::newRow("BitLocker") << "BitLocker";
    }

    void lockedIsOneDriveWithItsOpenFileSystem()
    {
        QFETCH(QString, idType);
        auto b = bed(QStringLiteral(R"("id_type": "%1")").arg(idType));
        QVERIFY(b);
        QVERIFY(b->until([&] { return b->drive().has_value(); }));
        QCOMPARE(b->engine->disks.drives().size(), 1);
        // A copy, so the later mount does not change it; the checks below all look at the locked
        // state.
        Drive locked = *b->drive();
        QVERIFY(locked.encrypted);
        QVERIFY(locked.locked);
        QCOMPARE(locked.name, "sdb1"); // never seen open: no name yet
        QCOMPARE(locked.physicalDisk, std::optional<QString>("sdb"));
        QVERIFY(ListMode::render({locked}).contains("\t(locked)\t" + id + "\n"));

        QVERIFY(b->mountWithPassphrase());
        const Drive open = *b->drive();
        QCOMPARE(b->engine->disks.drives().size(), 1); // the cleartext block is no drive of its own
        QCOMPARE(open.id, id);
        QVERIFY(!open.locked);
        QCOMPARE(open.name, "VAULT");
        QCOMPARE(open.mountURL, std::optional(QUrl::fromLocalFile("/media/mock/VAULT")));
        QCOMPARE(open.physicalDisk, std::optional<QString>("sdb"));

        // Opened by this engine, so unmounting locks it as well; unmountLocksOnlyWhatItOpened()
        // covers the other case.
        b->engine->actions.unmountBatch({open});
        QVERIFY(b->until([&] { return b->drive() && b->drive()->locked; }));
        // Locked again, it keeps the name it was seen under.
        QCOMPARE(b->drive()->name, "VAULT");
        // The order matters as much as the calls: a container can be closed only after its file
        // system is unmounted.
        QCOMPARE(b->events(), QStringList({"Unlock", "Mount", "Unmount", "Lock"}));
    }

    void passphraseWindow_data()
    {
        QTest::addColumn<QStringList>("typed"); // "" cancels
        QTest::addColumn<bool>("mounted");
        QTest::addColumn<int>("unlocks");
        QTest::newRow("right at once") << QStringList{secret} << true << 1;
        // Each passphrase typed becomes one Unlock call, right or wrong, and cancelling makes
        // none. So {"nope", secret} counts 2, {"nope", ""} counts 1 and {""} counts 0.
        QTest::newRow("wrong, then right") << QStringList{"nope", secret} << true << 2;
        QTest::newRow("cancelled") << QStringList{""} << false << 0;
        QTest::newRow("wrong, then cancelled") << QStringList{"nope", ""} << false << 1;
    }

    void passphraseWindow()
    {
        QFETCH(QStringList, typed);
        QFETCH(bool, mounted);
        QFETCH(int, unlocks);
        auto b = bed();
        QVERIFY(b);
        QVERIFY(b->until([&] { return b->drive().has_value(); }));
        b->engine->actions.mountBatch({*b->drive()});
        // A second click while the window is open waits for the same window.
        b->engine->actions.mountBatch({*b->drive()});
        for (int i = 0; i < typed.size(); ++i) {
            // After a wrong answer this waits only for some window and then expects the error
            // label in it. The answered window must therefore not linger in prompt.open() without
            // that label.
            QVERIFY(b->until([&] { return b->window() != nullptr; }));
            QCOMPARE(b->prompt.open().size(), 1);
            QDialog* dialog = b->window();
            QVERIFY(dialog->windowTitle().contains("sdb1"));
            auto* error = dialog->findChild<QLabel*>(QStringLiteral("error"));
            // The first window has no error label at all, rather than an empty one.
            if (i == 0)
                QVERIFY(!error);
            else
                QCOMPARE(error->text(), "The passphrase is not correct.");
            QCOMPARE(dialog->findChild<QLineEdit*>("passphrase")->echoMode(), QLineEdit::Password);
            b->answer(typed[i].isEmpty() ? std::nullopt : std::optional(typed[i]));
        }
        // Waits until both clicks are settled. Only then do the checks that nothing more happened
        // (no further Unlock, no window, no alert) mean anything.
        QVERIFY(b->until([&] { return b->engine->actions.inFlight().isEmpty(); }));
        QVERIFY(b->until([&] { return b->drive()->isMounted() == mounted; }));
        QCOMPARE(b->events().count("Unlock"), unlocks);
        QCOMPARE(b->drive()->locked, !mounted);
        QVERIFY(b->prompt.open().isEmpty());
        // Closing the window is the user's choice, not a failure to report.
        QCOMPARE(b->alerts.shown.size(), 0);
    }

    // Every way in that mounts a drive opens its passphrase window: a click, a project, a URL,
    // a hot key.
    void everyWayInAsks_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("click in the menu") << "click";
        QTest::newRow("project turned on by hot key") << "project";
        QTest::newRow("URL") << "url";
        QTest::newRow("Mount All hot key") << "mountAll";
    }

    void everyWayInAsks()
    {
        QFETCH(QString, way);
        auto b = bed();
        QVERIFY(b);
        QVERIFY(b->until([&] { return b->drive().has_value(); }));
        // Saved for each row, although only the project row uses it.
        const Project project = b->filmProject();
        // Built on references to the Bed's members and declared after it, so it is destroyed
        // first.
        UrlCommands urls(b->engine->actions, b->engine->state, b->engine->commands, b->scheduler,
                         b->capturing);
        urls.setReady();
        using Verb = DriveCommand::Verb;
        // The toggle verbs mount here because the drive starts out locked and unmounted. The URL
        // names it "sdb1", the name it has until it is first seen open.
        if (way == "click")
            b->engine->commands.run(DriveCommand::drive(Verb::toggleDrive, id),
                                    CommandOrigin::trayMenu);
        else if (way == "project")
            b->engine->commands.run(DriveCommand::project(Verb::toggleProject, project.id),
                                    CommandOrigin::hotKey);
        else if (way == "url")
            urls.open({"berthline://mount/sdb1"});
        else
            b->engine->commands.run(DriveCommand::of(Verb::mountAll), CommandOrigin::hotKey);
        QVERIFY(b->until([&] { return b->window() != nullptr; }));
        b->answer(secret);
        QVERIFY(b->until([&] { return b->drive()->isMounted(); }));
    }

    void ejectAllLocksBeforePowerOff()
    {
        auto b = bed();
        QVERIFY(b);
        QVERIFY(b->until([&] { return b->drive().has_value(); }));
        QVERIFY(b->mountWithPassphrase());
        b->engine->commands.run(DriveCommand::of(DriveCommand::Verb::ejectAll),
                                CommandOrigin::hotKey);
        // After the power-off the drive disappears from the list, which marks the end of the whole
        // sequence.
        QVERIFY(b->until([&] { return !b->drive().has_value(); }));
        // mid(2) drops the Unlock and Mount that mountWithPassphrase() caused.
        QCOMPARE(b->events().mid(2), QStringList({"Unmount", "Lock", "PowerOff"}));
        QVERIFY(b->alerts.shown.isEmpty());
    }

    void failedMountLocksAgain()
    {
        // The mock accepts the passphrase but refuses the mount, which leaves an open container
        // without a mounted file system for the engine to close.
        auto b = bed(QStringLiteral(R"("mount_fails": true)"));
        QVERIFY(b);
        QVERIFY(b->until([&] { return b->drive().has_value(); }));
        b->engine->actions.mountBatch({*b->drive()});
        QVERIFY(b->until([&] { return b->window() != nullptr; }));
        b->answer(secret);
        QVERIFY(b->until([&] { return !b->alerts.shown.isEmpty(); }));
        QVERIFY(b->alerts.shown.first().info.contains("wrong fs type"));
        // Waited for separately, since the alert may be shown before the drive is locked again.
        QVERIFY(b->until([&] { return b->drive()->locked; }));
        QCOMPARE(b->events(), QStringList({"Unlock", "Mount", "Lock"}));
    }

    void unpluggedWhileAsking()
    {
        auto b = bed();
        QVERIFY(b);
        QVERIFY(b->until([&] { return b->drive().has_value(); }));
        b->engine->actions.mountBatch({*b->drive()});
        QVERIFY(b->until([&] { return b->window() != nullptr; }));
        b->plug(QStringLiteral("Unplug"));
        // The question goes with the drive, and nobody is told of a failure.
        QVERIFY(b->until([&] { return !b->drive() && b->prompt.open().isEmpty(); }));
        // The pending mount has to be settled before the checks for silence; an alert that came
        // later would otherwise go unnoticed.
        QVERIFY(b->until([&] { return b->engine->actions.inFlight().isEmpty(); }));
        QVERIFY(b->alerts.shown.isEmpty());
        // No passphrase was given, so nothing may have reached UDisks2, not even an Unlock.
        QCOMPARE(b->events(), QStringList());
    }

    void keyring()
    {
        auto b = bed();
        QVERIFY(b);
        QVERIFY(b->until([&] { return b->drive().has_value(); }));
        // Remembered from the window...
        QVERIFY(b->mountWithPassphrase(true));
        // Storing runs on its own, so a mounted drive does not yet mean that the passphrase is in
        // the keyring.
        QVERIFY(b->until([&] { return b->engine->disks.driveUnlock().remembered().contains(id); }));
        QVERIFY(b->engine->snapshot().rememberedPassphrases.contains(id));
        b->engine->actions.unmountBatch({*b->drive()});
        QVERIFY(b->until([&] { return b->drive()->locked; }));

        // ...it opens the drive with no window, in this run and the next.
        b->engine->actions.mountBatch({*b->drive()});
        QVERIFY(b->until([&] { return b->drive()->isMounted(); }));
        QVERIFY(b->prompt.open().isEmpty());
        // bed() finishes before the old Bed is released, so the old engine sees its mock go. The
        // new engine can know the passphrase only from the keyring, which shows that it outlives a
        // run.
        b = bed();
        QVERIFY(b);
        QVERIFY(b->until([&] { return b->engine->disks.driveUnlock().remembered().contains(id); }));
        b->engine->actions.mountBatch({*b->drive()});
        QVERIFY(b->until([&] { return b->drive()->isMounted(); }));
        QVERIFY(b->prompt.open().isEmpty());

        // The drives list says so, and forgets it on a click: the window asks again.
        DrivesTab tab(b->engine->state, b->engine->store, b->engine->media, b->engine->actions);
        auto* forget = tab.findChild<QPushButton*>("forgetPassphrase");
        // isHidden() rather than isVisible(): the tab itself is not shown, so isVisible() would be
        // false for any widget in it.
        QVERIFY(!forget->isHidden());
        // Offered because a passphrase is remembered, but disabled until a drive is selected. Item
        // 0 below is the test's only drive.
        QVERIFY(!forget->isEnabled());
        tab.findChild<QListWidget*>("drivesList")->item(0)->setSelected(true);
        QVERIFY(forget->isEnabled());
        QVERIFY(tab.findChild<ElidedLabel*>("subtitle")->text().contains(" · Encrypted · "));
        QTest::mouseClick(forget, Qt::LeftButton);
        QVERIFY(
            b->until([&] { return !b->engine->disks.driveUnlock().remembered().contains(id); }));
        QVERIFY(forget->isHidden());
        b->engine->actions.unmountBatch({*b->drive()});
        QVERIFY(b->until([&] { return b->drive()->locked; }));
        b->engine->actions.mountBatch({*b->drive()});
        QVERIFY(b->until([&] { return b->window() != nullptr; }));
        // Cancels, so that no request is left waiting when the Bed is destroyed.
        b->answer(std::nullopt);
    }

    // An entry removed in the keyring's own manager while the program runs: the next mount
    // finds nothing, asks, and the drives list stops offering to forget it.
    void removedInTheKeyringsManager()
    {
        // Stored before bed(), so the new engine finds the entry when it reads the keyring.
        QVERIFY(keep(secret));
        auto b = bed();
        QVERIFY(b);
        QVERIFY(b->until([&] { return b->engine->disks.driveUnlock().remembered().contains(id); }));
        // Removed through keep()'s own SecretKeyring. The engine still lists the entry as
        // remembered until the mount below looks it up and finds nothing.
        QVERIFY(keep(std::nullopt));
        b->engine->actions.mountBatch({*b->drive()});
        QVERIFY(b->until([&] { return b->window() != nullptr; }));
        QVERIFY(
            b->until([&] { return !b->engine->disks.driveUnlock().remembered().contains(id); }));
        b->answer(std::nullopt);
    }

    // A keyring that is locked (and whose prompt nobody can answer here) refuses to keep or to
    // remove a passphrase: the drive still opens, and the user is told why, once for each.
    void lockedKeyringRefusalsAreAnnounced()
    {
        QVERIFY(keep(secret));
        QDBusMessage lock = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
        // "login" is the collection that startKeyring() opened and that the default alias leads
        // to.
        lock << QVariant::fromValue(QList<QDBusObjectPath>{
            QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))});
        QCOMPARE(m_bus.connection().call(lock).type(), QDBusMessage::ReplyMessage);

        auto b = bed();
        QVERIFY(b);
        QVERIFY(b->until([&] { return b->drive().has_value(); }));
        // The stored passphrase cannot be read from a locked collection, so the window opens
        // although the entry exists. Remembering the answer is then what the keyring refuses.
        QVERIFY(b->mountWithPassphrase(true));
        QVERIFY(b->until([&] { return !b->notifier.posted.isEmpty(); }));
        QCOMPARE(b->notifier.posted.first().first, "The passphrase of VAULT was not remembered");
        QVERIFY2(b->notifier.posted.first().second.startsWith("The keyring refused it: ") &&
                     b->notifier.posted.first().second.contains("locked collection"),
                 qPrintable(b->notifier.posted.first().second));

        // Removing it "succeeds" with nothing removed: the entry is still listed, and so it is
        // not shown as forgotten.
        QVERIFY(b->engine->disks.driveUnlock().remembered().contains(id));
        b->engine->actions.forgetPassphrase(id);
        // Two in total: one for the refused store above and one for the refused removal.
        QVERIFY(b->until([&] { return b->notifier.posted.size() == 2; }));
        QCOMPARE(b->notifier.posted.last(),
                 std::pair(QStringLiteral("The passphrase of VAULT is still in the keyring"),
                           QStringLiteral("The keyring refused to remove it: the keyring may be "
                                          "locked.")));
        QVERIFY(b->engine->disks.driveUnlock().remembered().contains(id));

        // The next test's start opens the keyring again.
    }

    // The desktop restarts its keyring daemon after a crash; the program, still running, must
    // reach the new one (libsecret's connection and secret session name the old one).
    void keyringDaemonRestarted()
    {
        // Makes this process talk to the old daemon first, so that there is a connection and a
        // session to go stale.
        QVERIFY(keep(secret));
        m_keyringDaemon->terminate();
        QVERIFY(m_keyringDaemon->waitForFinished(5000));
        QString why;
        QVERIFY2(startKeyring(why), qPrintable(why));
        // A value other than the one stored before the restart, so the lookup below cannot pass on
        // an old entry.
        QVERIFY(keep(QStringLiteral("the new one")));
        SecretKeyring keyring;
        // The outer optional is empty until the callback has run; the inner one is empty when the
        // keyring has no entry.
        std::optional<std::optional<QString>> found;
        keyring.lookup(id, [&](std::optional<QString> passphrase) { found = passphrase; });
        QVERIFY(QTest::qWaitFor([&] { return found.has_value(); }, 5000));
        QCOMPARE(*found, std::optional<QString>(QStringLiteral("the new one")));
    }

    void changedPassphraseInKeyringAsks()
    {
        QVERIFY(keep(QStringLiteral("the old one")));
        auto b = bed();
        QVERIFY(b);
        QVERIFY(b->until([&] { return b->drive().has_value(); }));
        b->engine->actions.mountBatch({*b->drive()});
        QVERIFY(b->until([&] { return b->window() != nullptr; }));
        // The error label is there in the first window already, because the passphrase from the
        // keyring was tried and refused before anybody was asked.
        QCOMPARE(b->window()->findChild<QLabel*>("error")->text(),
                 "The passphrase in the keyring is not correct any more.");
        b->answer(secret);
        QVERIFY(b->until([&] { return b->drive()->isMounted(); }));
        // One Unlock with the keyring's passphrase and one with the typed one.
        QCOMPARE(b->events().count("Unlock"), 2);
    }

    void unmountLocksOnlyWhatItOpened()
    {
        // Someone else opened and mounted it: unmounted, left open.
        auto b = bed(QStringLiteral(R"("unlocked": true, "mounted": true)"));
        QVERIFY(b);
        QVERIFY(b->until([&] { return b->drive() && b->drive()->isMounted(); }));
        QCOMPARE(b->drive()->name, "VAULT");
        b->engine->actions.unmountBatch({*b->drive()});
        QVERIFY(b->until([&] { return !b->drive()->isMounted(); }));
        // The engine locks on unmount only a container it unlocked itself; this one was open
        // before the engine started.
        QVERIFY(!b->drive()->locked);
        QCOMPARE(b->events(), QStringList({"Unmount"}));
        // Mounting it again needs no passphrase.
        b->engine->actions.mountBatch({*b->drive()});
        QVERIFY(b->until([&] { return b->drive()->isMounted(); }));
        // No Unlock between the two, as the container stayed open.
        QCOMPARE(b->events(), QStringList({"Unmount", "Mount"}));
    }

    void busyUnmountIsNotLocked()
    {
        auto b = bed(QStringLiteral(R"("busy": true)"));
        QVERIFY(b);
        QVERIFY(b->until([&] { return b->drive().has_value(); }));
        QVERIFY(b->mountWithPassphrase());
        b->engine->actions.unmountBatch({*b->drive()});
        QVERIFY(b->until([&] { return !b->alerts.shown.isEmpty(); }));
        // The refused unmount ends the sequence: the file system is still in use, so locking is
        // not even tried.
        QVERIFY(b->drive()->isMounted());
        QVERIFY(!b->events().contains("Lock"));
    }

    void lockRefusedAfterUnmount()
    {
        auto b = bed(QStringLiteral(R"("lock_busy": true)"));
        QVERIFY(b);
        QVERIFY(b->until([&] { return b->drive().has_value(); }));
        QVERIFY(b->mountWithPassphrase());
        b->engine->actions.unmountBatch({*b->drive()});
        // The failure arrives as a notification, not as an alert, so this is the one to wait for.
        QVERIFY(b->until([&] { return !b->notifier.posted.isEmpty(); }));
        QVERIFY(!b->drive()->isMounted());
        QVERIFY(!b->drive()->locked);
        // The unmount itself was done: no alert, no forced unmount offered.
        QVERIFY(b->alerts.shown.isEmpty());
        QCOMPARE(b->notifier.posted.first().first, "VAULT unmounted, but still unlocked");
        QVERIFY(b->notifier.posted.first().second.startsWith(
            "Error locking /dev/dm-0 (/dev/sdb1): Failed to deactivate device"));
        // Lock is logged although it was refused: the log holds the attempts, not only the
        // successes.
        QCOMPARE(b->events(), QStringList({"Unlock", "Mount", "Unmount", "Lock"}));
    }

    void ejectUnmountsLocksThenPowersOff_data()
    {
        QTest::addColumn<QString>("parameters");
        QTest::addColumn<bool>("ourUnlock");
        QTest::newRow("opened here") << "" << true;
        QTest::newRow("opened by someone else") << R"("unlocked": true, "mounted": true)" << false;
    }

    void ejectUnmountsLocksThenPowersOff()
    {
        QFETCH(QString, parameters);
        QFETCH(bool, ourUnlock);
        auto b = bed(parameters);
        QVERIFY(b);
        QVERIFY(b->until([&] { return b->drive().has_value(); }));
        // In the other row the mock starts with the container open and mounted, so there is
        // nothing to ask and no Unlock or Mount to cut off below.
        if (ourUnlock)
            QVERIFY(b->mountWithPassphrase());
        QVERIFY(b->until([&] { return b->drive()->isMounted(); }));
        // Unlike a plain unmount, ejecting also locks a container that someone else opened, so
        // both rows expect the same three events.
        b->engine->actions.eject(*b->drive());
        QVERIFY(b->until([&] { return !b->drive().has_value(); }));
        QStringList events = b->events();
        if (ourUnlock)
            events = events.mid(2); // Unlock, Mount
        // Powering down under an open container would leave a dead mapping behind.
        QCOMPARE(events, QStringList({"Unmount", "Lock", "PowerOff"}));
        QVERIFY(b->alerts.shown.isEmpty());
    }

    void pluggedIn_data()
    {
        QTest::addColumn<MountPolicy>("policy");
        QTest::addColumn<bool>("remembered");
        // Counts the alerts, not the passphrase windows. With the policy `ask`, a drive that needs
        // typing gives 0 alerts and one window, and a remembered one gives 1 alert and no window,
        // so the user is asked once either way.
        QTest::addColumn<int>("questions"); // alerts asking "Mount it now?"
        QTest::addColumn<bool>("window");
        QTest::addColumn<bool>("mounted");
        QTest::addColumn<QString>("notification");
        QTest::newRow("mount: window")
            << MountPolicy::mountNormally << false << 0 << true << true << "";
        QTest::newRow("mount: keyring")
            << MountPolicy::mountNormally << true << 0 << false << true << "";
        QTest::newRow("ask: the window is the one question")
            << MountPolicy::ask << false << 0 << true << true << "";
        QTest::newRow("ask: keyring, then the question")
            << MountPolicy::ask << true << 1 << false << true << "";
        QTest::newRow("don't mount: stays locked") << MountPolicy::dontAutoMount << false << 0
                                                   << false << false << "sdb1 connected, locked";
    }

    void pluggedIn()
    {
        QFETCH(MountPolicy, policy);
        QFETCH(bool, remembered);
        QFETCH(int, questions);
        QFETCH(bool, window);
        QFETCH(bool, mounted);
        QFETCH(QString, notification);
        if (remembered)
            QVERIFY(keep(secret));
        // The drive is absent when the engine starts, so its arrival goes through the plug-in
        // policy.
        auto b = bed(QStringLiteral(R"("plugged": false)"), policy);
        QVERIFY(b);
        // An index into the alert's buttons, used only by the row in which an alert is shown.
        b->alerts.answers = {0}; // "Mount"
        // Nothing encrypted at the start: the keyring is not read then (it would wake the
        // desktop's secret service for nothing), but as soon as the drive shows up, well within
        // the time before its plug-in policy is applied.
        b->plug();
        QVERIFY(b->until([&] { return b->drive().has_value(); }));
        // Has to hold before virtual time moves on: the policy asks for a passphrase or not
        // depending on what is remembered by then.
        if (remembered)
            QVERIFY(
                b->until([&] { return b->engine->disks.driveUnlock().remembered().contains(id); }));
        // The policy is applied only after this delay. Virtual time moves only when told to, so
        // the test needs no real wait and nothing is asked too early.
        b->scheduler.advance(PlugInGuard::flushDelay);
        if (window) {
            QVERIFY(b->until([&] { return b->window() != nullptr; }));
            b->answer(secret);
        }
        if (mounted) {
            QVERIFY(b->until([&] { return b->drive()->isMounted(); }));
        } else {
            // That nothing was mounted cannot be waited for; the notification marks the moment
            // when the policy has been applied.
            QVERIFY(b->until([&] { return !b->notifier.posted.isEmpty(); }));
            QVERIFY(b->drive()->locked);
            QVERIFY(b->prompt.open().isEmpty());
        }
        QCOMPARE(b->alerts.shown.size(), questions);
        if (!notification.isEmpty())
            QCOMPARE(b->notifier.posted.first().first, notification);
        // One Unlock in the rows that mount, whether the passphrase came from the keyring or from
        // the window.
        QCOMPARE(b->events().count("Unlock"), mounted ? 1 : 0);
    }

    void projectOffLocksItsMembers()
    {
        auto b = bed();
        QVERIFY(b);
        QVERIFY(b->until([&] { return b->drive().has_value(); }));
        const Project project = b->filmProject();
        // Turning the project on mounts its one member, which asks for the passphrase just as a
        // click would.
        b->engine->projects.turnOn(project);
        QVERIFY(b->until([&] { return b->window() != nullptr; }));
        b->answer(secret);
        QVERIFY(b->until([&] { return b->drive()->isMounted(); }));
        b->engine->projects.turnOff(project);
        QVERIFY(b->until([&] { return b->drive()->locked; }));
        // Turning the project off goes the same way as unmounting the drive by hand, including the
        // lock.
        QCOMPARE(b->events(), QStringList({"Unlock", "Mount", "Unmount", "Lock"}));
    }

    void waitedUrlNeverAsks()
    {
        auto b = bed();
        QVERIFY(b);
        QVERIFY(b->until([&] { return b->drive().has_value(); }));
        UrlCommands urls(b->engine->actions, b->engine->state, b->engine->commands, b->scheduler,
                         b->capturing);
        urls.setReady();
        // Empty until the callback has run, so any exit code, even zero, can be told from "still
        // running".
        std::optional<int> status;
        QStringList texts;
        // Unlike open() in everyWayInAsks(), run() reports an exit code and the alert texts to a
        // caller that waits for them. A window could keep that caller waiting, so a missing
        // passphrase is an error here.
        urls.run({"berthline://mount/sdb1"}, [&](int code, const QStringList& alerts) {
            status = code;
            texts = alerts;
        });
        QVERIFY(b->until([&] { return status.has_value(); }));
        QCOMPARE(*status, int(UrlCommands::failed));
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().contains("sdb1 is locked and its passphrase is not in the keyring"),
                 qPrintable(texts.first()));
        QVERIFY(b->prompt.open().isEmpty());
        QVERIFY(b->drive()->locked);

        // With the passphrase remembered, the same request opens it and succeeds.
        QVERIFY(keep(secret));
        // Cleared, or the next wait would end at once on the first request's code.
        status.reset();
        urls.run({"berthline://mount/sdb1"}, [&](int code, const QStringList&) { status = code; });
        QVERIFY(b->until([&] { return status.has_value(); }));
        QCOMPARE(*status, int(UrlCommands::succeeded));
        QVERIFY(b->drive()->isMounted());
        // A plain click still asks afterwards: prompts are allowed again.
        b->engine->actions.unmountBatch({*b->drive()});
        QVERIFY(b->until([&] { return b->drive()->locked; }));
        // Without this the click would find the passphrase in the keyring and open no window,
        // which would prove nothing about prompts.
        QVERIFY(keep(std::nullopt));
        b->engine->actions.mountBatch({*b->drive()});
        QVERIFY(b->until([&] { return b->window() != nullptr; }));
        b->answer(std::nullopt);
    }

    // Pictures for a person to look at, when BERTHLINE_SHOTS names a folder: the passphrase
    // window (first, and after a refused passphrase), and a locked drive in the drives list.
    void screenshots()
    {
        // The folder has to exist already: save() returns false when it cannot write, and the test
        // fails.
        const QString shots = qEnvironmentVariable("BERTHLINE_SHOTS");
        if (shots.isEmpty())
            QSKIP("BERTHLINE_SHOTS names no folder");
        auto b = bed();
        QVERIFY(b);
        QVERIFY(b->until([&] { return b->drive().has_value(); }));
        // Seen open once under its name, remembered, then locked again.
        b->engine->actions.mountBatch({*b->drive()});
        QVERIFY(b->until([&] { return b->window() != nullptr; }));
        QVERIFY(b->window()->grab().save(shots + "/passphrase.png"));
        b->answer("nope");
        QVERIFY(b->until([&] { return b->window() != nullptr; }));
        // Filled in before the picture is taken, so that it shows a typed passphrase and a ticked
        // box; answer() below sets both again and clicks.
        b->window()->findChild<QLineEdit*>("passphrase")->setText(secret);
        b->window()->findChild<QCheckBox*>("remember")->setChecked(true);
        QVERIFY(b->window()->grab().save(shots + "/passphrase-error.png"));
        b->answer(secret, true);
        QVERIFY(b->until([&] { return b->drive()->isMounted(); }));
        // The drives list offers to forget a passphrase only once it is remembered, and the last
        // picture is meant to include that.
        QVERIFY(b->until([&] { return b->engine->disks.driveUnlock().remembered().contains(id); }));
        b->engine->actions.unmountBatch({*b->drive()});
        QVERIFY(b->until([&] { return b->drive()->locked; }));

        DrivesTab tab(b->engine->state, b->engine->store, b->engine->media, b->engine->actions);
        tab.resize(720, 300);
        tab.findChild<QListWidget*>("drivesList")->item(0)->setSelected(true);
        tab.show();
        // The tab has to be on screen, with its layout done and painted, before it is grabbed.
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QTest::qWait(200);
        QVERIFY(tab.grab().save(shots + "/drives-encrypted.png"));
    }
};

// Unlike an appless test, this one needs the application object and its event loop, for the
// widgets and for the D-Bus replies.
QTEST_MAIN(TestEncryptedDrives)
#include "tst_encrypteddrives.moc"

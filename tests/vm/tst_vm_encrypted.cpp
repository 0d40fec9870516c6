#include "PrivateBus.h"
#include "VmBed.h"
#include "VmLive.h"
#include "disks/SecretKeyring.h"
#include "ui/PassphraseDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// A LUKS2 stick on a real kernel: the guest's udisksd opens and closes it with device-mapper,
// the passphrase window is the real one (offscreen), and remembered passphrases live in a real
// gnome-keyring on a session bus of the test's own.
class TestVmEncrypted : public QObject
{
    Q_OBJECT

    static inline const QString secret = QStringLiteral("correct horse");

    VmBed bed;
    PrivateBus session;
    QTemporaryDir keyringHome;
    QProcess keyringDaemon;
    std::unique_ptr<SecretKeyring> keyring;
    std::unique_ptr<PassphraseDialog> prompt;
    std::unique_ptr<VmLive> live;
    QString disk;
    QElapsedTimer clock;

    std::optional<Drive> vault() const
    {
        for (const Drive& drive : live->engine.disks.drives())
            if (drive.encrypted)
                return drive;
        return std::nullopt;
    }

    QDialog* window() const
    {
        const QList<QDialog*> open = prompt->open();
        return open.isEmpty() ? nullptr : open.first();
    }

    void answer(const QString& passphrase, bool remember)
    {
        QDialog* dialog = window();
        QVERIFY(dialog);
        dialog->findChild<QLineEdit*>(QStringLiteral("passphrase"))->setText(passphrase);
        dialog->findChild<QCheckBox*>(QStringLiteral("remember"))->setChecked(remember);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("unlock")),
                          Qt::LeftButton);
    }

    bool keyringServes()
    {
        QDBusConnectionInterface* bus = session.connection().interface();
        const QDBusReply<uint> owner = bus->servicePid(QStringLiteral("org.freedesktop.secrets"));
        return owner.isValid() && qint64(owner.value()) == keyringDaemon.processId();
    }

    static bool cleartextPresent()
    {
        return !QDir("/dev/mapper").entryList({"luks-*"}, QDir::System).isEmpty();
    }

    // Plugs the stick in and waits for its locked drive.
    bool plugVault()
    {
        disk = bed.plug("vault");
        return !disk.isEmpty() && QTest::qWaitFor([this] { return vault().has_value(); }, 20000);
    }

    void unplugVault()
    {
        QVERIFY(bed.unplug("vault"));
        QTRY_VERIFY_WITH_TIMEOUT(!vault(), 20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString reason = VmBed::skipReason(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        // The stick: LUKS2 made on the host, its file system made here through device-mapper.
        QVERIFY(bed.makeImage("vault", {{"luks", "", 48, secret}}));
        const QString made = bed.plug("vault");
        QVERIFY(!made.isEmpty());
        QVERIFY(VmBed::formatLuks("/dev/" + made + "1", secret, "ext4", "Vault"));
        QVERIFY(bed.unplug("vault"));

        QVERIFY(session.start(QProcessEnvironment::systemEnvironment(), {},
                              PrivateBus::Activation::none));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", session.address());
        env.insert("HOME", keyringHome.path());
        env.insert("XDG_DATA_HOME", keyringHome.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", keyringHome.path());
        keyringDaemon.setProcessEnvironment(env);
        keyringDaemon.setProcessChannelMode(QProcess::ForwardedChannels);
        keyringDaemon.start("gnome-keyring-daemon",
                            {"--foreground", "--unlock", "--components=secrets"});
        QVERIFY(keyringDaemon.waitForStarted(10000));
        keyringDaemon.write("berthline-test");
        keyringDaemon.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(keyringServes(), 30000);
        qputenv("DBUS_SESSION_BUS_ADDRESS", session.address().toUtf8());

        keyring = std::make_unique<SecretKeyring>();
        prompt = std::make_unique<PassphraseDialog>();
        live = std::make_unique<VmLive>(keyring.get(), prompt.get());
        live->setDefaultPolicy(MountPolicy::mountNormally);
        QVERIFY(live->startPastInitialScan());
    }

    void init() { clock.start(); }
    void cleanup() { qInfo("case took %lld ms", clock.elapsed()); }

    void cleanupTestCase()
    {
        live.reset();
        bed.unplugAll();
        keyringDaemon.kill();
        keyringDaemon.waitForFinished(5000);
    }

    // Plugged in under "mount normally": the window asks; a wrong passphrase gets real udisksd's
    // refusal, read as a wrong passphrase, and the window asks again.
    void passphraseWindowAtPlugIn()
    {
        QVERIFY(plugVault());
        QVERIFY(vault()->locked);
        QTRY_VERIFY_WITH_TIMEOUT(window() != nullptr, 20000);
        QVERIFY(window()->windowTitle().contains(disk + "1"));
        answer("nope", false);
        QTRY_VERIFY_WITH_TIMEOUT(window() && window()->findChild<QLabel*>("error"), 30000);
        QCOMPARE(window()->findChild<QLabel*>("error")->text(),
                 QStringLiteral("The passphrase is not correct."));
        answer(secret, false);
        QTRY_VERIFY_WITH_TIMEOUT(vault() && vault()->isMounted(), 30000);
        QVERIFY(!vault()->locked);
        QCOMPARE(vault()->name, QStringLiteral("Vault"));
        QVERIFY(cleartextPresent());
        QVERIFY(live->alerts.shown.isEmpty());
        const QStringList fields = live->listed().value("Vault");
        QCOMPARE(fields.value(5), vault()->id);
    }

    // Unmounted, it is locked again: no cleartext device is left, and `--list` says so.
    void lockedOnUnmount()
    {
        QVERIFY(vault() && vault()->isMounted());
        std::optional<QList<Drive>> done;
        live->engine.actions.unmountBatch({*vault()}, [&](const QList<Drive>& d) { done = d; });
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(vault() && vault()->locked, 20000);
        QVERIFY(!cleartextPresent());
        QCOMPARE(live->listed().value(disk + "1").value(4), QStringLiteral("(locked)"));
        unplugVault();
    }

    // Remembered in the keyring, the passphrase opens the stick at the next plug-in without a
    // window; ejected, it is locked before the drive is powered down.
    void keyringThenLockBeforePowerDown()
    {
        live->engine.actions.setPassphrasePrompts(true);
        QVERIFY(plugVault());
        QTRY_VERIFY_WITH_TIMEOUT(window() != nullptr, 20000);
        answer(secret, true);
        QTRY_VERIFY_WITH_TIMEOUT(vault() && vault()->isMounted(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(
            live->engine.disks.driveUnlock().remembered().contains(vault()->id), 10000);
        unplugVault(); // pulled out while open: the daemon closes what is left

        QVERIFY(plugVault());
        QTRY_VERIFY_WITH_TIMEOUT(vault() && vault()->isMounted(), 30000);
        QVERIFY(prompt->open().isEmpty());

        live->notifier.posted.clear();
        live->engine.actions.eject(*vault());
        QTRY_VERIFY_WITH_TIMEOUT(!live->notifier.posted.isEmpty() || !live->alerts.shown.isEmpty(),
                                 30000);
        QCOMPARE(live->notifier.posted.value(0).first, QStringLiteral("Safe to unplug"));
        QVERIFY(live->alerts.shown.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists("/sys/block/" + disk), 20000);
        QVERIFY(!cleartextPresent());
        unplugVault();
    }

    // Eject All, the stick open and mounted from the keyring: the question, then the stick
    // locked before its drive is powered down (the kernel drops the cleartext device before
    // the disk), no block device of it left, and the announcement that it is safe to unplug.
    void ejectAllLocksBeforePowerDown()
    {
        QVERIFY(plugVault());
        QTRY_VERIFY_WITH_TIMEOUT(vault() && vault()->isMounted(), 30000);
        QVERIFY(prompt->open().isEmpty());
        QVERIFY(cleartextPresent());

        // The kernel's block events from here on; listening once it reports a change asked for.
        QProcess monitor;
        monitor.start("stdbuf",
                      {"-oL", "udevadm", "monitor", "--kernel", "--subsystem-match=block"});
        QVERIFY(monitor.waitForStarted(10000));
        QByteArray events;
        const auto listening = [&] {
            VmBed::run("udevadm", {"trigger", "--action=change", "/sys/block/" + disk});
            return QTest::qWaitFor(
                [&] { return (events += monitor.readAllStandardOutput()).contains(" change "); },
                2000);
        };
        QVERIFY(listening() || listening() || listening());
        VmBed::run("udevadm", {"settle", "--timeout=30"});

        live->notifier.posted.clear();
        live->alerts.shown.clear();
        live->alerts.answers = {0}; // "Eject All"
        live->engine.actions.confirmEjectAll();
        QTRY_VERIFY_WITH_TIMEOUT(!live->notifier.posted.isEmpty() || live->alerts.shown.size() > 1,
                                 30000);
        QCOMPARE(live->alerts.shown.size(), 1);
        QCOMPARE(live->alerts.shown.first().title, QStringLiteral("Eject all external drives?"));
        QCOMPARE(live->notifier.posted.size(), 1);
        QCOMPARE(live->notifier.posted.first().first, QStringLiteral("Safe to unplug"));
        QVERIFY(live->notifier.posted.first().second.contains("Vault"));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists("/sys/block/" + disk), 20000);
        QVERIFY(!cleartextPresent());

        // The order of the kernel's removals: the cleartext device (dm-N) before the disk.
        const QByteArray diskPath = "/block/" + disk.toUtf8();
        const auto removal = [&](const QByteArray& path) {
            const QList<QByteArray> lines = events.split('\n');
            for (qsizetype i = 0; i < lines.size(); ++i)
                if (lines[i].contains(" remove ") && lines[i].contains(path))
                    return i;
            return qsizetype(-1);
        };
        QTRY_VERIFY_WITH_TIMEOUT(
            (events += monitor.readAllStandardOutput(), removal(diskPath + " (block)") >= 0), 5000);
        monitor.kill();
        monitor.waitForFinished(5000);
        const qsizetype cleartextGone = removal("/block/dm-");
        QVERIFY2(cleartextGone >= 0 && cleartextGone < removal(diskPath), events.constData());
        unplugVault();
    }
};

QTEST_MAIN(TestVmEncrypted)
#include "tst_vm_encrypted.moc"

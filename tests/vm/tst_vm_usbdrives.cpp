#include "MockCalls.h"
#include "PrivateBus.h"
#include "VmBed.h"
#include "VmLive.h"
#include "app/AppId.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

Q_DECLARE_METATYPE(MountPolicy)

// USB disks on a real kernel: plugged in and pulled out through QEMU, seen by the guest's udev
// and udisksd, handled by the engine as the application builds it. A stick has a removable
// medium; a USB hard disk (removable=off) a fixed one.
class TestVmUsbDrives : public QObject
{
    Q_OBJECT

    VmBed bed;
    VmLive* live = nullptr;
    QElapsedTimer clock;
    QList<QList<Drive>> blocked;
    QList<QList<Drive>> asked;

    static bool present(const QString& disk)
    {
        return QFileInfo::exists(QStringLiteral("/sys/block/") + disk);
    }

    // The session the real program runs in: a private bus starting nothing on demand, with
    // dbusmock's notification server to read the announcements, and a home of its own.
    struct Session {
        QTemporaryDir home;
        PrivateBus bus;
        GroupProcess notifications;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

        bool start()
        {
            for (const char* folder : {"home", "config", "state", "data", "cache", "runtime"})
                QDir().mkpath(home.filePath(QString::fromLatin1(folder)));
            QFile::setPermissions(home.filePath("runtime"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            environment.insert("HOME", home.filePath("home"));
            environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
            environment.insert("XDG_STATE_HOME", home.filePath("state"));
            environment.insert("XDG_DATA_HOME", home.filePath("data"));
            environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
            environment.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
            environment.insert("QT_QPA_PLATFORM", "offscreen");
            environment.insert("GVFS_REMOTE_VOLUME_MONITOR_IGNORE", "1");
            environment.insert("QT_LOGGING_RULES", "berthline.*.debug=true");
            if (!bus.start(environment, home.filePath("bus.log"), PrivateBus::Activation::none))
                return false;
            environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
            notifications.process().setStandardOutputFile(QProcess::nullDevice());
            notifications.process().setStandardErrorFile(home.filePath("notifications.log"));
            if (!notifications.start("/usr/bin/python3",
                                     {"-m", "dbusmock", "--template", "notification_daemon"},
                                     environment))
                return false;
            return QTest::qWaitFor([this] { return ownerOf(notificationService) != 0; }, 15000);
        }

        qint64 ownerOf(const QString& name) const
        {
            const QDBusReply<uint> pid = bus.connection().interface()->servicePid(name);
            return pid.isValid() ? pid.value() : 0;
        }

        bool writeConfig(const QJsonObject& config) const
        {
            QDir().mkpath(home.filePath("config/Berthline"));
            QFile file(home.filePath("config/Berthline/config.json"));
            return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                   file.write(QJsonDocument(config).toJson()) > 0;
        }

        // The summaries of the program's notifications, in order.
        QStringList announced() const
        {
            QStringList titles;
            const QList<QVariantList> calls =
                MockCalls::of(bus.connection(), notificationService,
                              "/org/freedesktop/Notifications", "Notify")
                    .value_or(QList<QVariantList>());
            for (const QVariantList& arguments : calls)
                if (arguments.size() > 3 && arguments.at(0).toString() == "Berthline")
                    titles.append(arguments.at(3).toString());
            return titles;
        }

        static inline const QString notificationService =
            QStringLiteral("org.freedesktop.Notifications");
    };

    static void printFile(const QString& path)
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            qInfo().noquote() << path + ":\n" + QString::fromUtf8(file.readAll());
    }

    bool startLive()
    {
        live = new VmLive;
        connect(&live->engine.disks, &DiskManager::notifyBlocked, this,
                [this](const QList<Drive>& d) { blocked.append(d); });
        connect(&live->engine.disks, &DiskManager::askToMount, this,
                [this](const QList<Drive>& d) { asked.append(d); });
        return live->startPastInitialScan();
    }

    static bool mountedByKernel(const QString& device)
    {
        QFile mounts("/proc/self/mounts");
        return mounts.open(QIODevice::ReadOnly) &&
               mounts.readAll().contains(("/dev/" + device + " ").toUtf8());
    }

    // Plugs image NAME in and waits for the engine to list every volume of LABELS.
    QString plugAndSee(const QString& name, bool removable, const QStringList& labels)
    {
        const QString disk = bed.plug(name, removable);
        if (disk.isEmpty())
            return {};
        const bool seen = QTest::qWaitFor(
            [&] {
                for (const QString& label : labels)
                    if (!live->named(label))
                        return false;
                return true;
            },
            20000);
        return seen ? disk : QString();
    }

    // Takes the image out on the host's side too, whatever the guest did with it, so that it
    // can be plugged in again; waits until the engine has forgotten its volumes.
    bool pullOut(const QString& name, const QStringList& labels)
    {
        if (!bed.unplug(name))
            return false;
        return QTest::qWaitFor(
            [&] {
                for (const QString& label : labels)
                    if (live->named(label))
                        return false;
                return true;
            },
            20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString reason = VmBed::skipReason(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        QVERIFY(startLive());
        QVERIFY(bed.makeImage("stick", {{"ext4", "Stick", 32}}));
        QVERIFY(bed.makeImage("hdd", {{"ext4", "Archive", 48}}));
        QVERIFY(bed.makeImage("twin", {{"ext4", "TwinA", 24}, {"ext4", "TwinB", 24}}));
    }

    void init()
    {
        clock.start();
        blocked.clear();
        asked.clear();
        live->notifier.posted.clear();
        live->alerts.shown.clear();
    }
    void cleanup()
    {
        if (QTest::currentTestFailed()) {
            for (const auto& [title, body] : live->notifier.posted)
                qInfo() << "notification:" << title << body;
            for (const FakeAlerts::Shown& shown : live->alerts.shown)
                qInfo() << "alert:" << shown.title << shown.info;
        }
        bed.unplugAll();
        QTRY_VERIFY_WITH_TIMEOUT(live->engine.disks.drives().isEmpty(), 20000);
        qInfo("case took %lld ms", clock.elapsed());
    }

    void cleanupTestCase() { delete live; }

    // The bed's SATA disk (attached at boot) is an internal disk: the kernel has it, the engine
    // does not list it.
    void sataDiskIsInternal()
    {
        const QString byId = "/dev/disk/by-id/ata-Berthline_SATA_BERTHLINE-SATA0";
        QVERIFY2(QFileInfo::exists(byId), "the bed's SATA disk is missing");
        const QString disk = QFileInfo(QFileInfo(byId).symLinkTarget()).fileName();
        QVERIFY(present(disk));
        QVERIFY(live->onDisk(disk).isEmpty());
        // Even with a file system on it.
        QVERIFY(!VmBed::run("mkfs.ext4", {"-q", "-L", "Internal", "/dev/" + disk}).isNull());
        VmBed::run("udevadm", {"settle"});
        QTest::qWait(1000);
        QVERIFY(!live->named("Internal"));
    }

    void plugInPolicy_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("removable");
        QTest::addColumn<QString>("label");
        QTest::addColumn<MountPolicy>("policy");
        QTest::addColumn<bool>("mounted");
        QTest::addColumn<int>("blockedNotices");
        QTest::addColumn<int>("questions");
        for (const auto& [image, removable, label] :
             {std::tuple{"stick", true, "Stick"}, std::tuple{"hdd", false, "Archive"}}) {
            const QByteArray kind = removable ? "stick" : "hard disk";
            QTest::newRow(kind + ", mount normally")
                << image << removable << label << MountPolicy::mountNormally << true << 0 << 0;
            QTest::newRow(kind + ", don't mount")
                << image << removable << label << MountPolicy::dontAutoMount << false << 1 << 0;
            QTest::newRow(kind + ", ask")
                << image << removable << label << MountPolicy::ask << false << 0 << 1;
        }
    }

    void plugInPolicy()
    {
        QFETCH(QString, image);
        QFETCH(bool, removable);
        QFETCH(QString, label);
        QFETCH(MountPolicy, policy);
        QFETCH(bool, mounted);
        QFETCH(int, blockedNotices);
        QFETCH(int, questions);

        live->setDefaultPolicy(policy);
        const QString disk = plugAndSee(image, removable, {label});
        QVERIFY(!disk.isEmpty());
        const std::optional<Drive> drive = live->named(label);
        QCOMPARE(drive->physicalDisk, disk);
        QCOMPARE(drive->bsdName, disk + "1");
        // Not an internal disk: UDisks2 sees a USB drive either way.
        const auto description =
            live->service.description(*live->service.diskForBsdName(drive->bsdName));
        QCOMPARE(description->deviceInternal, std::optional<bool>(false));
        if (mounted)
            QTRY_VERIFY_WITH_TIMEOUT(live->mounted(label), 20000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(blocked.size() + asked.size(), blockedNotices + questions,
                                      20000);
        QCOMPARE(blocked.size(), blockedNotices);
        QCOMPARE(asked.size(), questions);
        QCOMPARE(live->mounted(label), mounted);
        QVERIFY(pullOut(image, {label}));
    }

    // Pulled out while mounted: the kernel drops the disk, the engine its drive and the Volumes
    // folder its link, and the engine carries on with the next drive.
    void surpriseRemovalWhileMounted()
    {
        live->setDefaultPolicy(MountPolicy::mountNormally);
        const QString disk = plugAndSee("stick", true, {"Stick"});
        QVERIFY(!disk.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(live->mounted("Stick"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(live->linkTarget("Stick"),
                                  live->named("Stick")->mountURL->toLocalFile(), 10000);

        QVERIFY(bed.unplug("stick"));
        QTRY_VERIFY_WITH_TIMEOUT(!live->named("Stick"), 20000);
        QVERIFY(!present(disk));
        QTRY_VERIFY_WITH_TIMEOUT(live->linkTarget("Stick").isEmpty(), 10000);
        QVERIFY(live->alerts.shown.isEmpty());

        QVERIFY(!plugAndSee("hdd", false, {"Archive"}).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(live->mounted("Archive"), 20000);
        QVERIFY(pullOut("hdd", {"Archive"}));
    }

    // "Eject (power down)" of one drive: everything on its disk unmounted, then the drive
    // powered down, so that no block device of it is left (a stick's medium calls itself
    // removable, and ejecting only that would leave it powered and on the bus).
    void ejectPowersDown_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("removable");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("stick") << "stick" << true << QStringList{"Stick"};
        QTest::newRow("hard disk") << "hdd" << false << QStringList{"Archive"};
        QTest::newRow("two partitions, after the question")
            << "twin" << true << QStringList{"TwinA", "TwinB"};
    }

    void ejectPowersDown()
    {
        QFETCH(QString, image);
        QFETCH(bool, removable);
        QFETCH(QStringList, labels);

        live->setDefaultPolicy(MountPolicy::mountNormally);
        const QString disk = plugAndSee(image, removable, labels);
        QVERIFY(!disk.isEmpty());
        for (const QString& label : labels)
            QTRY_VERIFY_WITH_TIMEOUT(live->mounted(label), 20000);

        live->alerts.answers = {0}; // "Eject", should it ask
        live->engine.actions.eject(*live->named(labels.first()));
        const qsizetype questions = labels.size() > 1 ? 1 : 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            !live->notifier.posted.isEmpty() || live->alerts.shown.size() > questions, 30000);
        if (labels.size() > 1) {
            // The other volume is named in the question; both go.
            QCOMPARE(live->alerts.shown.size(), 1);
            QCOMPARE(live->alerts.shown.first().title, QStringLiteral("Eject TwinA?"));
            QVERIFY(live->alerts.shown.first().info.contains("TwinB"));
        } else {
            QVERIFY(live->alerts.shown.isEmpty());
        }
        QCOMPARE(live->notifier.posted.size(), 1);
        QCOMPARE(live->notifier.posted.first().first, QStringLiteral("Safe to unplug"));
        QStringList named = live->notifier.posted.first().second.split(", ");
        named.sort();
        QCOMPARE(named, labels);
        QTRY_VERIFY_WITH_TIMEOUT(!present(disk), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(live->onDisk(disk).isEmpty(), 10000);
        QVERIFY(pullOut(image, labels));
    }

    // Refused, the question leaves the disk as it was.
    void ejectQuestionRefused()
    {
        live->setDefaultPolicy(MountPolicy::mountNormally);
        const QString disk = plugAndSee("twin", true, {"TwinA", "TwinB"});
        QVERIFY(!disk.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(live->mounted("TwinA") && live->mounted("TwinB"), 20000);
        live->alerts.answers = {1}; // "Cancel"
        live->engine.actions.eject(*live->named("TwinB"));
        QTRY_COMPARE_WITH_TIMEOUT(live->alerts.shown.size(), 1, 5000);
        QTest::qWait(1000);
        QVERIFY(live->mounted("TwinA") && live->mounted("TwinB"));
        QVERIFY(present(disk));
        QVERIFY(pullOut("twin", {"TwinA", "TwinB"}));
    }

    // Eject All after its question, and a project's drives ejected together: every disk
    // powered down, one notification for all.
    void ejectMany_data()
    {
        QTest::addColumn<bool>("project");
        QTest::newRow("Eject All") << false;
        QTest::newRow("a project's drives") << true;
    }

    void ejectMany()
    {
        QFETCH(bool, project);
        live->setDefaultPolicy(MountPolicy::mountNormally);
        const QString stick = plugAndSee("stick", true, {"Stick"});
        const QString hdd = plugAndSee("hdd", false, {"Archive"});
        QVERIFY(!stick.isEmpty() && !hdd.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(live->mounted("Stick") && live->mounted("Archive"), 20000);

        if (project) {
            Project film;
            film.name = "Film";
            film.driveIDs = {live->named("Stick")->id, live->named("Archive")->id};
            AppConfig config = live->engine.store.config();
            config.projects = {film};
            live->engine.store.setConfig(config);
            live->engine.actions.ejectBatch(live->engine.projects.connectedDrives(film));
        } else {
            live->alerts.answers = {0}; // "Eject All"
            live->engine.actions.confirmEjectAll();
        }
        const qsizetype questions = project ? 0 : 1;
        QTRY_VERIFY_WITH_TIMEOUT(
            !live->notifier.posted.isEmpty() || live->alerts.shown.size() > questions, 30000);
        QCOMPARE(live->alerts.shown.size(), questions);
        QCOMPARE(live->notifier.posted.size(), 1);
        QCOMPARE(live->notifier.posted.first().first, QStringLiteral("Safe to unplug"));
        QVERIFY(live->notifier.posted.first().second.contains("Stick"));
        QVERIFY(live->notifier.posted.first().second.contains("Archive"));
        QTRY_VERIFY_WITH_TIMEOUT(!present(stick) && !present(hdd), 20000);
        QVERIFY(pullOut("stick", {"Stick"}));
        QVERIFY(pullOut("hdd", {"Archive"}));
    }

    // The installed program as a user runs it, offscreen on a session bus of its own: a stick
    // plugged in is mounted by its "mount normally" policy, and `berthline --wait
    // berthline://eject/Stick` answers 0 once the stick is powered down, with no block device
    // of it left, and says so.
    void realProgramEjectsStick()
    {
        // The test's own engine would enforce its own policy on the stick: it is not running.
        delete live;
        live = nullptr;
        auto restart = qScopeGuard([this] { QVERIFY(startLive()); });
        Session session;
        QVERIFY(session.start());
        QVERIFY(session.writeConfig({{"defaultPolicy", "mountNormally"}}));
        GroupProcess app;
        app.process().setStandardOutputFile(QProcess::nullDevice());
        app.process().setStandardErrorFile(session.home.filePath("app.log"));
        auto printLog = qScopeGuard([&] {
            if (QTest::currentTestFailed())
                printFile(session.home.filePath("app.log"));
        });
        QVERIFY(app.start(BERTHLINE_BINARY, {}, session.environment));
        QTRY_COMPARE_WITH_TIMEOUT(session.ownerOf(AppId::name()), app.pid(), 30000);

        const QString disk = bed.plug("stick");
        QVERIFY(!disk.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(mountedByKernel(disk + "1"), 30000);

        GroupProcess client;
        client.process().setStandardOutputFile(QProcess::nullDevice());
        client.process().setStandardErrorFile(session.home.filePath("client.log"));
        QVERIFY(client.start(BERTHLINE_BINARY, {"--wait", "berthline://eject/Stick"},
                             session.environment));
        QVERIFY2(client.finish(60000), "berthline --wait did not end within 60 s");
        if (client.process().exitCode() != 0)
            printFile(session.home.filePath("client.log"));
        QCOMPARE(client.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.process().exitCode(), 0);
        // Done when it answered: the drive is powered down, not just its medium ejected.
        QVERIFY(!present(disk));
        QVERIFY(!mountedByKernel(disk + "1"));
        QTRY_VERIFY_WITH_TIMEOUT(session.announced().contains("Safe to unplug"), 10000);
        QVERIFY2(app.isRunning(), "the program ended");
        app.stop();
        QVERIFY(bed.unplug("stick"));
    }
};

QTEST_GUILESS_MAIN(TestVmUsbDrives)
#include "tst_vm_usbdrives.moc"

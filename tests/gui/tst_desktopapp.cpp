#include "DesktopFixture.h"
#include "XWindowTree.h"
#include "disks/DiskManager.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <csignal>
#include <memory>

namespace
{

const QString unknownCommandUsage =
    QStringLiteral("Use berthline://mount/NAME, unmount/NAME, toggle/NAME, eject/DRIVE, "
                   "mount-all, unmount-all, or eject-all.");
const QString notFoundInfo = QStringLiteral(
    "Names must match a project or a connected drive exactly (case doesn't matter).");

QString notFound(const QString& name)
{
    return QStringLiteral("No project or drive named \"%1\"\n").arg(name) + notFoundInfo + u'\n';
}

} // namespace

// The installed program as a user meets it: the real `berthline` on an X server with a tray
// host, a session bus with a notification server, and a real UDisks2 with loop drives. Driven
// the ways a user or a script would: by starting it again, by URL commands with --wait, by a
// global shortcut and by plugging in a drive.
class TestDesktopApp : public DesktopFixture
{
    Q_OBJECT

    struct Outcome {
        int exitCode = -1;
        QString standardError;
    };

    QString media; // the partition of the drive present from the start, "Media"

    // The configuration the program finds at its start: the policy for volumes and ⇧⌘U for
    // "unmount all" (key code 32 = U; command 0x100 + shift 0x200).
    void writeConfig(const QString& defaultPolicy)
    {
        const QJsonObject config{
            {"defaultPolicy", defaultPolicy},
            {"unmountAllHotKey",
             QJsonObject{{"keyCode", 32}, {"modifiers", 0x300}, {"display", "⇧⌘U"}}}};
        QVERIFY(desktop->writeConfig(config));
    }

    // Starts the program as the autostart entry would (no window) with this default policy,
    // and waits until it owns the application id.
    void startWithPolicy(const QString& defaultPolicy)
    {
        writeConfig(defaultPolicy);
        if (QTest::currentTestFailed())
            return;
        startApp();
    }

    // Runs `berthline` with these arguments in the session, as a script would, to its end.
    Outcome berthline(const QStringList& arguments)
    {
        // A client finding no instance would start one in the background, outside the test's
        // view: only ever run against the running program.
        if (!app || !app->isRunning() || desktop->appOwner() != app->pid()) {
            qWarning() << "the program is not running";
            return {};
        }
        return client(arguments);
    }

    Outcome client(const QStringList& arguments)
    {
        Outcome outcome;
        GroupProcess client;
        client.process().setStandardOutputFile(QProcess::nullDevice());
        if (!client.start(BERTHLINE_BINARY, arguments, desktop->environment()))
            return outcome;
        if (!client.finish(30000)) {
            qWarning() << "berthline" << arguments << "did not end within 30 s";
            return outcome;
        }
        outcome.standardError = QString::fromUtf8(client.process().readAllStandardError());
        if (client.process().exitStatus() == QProcess::NormalExit)
            outcome.exitCode = client.process().exitCode();
        return outcome;
    }

    // Mounts or unmounts the test drive from outside, through UDisks2.
    void setMediaMounted(bool mounted)
    {
        if (!TestBed::mountPointOf(media).isEmpty() == mounted)
            return;
        QVERIFY(!bed->run(mounted ? "mount" : "unmount", {media}).isNull());
        QCOMPARE(!TestBed::mountPointOf(media).isEmpty(), mounted);
    }

    // The program's tray icon: its XEmbed window, reparented into a window of the tray host,
    // on screen with a size.
    bool trayIconEmbedded() { return trayIconEmbedded(app->pid()); }
    bool trayIconEmbedded(qint64 program)
    {
        XWindowTree x(desktop->display());
        for (const xcb_window_t window : x.windowsOfProcess(program)) {
            if (!x.hasProperty(window, "_XEMBED_INFO") || !x.isViewable(window) ||
                x.sizeOf(window).isEmpty())
                continue;
            if (x.processOf(x.topLevelOf(window)) == desktop->trayHost())
                return true;
        }
        return false;
    }

    // A top-level window of the program titled "Berthline" on screen: the control window.
    bool controlWindowShown() { return controlWindowShown(app->pid()); }
    bool controlWindowShown(qint64 program)
    {
        return !XWindowTree(desktop->display()).shownWindows(program, "Berthline").isEmpty();
    }

    void press(const QString& keys)
    {
        GroupProcess xdotool;
        QVERIFY(xdotool.start("xdotool", {"key", keys}, desktop->environment()));
        QVERIFY(xdotool.finish(10000));
        QCOMPARE(xdotool.process().exitCode(), 0);
    }

    void setUp() override
    {
        const QString loop = bed->addDisk({"ext4:Media:16"});
        QVERIFY(!loop.isEmpty());
        media = loop + "p1";
        // Volumes are held back, so that the test drive stays unmounted at the start.
        startWithPolicy("dontAutoMount");
    }

public:
    TestDesktopApp() : DesktopFixture(QStringLiteral("gui"), Drives) {}

private Q_SLOTS:

    // The program owns the application id on the session bus and its icon sits in the tray;
    // started without a window, it shows none, and the drive present stays unmounted by policy.
    void startsInTheTray()
    {
        QCOMPARE(desktop->appOwner(), app->pid());
        QTRY_VERIFY_WITH_TIMEOUT(trayIconEmbedded(), 15000);
        QVERIFY(!controlWindowShown());
        QVERIFY(TestBed::mountPointOf(media).isEmpty());
    }

    // --wait returns once the command's work is done: the outcome is there when it exits.
    void waitRunsDriveCommands_data()
    {
        QTest::addColumn<bool>("mountedBefore");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("mountedAfter");
        QTest::newRow("mount") << false << "berthline://mount/Media" << true;
        QTest::newRow("unmount, name in another case")
            << true << "berthline://unmount/media" << false;
        QTest::newRow("toggle an unmounted drive") << false << "berthline://toggle/MEDIA" << true;
        QTest::newRow("toggle a mounted drive") << true << "berthline://toggle/Media" << false;
        QTest::newRow("mount-all") << false << "berthline://mount-all" << true;
        QTest::newRow("unmount-all") << true << "berthline://unmount-all" << false;
    }

    void waitRunsDriveCommands()
    {
        QFETCH(bool, mountedBefore);
        QFETCH(QString, url);
        QFETCH(bool, mountedAfter);
        setMediaMounted(mountedBefore);
        const Outcome outcome = berthline({"--wait", url});
        QCOMPARE(outcome.standardError, QString());
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(TestBed::mountPointOf(media), mountedAfter ? "/media/root/Media" : "");
    }

    // A URL that is not understood answers 2 with the alert's texts on standard error, and
    // touches nothing; the URLs before it in the same call have run.
    void waitRefusesWhatItCannotRead_data()
    {
        QTest::addColumn<bool>("mountedBefore");
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("standardError");
        QTest::addColumn<bool>("mountedAfter");
        QTest::newRow("unknown command")
            << false << QStringList{"berthline://frobnicate/x"}
            << "Unknown Berthline command\nberthline://frobnicate/x\n\n" + unknownCommandUsage +
                   "\n"
            << false;
        QTest::newRow("name of nothing") << false << QStringList{"berthline://mount/Nobody%20Here"}
                                         << notFound("Nobody Here") << false;
        QTest::newRow("mount a mounted drive")
            << true << QStringList{"berthline://mount/media"} << notFound("media") << true;
        QTest::newRow("unmount an unmounted drive")
            << false << QStringList{"berthline://unmount/Media"} << notFound("Media") << false;
        QTest::newRow("bad escape")
            << false << QStringList{"berthline://mount/100%25"} << notFound("") << false;
        QTest::newRow("good command, then an unknown one")
            << false << QStringList{"berthline://mount/Media", "berthline://MOUNT-SOME"}
            << "Unknown Berthline command\nberthline://MOUNT-SOME\n\n" + unknownCommandUsage + "\n"
            << true;
    }

    void waitRefusesWhatItCannotRead()
    {
        QFETCH(bool, mountedBefore);
        QFETCH(QStringList, urls);
        QFETCH(QString, standardError);
        QFETCH(bool, mountedAfter);
        setMediaMounted(mountedBefore);
        const Outcome outcome = berthline(QStringList{"--wait"} + urls);
        QCOMPARE(outcome.standardError, standardError);
        QCOMPARE(outcome.exitCode, 2);
        QCOMPARE(!TestBed::mountPointOf(media).isEmpty(), mountedAfter);
    }

    // A second plain start hands over to the running program, which shows its control window.
    void secondStartShowsControlWindow()
    {
        QVERIFY(!controlWindowShown());
        const Outcome outcome = berthline({});
        QCOMPARE(outcome.exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(controlWindowShown(), 10000);
        QCOMPARE(desktop->appOwner(), app->pid());
        QVERIFY(trayIconEmbedded());

        // The screen as a user would see it: tray icon and control window.
        GroupProcess import;
        const QString screenshot = work->filePath("screen.png");
        QVERIFY(import.start("import", {"-window", "root", screenshot}, desktop->environment()));
        QVERIFY(import.finish(20000));
        QCOMPARE(import.process().exitCode(), 0);
        QVERIFY(QFileInfo(screenshot).size() > 0);
    }

    // ⇧⌘U, pressed anywhere on the display (Shift+Super+U), unmounts every mounted volume.
    void globalShortcutUnmountsAll()
    {
        setMediaMounted(true);
        press("shift+super+u");
        QTRY_VERIFY_WITH_TIMEOUT(TestBed::mountPointOf(media).isEmpty(), 15000);
    }

    // With no instance running, --wait starts one in the background, as a URL launch would (in
    // the tray, no window), and runs the command there.
    void waitStartsAnInstanceWhenNoneRuns()
    {
        stopApp();
        setMediaMounted(false);
        const Outcome outcome = client({"--wait", "berthline://mount/Media"});
        const qint64 started = desktop->appOwner();
        // Started apart from the client: stopped here, by the process id that owns the name.
        const auto stop = qScopeGuard([&] {
            if (started > 0 && ::kill(pid_t(started), SIGTERM) == 0)
                QTRY_COMPARE_WITH_TIMEOUT(desktop->appOwner(), 0, 5000);
        });
        QCOMPARE(outcome.standardError, QString());
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(TestBed::mountPointOf(media), "/media/root/Media");
        QVERIFY(started > 0);
        QTRY_VERIFY_WITH_TIMEOUT(trayIconEmbedded(started), 15000);
        QVERIFY(!controlWindowShown(started));
    }

    // A drive plugged in while the program runs is mounted, or held back with a notification,
    // as the default policy says.
    void plugInFollowsPolicy_data()
    {
        QTest::addColumn<QString>("policy");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("mounted");
        QTest::newRow("mount normally") << "mountNormally"
                                        << "Fresh" << true;
        QTest::newRow("don't mount") << "dontAutoMount"
                                     << "Held" << false;
    }

    void plugInFollowsPolicy()
    {
        QFETCH(QString, policy);
        QFETCH(QString, label);
        QFETCH(bool, mounted);
        stopApp();
        startWithPolicy(policy);
        // What appears during the first moments counts as present at the start, not plugged in.
        QTest::qWait(int(DiskManager::initialScanWindow.count()) + 1000);

        const QString loop = bed->addDisk({"ext4:" + label + ":16"});
        QVERIFY(!loop.isEmpty());
        const QString device = loop + "p1";
        const QString heldBack = label + " connected, not mounted";
        if (mounted) {
            QTRY_COMPARE_WITH_TIMEOUT(TestBed::mountPointOf(device), "/media/root/" + label, 15000);
            QVERIFY(!desktop->notificationTitles().contains(heldBack));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(desktop->notificationTitles().contains(heldBack), 15000);
            QCOMPARE(desktop->notificationTitles().count(heldBack), 1);
            QCOMPARE(TestBed::mountPointOf(device), QString());
        }
    }

    // The Volumes folder of the session's home: a link to the drive while it is mounted, named
    // after it, which `berthline --list --stable` prints; gone with the mount.
    void volumesFolderFollowsTheMount()
    {
        const QString home = desktop->environment().value("HOME");
        const QString link = home + "/Volumes/Media";
        setMediaMounted(true);
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(link).symLinkTarget(), TestBed::mountPointOf(media),
                                  15000);
        QProcess ls;
        ls.start("ls", {"-l", home + "/Volumes"});
        QVERIFY(ls.waitForFinished(10000));
        qInfo().noquote() << "ls -l ~/Volumes\n" << ls.readAllStandardOutput();

        GroupProcess list;
        QVERIFY(list.start(BERTHLINE_BINARY, {"--list", "--stable"}, desktop->environment()));
        QVERIFY(list.finish(30000));
        const QString out = QString::fromUtf8(list.process().readAllStandardOutput());
        QStringList fields;
        for (const QString& line : out.split(u'\n'))
            if (line.section(u'\t', 1, 1) == media)
                fields = line.split(u'\t');
        QCOMPARE(fields.size(), 6);
        QCOMPARE(fields[4], link);

        setMediaMounted(false);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo(link).isSymLink(), 15000);
        QVERIFY(QFileInfo(home + "/Volumes").isDir());
    }
};

QTEST_GUILESS_MAIN(TestDesktopApp)
#include "tst_desktopapp.moc"

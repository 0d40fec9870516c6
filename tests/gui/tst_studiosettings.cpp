#include "DesktopFixture.h"
#include "XWindowTree.h"
#include "disks/DiskManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace
{
const QString lockedTip = QStringLiteral("Set by your administrator");
} // namespace

// The real program on a private desktop with the studio's settings in a system configuration
// folder of the session's own ($XDG_CONFIG_DIRS, never the machine's /etc): the plug-in default
// locked at "Don't auto-mount" and a studio share. The user's file says "Mount normally", which
// the lock overrides without deleting it.
class TestStudioSettings : public DesktopFixture
{
    Q_OBJECT

    QString studioFile() const { return work->filePath("etc/Berthline/config.json"); }

    QJsonObject userFile() const
    {
        QFile file(desktop->configFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    xcb_window_t window(const QString& title)
    {
        return XWindowTree(desktop->display()).shownWindows(app->pid(), title).value(0);
    }

    bool click(const QRect& rect)
    {
        return !rect.isEmpty() &&
               desktop
                   ->run("xdotool", {"mousemove", QString::number(rect.center().x()),
                                     QString::number(rect.center().y()), "click", "1"})
                   .has_value();
    }

    // `wholeScreen`: the root window, where a tool tip (a window of its own) shows too.
    void screenshot(xcb_window_t shown, const QString& name, bool wholeScreen = false)
    {
        QVERIFY(settledPicture(wholeScreen ? QStringLiteral("root") : QString::number(shown),
                               "studio-shots", name));
    }

    void setUp() override
    {
        QVERIFY(QDir().mkpath(QFileInfo(studioFile()).path()));
        QFile studio(studioFile());
        QVERIFY(studio.open(QIODevice::WriteOnly));
        studio.write(
            QJsonDocument(QJsonObject{{"defaultPolicy", "dontAutoMount"},
                                      {"locked", QJsonArray{"defaultPolicy"}},
                                      {"shares", QJsonArray{QJsonObject{
                                                     {"id", "5A000000-0000-4000-8000-000000000001"},
                                                     {"name", "Studio NAS"},
                                                     {"url", "smb://127.0.0.1/media"}}}}})
                .toJson());
        studio.close();
        QVERIFY(desktop->writeConfig({{"defaultPolicy", "mountNormally"}}));
        appEnvironment.insert("XDG_CONFIG_DIRS", work->filePath("etc"));
        startApp();
    }

public:
    TestStudioSettings() : DesktopFixture(QStringLiteral("studio"), Drives | Accessibility) {}

private Q_SLOTS:
    // A drive plugged in is held back as the locked policy says, not mounted as the user's file
    // would have it; the sighting written to the user's file copies neither the studio's share
    // nor its policy, and keeps the user's own value.
    void plugInFollowsTheLockedPolicy()
    {
        QTest::qWait(int(DiskManager::initialScanWindow.count()) + 1000);
        const QString loop = bed->addDisk({"ext4:Held:16"});
        QVERIFY(!loop.isEmpty());
        const QString heldBack = QStringLiteral("Held connected, not mounted");
        QTRY_VERIFY_WITH_TIMEOUT(desktop->notificationTitles().contains(heldBack), 15000);
        QCOMPARE(TestBed::mountPointOf(loop + "p1"), QString());

        QTRY_VERIFY_WITH_TIMEOUT(!userFile()["knownDrives"].toArray().isEmpty(), 10000);
        const QJsonObject saved = userFile();
        QCOMPARE(saved["defaultPolicy"].toString(), QStringLiteral("mountNormally"));
        QCOMPARE(saved["shares"].toArray(), QJsonArray());
        QVERIFY(!saved.contains("locked"));
    }

    // The settings window: the General tab's plug-in default disabled with the administrator's
    // tool tip, the Network tab listing the studio's share.
    void settingsShowTheLockAndTheStudioShare()
    {
        // A second start shows the control window; its Ctrl+, opens the settings.
        GroupProcess second;
        second.process().setStandardOutputFile(QProcess::nullDevice());
        QVERIFY(second.start(BERTHLINE_BINARY, {}, desktop->environment()));
        QVERIFY(second.finish(30000));
        QTRY_VERIFY_WITH_TIMEOUT(window("Berthline") != XCB_NONE, 20000);
        QVERIFY(desktop->run("xdotool",
                             {"windowfocus", "--sync", QString::number(window("Berthline"))}));
        QVERIFY(desktop->run("xdotool", {"key", "ctrl+comma"}));
        QTRY_VERIFY_WITH_TIMEOUT(window("Berthline Settings") != XCB_NONE, 20000);
        const xcb_window_t settings = window("Berthline Settings");

        QVERIFY(click(accessible("General", "page tab")));
        for (const QString name : {"Mount normally", "Don't auto-mount", "Ask"}) {
            const auto state = accessibleState(name, "radio button");
            QVERIFY2(state, qPrintable(name));
            QVERIFY2(!state->enabled, qPrintable(name));
            QCOMPARE(state->description, lockedTip);
        }
        const auto layout = accessibleState("Grouped by project", "radio button");
        QVERIFY(layout && layout->enabled);
        // The tool tip, as the pointer resting on the control shows it.
        const QRect ask = accessible("Ask", "radio button");
        QVERIFY(desktop->run("xdotool", {"mousemove", QString::number(ask.center().x()),
                                         QString::number(ask.center().y())}));
        QTest::qWait(1500);
        screenshot(settings, "general-locked", true);

        QVERIFY(click(accessible("Network", "page tab")));
        QVERIFY(click(accessible("Studio NAS (Studio)", "list item")));
        screenshot(settings, "network-studio-share");
    }
};

QTEST_GUILESS_MAIN(TestStudioSettings)
#include "tst_studiosettings.moc"

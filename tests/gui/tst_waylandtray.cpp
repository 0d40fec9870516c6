#include "DesktopFixture.h"
#include "TrayItem.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUuid>

// The tray on a Wayland desktop (sway with waybar): the program cannot pop up its own menu there,
// so the host draws the exported one and a left click shows the control window. Driven over D-Bus
// exactly as hosts drive it (the pointer cannot reach the clients of a headless sway).
class TestWaylandTray : public DesktopFixture
{
    Q_OBJECT

    QString device; // the drive's volume, as the kernel names it
    std::unique_ptr<TrayItem> item;

    void setUp() override
    {
        const QString loop = bed->addDisk({QStringLiteral("ext4:Rushes:16")});
        QVERIFY(!loop.isEmpty());
        device = loop + QStringLiteral("p1");
        startApp();
        if (QTest::currentTestFailed())
            return;
        item = std::make_unique<TrayItem>(*desktop);
        QTRY_VERIFY_WITH_TIMEOUT(item->find(), 15000);
        // A drive plugged in before the start is mounted by the default policy.
        QTRY_VERIFY_WITH_TIMEOUT(!TestBed::mountPointOf(device).isEmpty(), 15000);
    }

    void describeFailure() override
    {
        if (item)
            qInfo().noquote() << "The exported menu:" << item->layout();
    }

    QJsonObject readConfig() const
    {
        QFile file(desktop->configFile());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }

    // Whether sway shows a window of the program.
    bool windowShown() const
    {
        return desktop
            ->run(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")})
            .value_or(QString())
            .contains(QLatin1String("\"app_id\": \"io.github.berthline.Berthline\""));
    }

public:
    TestWaylandTray()
        : DesktopFixture(QStringLiteral("waylandtray"), Drives, PrivateDesktop::Panel::waybar)
    {
    }

private Q_SLOTS:
    // The host reads the menu without asking first: it is all there, the mounted drive ticked,
    // its eject command right after it, Quit with its keys.
    void menuIsThereBeforeAnyAsk()
    {
        QTRY_VERIFY_WITH_TIMEOUT(item->entry(QStringLiteral("Rushes    ")).has_value(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(item->entry(QStringLiteral("Rushes    "))->checked(), 10000);
        const QString layout = item->layout();
        QVERIFY2(layout.contains(QLatin1String("'label': <'Eject Rushes'>")), qPrintable(layout));
        QVERIFY2(layout.contains(QLatin1String(
                     "'label': <'Quit Berthline'>, 'shortcut': <[['Control', 'Q']]>")),
                 qPrintable(layout));
        QVERIFY(!layout.contains(QLatin1String("'label': <'No external drives connected'>")));
    }

    // A click on the drive's entry unmounts it and the same entry shows it unticked; a second
    // click mounts it again.
    void aClickOnTheRowUnmountsAndMounts()
    {
        const std::optional<TrayItem::Entry> row = item->entry(QStringLiteral("Rushes    "));
        QVERIFY(row && row->checked());
        QVERIFY(item->click(row->id));
        QTRY_VERIFY_WITH_TIMEOUT(TestBed::mountPointOf(device).isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!item->entry(QStringLiteral("Rushes    "))->checked(), 10000);
        QCOMPARE(item->entry(QStringLiteral("Rushes    "))->id, row->id);
        QVERIFY2(item->entry(QStringLiteral("Rushes    "))->properties.contains("not mounted"),
                 qPrintable(item->entry(QStringLiteral("Rushes    "))->properties));

        QVERIFY(item->click(row->id));
        QTRY_VERIFY_WITH_TIMEOUT(!TestBed::mountPointOf(device).isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(item->entry(QStringLiteral("Rushes    "))->checked(), 10000);
    }

    // A left click (the host's Activate) shows the control window; another, while it is the
    // active window, hides it.
    void activateShowsAndHidesTheWindow()
    {
        QVERIFY(!windowShown());
        QVERIFY(item->activate());
        QTRY_VERIFY_WITH_TIMEOUT(windowShown(), 15000);
        QTest::qWait(500); // drawn
        QVERIFY(desktop->screenshot(work->filePath(QStringLiteral("sway-control-window.png"))));
        QVERIFY(item->activate());
        QTRY_VERIFY_WITH_TIMEOUT(!windowShown(), 15000);
    }

    // A project of the mounted drive and a second one, plugged in and left unmounted: partly
    // on, so its entry is in the indeterminate state.
    void partlyMountedProjectIsIndeterminate()
    {
        stopApp();
        QJsonObject config = readConfig();
        config.insert("defaultPolicy", "dontAutoMount");
        QVERIFY(desktop->writeConfig(config));
        startApp();
        QVERIFY(!bed->addDisk({QStringLiteral("ext4:Cards:16")}).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(readConfig().value("knownDrives").toArray().size(), 2, 15000);
        stopApp();
        config = readConfig();
        QJsonArray ids;
        for (const QJsonValue drive : config.value("knownDrives").toArray())
            ids.append(drive["id"]);
        config.insert("projects", QJsonArray{QJsonObject{
                                      {"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                      {"name", "Grade"},
                                      {"driveIDs", ids}}});
        QVERIFY(desktop->writeConfig(config));
        startApp();
        QTRY_VERIFY_WITH_TIMEOUT(item->find(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(item->entry(QStringLiteral("Grade    ")).has_value(), 15000);
        QVERIFY2(item->entry(QStringLiteral("Grade    "))
                     ->properties.contains(QLatin1String("'toggle-state': <-1>")),
                 qPrintable(item->entry(QStringLiteral("Grade    "))->properties));
    }
};

QTEST_GUILESS_MAIN(TestWaylandTray)
#include "tst_waylandtray.moc"

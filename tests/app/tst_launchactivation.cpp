/*
 * Takes launcher variables through LaunchActivation into platform_data and back, and compares each
 * step with the table. A second set of rows feeds in maps as another program might send them and
 * checks which values are accepted.
 */
#include "app/LaunchActivation.h"

#include <QTest>

// What a second start takes from its launcher and what the running instance reads back from
// platform_data: the two ends of one hand-over.
class TestLaunchActivation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void handOver_data()
    {
        QTest::addColumn<QStringList>("environment"); // NAME=value
        QTest::addColumn<QVariantMap>("platformData");

        QTest::newRow("nothing from the launcher") << QStringList{} << QVariantMap{};
        QTest::newRow("Wayland token") << QStringList{"XDG_ACTIVATION_TOKEN=kwin-17"}
                                       << QVariantMap{{"activation-token", "kwin-17"}};
        QTest::newRow("X11 startup id")
            << QStringList{"DESKTOP_STARTUP_ID=xfce4-panel-1_TIME55"}
            << QVariantMap{{"desktop-startup-id", "xfce4-panel-1_TIME55"}};
        QTest::newRow("both") << QStringList{"XDG_ACTIVATION_TOKEN=t", "DESKTOP_STARTUP_ID=s"}
                              << QVariantMap{{"activation-token", "t"},
                                             {"desktop-startup-id", "s"}};
        // An empty value must not produce a key, or isEmpty() would disagree with the empty map
        // expected here.
        QTest::newRow("set but empty counts as unset")
            << QStringList{"XDG_ACTIVATION_TOKEN=", "DESKTOP_STARTUP_ID="} << QVariantMap{};
        // ACTIVATION_TOKEN lacks the XDG_ prefix, so it is a different variable.
        QTest::newRow("other variables ignored")
            << QStringList{"DISPLAY=:1", "ACTIVATION_TOKEN=x"} << QVariantMap{};
    }

    void handOver()
    {
        QFETCH(QStringList, environment);
        QFETCH(QVariantMap, platformData);
        QProcessEnvironment launched;
        // Splits at the first "=": "XDG_ACTIVATION_TOKEN=kwin-17" gives the name and "kwin-17".
        // The second section runs to the end, so a value may itself contain "=", and
        // "XDG_ACTIVATION_TOKEN=" is inserted as set but empty.
        for (const QString& entry : std::as_const(environment))
            launched.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));

        const LaunchActivation sent = LaunchActivation::fromEnvironment(launched);
        QCOMPARE(sent.platformData(), platformData);
        QCOMPARE(sent.isEmpty(), platformData.isEmpty());
        // Closes the circle: the map that was sent must read back as an equal object, the empty
        // one included.
        QCOMPARE(LaunchActivation::fromPlatformData(platformData), sent);
    }

    // platform_data comes from any program on the bus: values of the wrong type are no token.
    void foreignPlatformData_data()
    {
        QTest::addColumn<QVariantMap>("platformData");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("startupId");

        // QVariant would readily turn these bytes into "t", and the 12 in the next row into "12";
        // the empty results demand a check of the stored type, not a conversion.
        QTest::newRow("bytes") << QVariantMap{{"activation-token", QByteArray("t")}} << ""
                               << "";
        QTest::newRow("number") << QVariantMap{{"desktop-startup-id", 12}} << ""
                                << "";
        // An unknown key is passed over and does not spoil the token next to it.
        QTest::newRow("other keys beside")
            << QVariantMap{{"activation-token", "t"}, {"cwd", "/"}} << "t"
            << "";
    }

    void foreignPlatformData()
    {
        QFETCH(QVariantMap, platformData);
        QFETCH(QString, token);
        QFETCH(QString, startupId);
        const LaunchActivation read = LaunchActivation::fromPlatformData(platformData);
        QCOMPARE(read.activationToken, token);
        QCOMPARE(read.startupId, startupId);
    }
};

QTEST_GUILESS_MAIN(TestLaunchActivation)
#include "tst_launchactivation.moc"

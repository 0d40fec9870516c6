/*
 * Checks that a window's frame survives in a file between runs, and that a saved frame is fitted
 * to the screens present when the window reopens. The store tests write with save() and read with
 * frame() in temporary folders. The placement tests are arithmetic on rectangles handed in as
 * arguments, so they need neither a window nor a screen.
 */
#include "control/FramePlacement.h"
#include "control/WindowFrameStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Where the control window reopens: the saved frame, and where it goes when that frame can no
// longer be reached.
class TestWindowFrame : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTrip()
    {
        QTemporaryDir dir;
        // The folder does not exist yet, so the first read must cope with a missing file and the
        // first save has to create the path.
        WindowFrameStore store(dir.filePath("state/Berthline"));
        QCOMPARE(store.frame("BerthlineControlWindow"), std::nullopt);
        QVERIFY(store.save("Other", QRect(1, 2, 300, 400)));
        QVERIFY(store.save("BerthlineControlWindow", QRect(-20, 40, 480, 540)));
        QVERIFY(store.save("BerthlineControlWindow", QRect(100, 50, 500, 600)));
        // A second store on the same folder has to take its answer from the file. The later save
        // under one name has replaced the earlier, and the frame of the other name is untouched.
        const WindowFrameStore again(dir.filePath("state/Berthline"));
        QCOMPARE(again.frame("BerthlineControlWindow"), QRect(100, 50, 500, 600));
        QCOMPARE(again.frame("Other"), QRect(1, 2, 300, 400));
    }

    // A damaged or foreign file gives no frame (the window is then centred), and the next save
    // replaces it.
    void unreadableFile_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("not JSON") << QByteArray("{\"BerthlineControlWindow\": {\"x\": 1");
        QTest::newRow("a list") << QByteArray("[1, 2, 3]");
        // One value of the wrong type spoils the whole frame; the three good numbers are not used
        // on their own.
        QTest::newRow("texts") << QByteArray(
            R"({"BerthlineControlWindow": {"x": "1", "y": 2, "width": 3, "height": 4}})");
        QTest::newRow("no size") << QByteArray(
            R"({"BerthlineControlWindow": {"x": 1, "y": 2, "width": 0, "height": 4}})");
    }

    void unreadableFile()
    {
        QFETCH(QByteArray, contents);
        QTemporaryDir dir;
        // Uses the temporary folder itself, which exists already: QFile::open() creates a file but
        // no folders.
        WindowFrameStore store(dir.path());
        QFile file(store.filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        QCOMPARE(store.frame("BerthlineControlWindow"), std::nullopt);
        QVERIFY(store.save("BerthlineControlWindow", QRect(5, 6, 400, 300)));
        QCOMPARE(store.frame("BerthlineControlWindow"), QRect(5, 6, 400, 300));
    }

    void defaultFolder_data()
    {
        QTest::addColumn<QByteArray>("stateHome");
        QTest::addColumn<QString>("folder");
        QTest::newRow("set") << QByteArray("/tmp/st") << "/tmp/st/Berthline";
        QTest::newRow("unset") << QByteArray() << QDir::homePath() + "/.local/state/Berthline";
        // A relative path is ignored, as the XDG base directory rules demand, and the default
        // below the home folder is used.
        QTest::newRow("relative") << QByteArray("st")
                                  << QDir::homePath() + "/.local/state/Berthline";
    }

    void defaultFolder()
    {
        QFETCH(QByteArray, stateHome);
        QFETCH(QString, folder);
        const QByteArray before = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", stateHome);
        // Kept in a variable so that the environment is restored before the comparison: a failing
        // QCOMPARE leaves the function at once.
        const QString found = WindowFrameStore::defaultFolder();
        qputenv("XDG_STATE_HOME", before);
        QCOMPARE(found, folder);
    }

    void place_data()
    {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("placed");
        const QRect left(0, 0, 1920, 1080);
        const QRect right(1920, 0, 1280, 1024);
        QTest::newRow("on screen")
            << QRect(100, 100, 480, 540) << QList<QRect>{left} << QRect(100, 100, 480, 540);
        QTest::newRow("on the second screen")
            << QRect(2000, 100, 480, 540) << QList<QRect>{left, right}
            << QRect(2000, 100, 480, 540);
        // Out of reach, so centred on the screen that is left: (1920 - 480) / 2 = 720 and (1080 -
        // 540) / 2 = 270.
        QTest::newRow("second screen unplugged")
            << QRect(2000, 100, 480, 540) << QList<QRect>{left} << QRect(720, 270, 480, 540);
        // 120 pixels of the top edge are still on the screen (1920 - 1800), enough to drag the
        // window back, so it stays. With 20 pixels, two rows below, it is centred.
        QTest::newRow("mostly off, title still in reach")
            << QRect(1800, 1000, 480, 540) << QList<QRect>{left} << QRect(1800, 1000, 480, 540);
        // The lower 340 pixels are visible, but the top edge is not, and that is what decides.
        QTest::newRow("title above the screen")
            << QRect(100, -200, 480, 540) << QList<QRect>{left} << QRect(720, 270, 480, 540);
        QTest::newRow("only a sliver of the title in reach")
            << QRect(1900, 100, 480, 540) << QList<QRect>{left} << QRect(720, 270, 480, 540);
        // Cut down to the size of the screen before it is centred, hence the corner at 0, 0.
        QTest::newRow("larger than the screen left")
            << QRect(5000, 0, 2500, 1500) << QList<QRect>{left} << QRect(0, 0, 1920, 1080);
        // With an empty list the third argument of place() stands in for the screen; the frame is
        // centred there although it would have fitted where it was.
        QTest::newRow("no screens at all")
            << QRect(100, 100, 480, 540) << QList<QRect>{} << QRect(720, 270, 480, 540);
    }

    void place()
    {
        QFETCH(QRect, saved);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, placed);
        QCOMPARE(FramePlacement::place(saved, screens, QRect(0, 0, 1920, 1080), QSize(400, 300)),
                 placed);
    }

    void neverBelowMinimum()
    {
        // The minimum size wins over the screen. The frame is cut to 320 x 240 and raised to 400 x
        // 300, and centring then gives (320 - 400) / 2 = -40 and (240 - 300) / 2 = -30.
        QCOMPARE(FramePlacement::place(QRect(5000, 0, 480, 540), {QRect(0, 0, 320, 240)},
                                       QRect(0, 0, 320, 240), QSize(400, 300)),
                 QRect(-40, -30, 400, 300));
    }
};

QTEST_GUILESS_MAIN(TestWindowFrame)
#include "tst_windowframe.moc"

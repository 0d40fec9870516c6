/*
 * Checks the marker files that Spotlight::set() writes or removes and that isEnabled() reads, on a
 * fixture folder in place of a volume. Table rows list entries with a prefix for their kind, which
 * the fixture turns into real files and later reads back as a snapshot. isEnabled() has three
 * answers: true, false, and null for a mount point it can't read. set() returns null on success,
 * or else a text with one line for each marker that failed.
 */
#include "MediaTestSupport.h"
#include "VolumeFixture.h"
#include "media/Spotlight.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

// The indexing markers at the root of a volume, on real folders.
class TestSpotlight : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isEnabled_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<std::optional<bool>>("expected");

        QTest::newRow("no marker") << QStringList{"d:Footage"} << std::optional<bool>(true);
        QTest::newRow("indexer marker")
            << QStringList{"z:.trackerignore"} << std::optional<bool>(false);
        // Only the presence of the name counts, so a folder called .trackerignore switches
        // indexing off just as a file does.
        QTest::newRow("marker of any kind")
            << QStringList{"e:.trackerignore"} << std::optional<bool>(false);
        // The target doesn't exist. A check that follows links, as QFile::exists() does, would
        // miss this marker and answer true.
        QTest::newRow("dangling link as marker")
            << QStringList{"l:.trackerignore:gone"} << std::optional<bool>(false);
        // Only the desktop indexer's own marker decides what it does.
        QTest::newRow("only the Mac marker")
            << QStringList{"z:.metadata_never_index"} << std::optional<bool>(true);
    }

    void isEnabled()
    {
        QFETCH(QStringList, entries);
        QFETCH(std::optional<bool>, expected);
        VolumeFixture volume;
        QVERIFY(volume.create(entries));
        QCOMPARE(Spotlight::isEnabled(volume.url()), expected);
    }

    void unreadableVolume_data()
    {
        QTest::addColumn<QUrl>("mountPoint");
        QTest::newRow("missing") << QUrl::fromLocalFile("/nonexistent/berthline/Media");
        // The test's own program is a path that certainly exists but isn't a folder.
        QTest::newRow("a file") << QUrl::fromLocalFile(QCoreApplication::applicationFilePath());
        QTest::newRow("not a local URL") << QUrl("smb://nas/Media");
    }

    void unreadableVolume()
    {
        QFETCH(QUrl, mountPoint);
        // Null keeps "can't tell" apart from "indexing is off". set() has to report the same mount
        // points as an error with a text, not as a silent success.
        QCOMPARE(Spotlight::isEnabled(mountPoint), std::nullopt);
        const std::optional<QString> error = Spotlight::set(false, mountPoint);
        QVERIFY(error.has_value());
        QVERIFY(!error->isEmpty());
    }

    void set_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("after");

        QTest::newRow("disable writes both markers")
            << QStringList{"d:Footage"} << false
            << QStringList{"d:Footage", "z:.metadata_never_index", "z:.trackerignore"};
        QTest::newRow("enable removes both markers")
            << QStringList{"d:Footage", "z:.metadata_never_index", "z:.trackerignore"} << true
            << QStringList{"d:Footage"};
        QTest::newRow("enable without markers")
            << QStringList{"d:Footage"} << true << QStringList{"d:Footage"};
        // The user's own marker, with whatever it holds, is left as it is.
        QTest::newRow("disable keeps an existing marker")
            << QStringList{"f:.trackerignore"} << false
            << QStringList{"f:.trackerignore", "z:.metadata_never_index"};
        // Removal acts on the link itself, so notes.txt has to survive.
        QTest::newRow("enable removes a link, not what it points to")
            << QStringList{"f:notes.txt", "l:.trackerignore:notes.txt"} << true
            << QStringList{"f:notes.txt"};
    }

    void set()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, enabled);
        QFETCH(QStringList, after);
        VolumeFixture volume;
        QVERIFY(volume.create(entries));
        QCOMPARE(Spotlight::set(enabled, volume.url()), std::nullopt);
        after.sort();
        QCOMPARE(volume.snapshot(), after);
        // Reading has to agree with what was just written, also where a marker was there before.
        QCOMPARE(Spotlight::isEnabled(volume.url()), std::optional<bool>(enabled));
    }

    // A marker planted as a link must not make us create a file wherever it points.
    void disableDoesNotFollowALink()
    {
        VolumeFixture volume;
        // Creating a file through this dangling link would make created-elsewhere. The link
        // already counts as a marker, so set() leaves it alone, adds only .trackerignore and
        // reports success.
        QVERIFY(volume.create({"l:.metadata_never_index:created-elsewhere"}));
        QCOMPARE(Spotlight::set(false, volume.url()), std::nullopt);
        QVERIFY(!QFile::exists(volume.path() + "/created-elsewhere"));
        QCOMPARE(volume.snapshot(), QStringList({"l:.metadata_never_index", "z:.trackerignore"}));
    }

    void failuresNameEachMarker()
    {
        VolumeFixture volume;
        QVERIFY(volume.create({"e:.trackerignore", "z:.metadata_never_index"}));
        // With a file inside, the folder can't be removed by a call for empty folders either.
        QVERIFY(QFile(volume.path() + "/.trackerignore/keep").open(QIODevice::NewOnly));
        // The folder cannot be unlinked; the other marker still goes.
        const std::optional<QString> error = Spotlight::set(true, volume.url());
        QVERIFY(error.has_value());
        // Without a line break there is just one failure in the text. Had the second marker failed
        // too, there would be two lines, as in refusedChange().
        QVERIFY2(error->startsWith(".trackerignore: ") && !error->contains('\n'),
                 qPrintable(*error));
        QCOMPARE(volume.snapshot(), QStringList({"d:.trackerignore"}));
    }

    void refusedChange()
    {
        VolumeFixture volume;
        QVERIFY(volume.create({"d:Footage"}));
        // freeze() returns the error number that a change will now meet, or 0 if it can't block
        // changes. The expected text is built from that number instead of a fixed message.
        const int error = volume.freeze();
        if (error == 0)
            QSKIP("this file system cannot be made to refuse a change by root");
        const QString reason = qt_error_string(error);
        QCOMPARE(Spotlight::set(false, volume.url()),
                 QString(".trackerignore: " + reason + "\n.metadata_never_index: " + reason));
        QCOMPARE(volume.snapshot(), QStringList({"d:Footage"}));
        QCOMPARE(Spotlight::isEnabled(volume.url()), std::optional<bool>(true));
    }
};

QTEST_GUILESS_MAIN(TestSpotlight)
#include "tst_spotlight.moc"

/*
 * Checks how AvidMedia classifies a volume's top-level folders and how it renames them to switch
 * media on or off. The data-driven tests build a fresh VolumeFixture from entry strings, call
 * AvidMedia::state() or AvidMedia::set(), and compare the result with the expected state, or with
 * the error and the folder listing afterwards. Separate tests cover nested folders, unreadable
 * mount points, two folders competing for one name, and renames the system refuses. The volumes
 * are real directories, so link, file and permission behaviour comes from the file system itself.
 */
#include "MediaTestSupport.h"
#include "VolumeFixture.h"
#include "media/AvidMedia.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

using AvidMedia::State;

// Reading and switching the media folders of a volume, on real folders.
class TestAvidMedia : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void state_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<State>("expected");

        QTest::newRow("empty volume") << QStringList{} << State::none();
        QTest::newRow("unrelated folders and files")
            << QStringList{"d:Footage", "e:lost+found", "f:Avid MediaFiles.txt"} << State::none();
        QTest::newRow("active") << QStringList{"d:Avid MediaFiles"} << State::active();
        // The state carries the folder name exactly as it is on disk, so a comparison fails if the
        // name is normalised.
        QTest::newRow("inactive keeps the name as found")
            << QStringList{"d:Avid MediaFiles OFF"} << State::inactive("Avid MediaFiles OFF");
        QTest::newRow("any suffix is switched off")
            << QStringList{"d:avid mediafiles 2"} << State::inactive("avid mediafiles 2");
        QTest::newRow("both") << QStringList{"d:Avid MediaFiles", "d:Avid MediaFiles OFF"}
                              << State::conflict();
        QTest::newRow("lower-case folder is active")
            << QStringList{"d:avid mediafiles"} << State::active();
        QTest::newRow("OMFI active") << QStringList{"d:OMFI MediaFiles"} << State::active();
        QTest::newRow("OMFI inactive")
            << QStringList{"d:OMFI MediaFiles OFF"} << State::inactive("OMFI MediaFiles OFF");
        // The two families are judged together: one active OMFI folder and one switched-off Avid
        // folder already make a conflict, although neither family has both.
        QTest::newRow("OMFI with Avid OFF")
            << QStringList{"d:OMFI MediaFiles", "d:Avid MediaFiles OFF"} << State::conflict();
        // Counting either dotted folder would give active or inactive, and counting both would
        // give a conflict.
        QTest::newRow("hidden folder")
            << QStringList{"d:.Avid MediaFiles", "d:.Avid MediaFiles OFF"} << State::none();
        QTest::newRow("file named like the folder")
            << QStringList{"f:Avid MediaFiles", "z:OMFI MediaFiles OFF"} << State::none();
        // If the file were counted as a switched-off folder, this would be a conflict.
        QTest::newRow("file beside a folder")
            << QStringList{"d:Avid MediaFiles", "f:Avid MediaFiles OFF"} << State::active();
        // Renaming a link would leave the media it points to where Avid finds it.
        QTest::newRow("link to a folder")
            << QStringList{"d:Footage", "l:Avid MediaFiles:Footage"} << State::none();
        QTest::newRow("link beside a folder")
            << QStringList{"d:Avid MediaFiles", "d:Media", "l:Avid MediaFiles OFF:Media"}
            << State::active();
    }

    void state()
    {
        QFETCH(QStringList, entries);
        QFETCH(State, expected);
        // A new volume for each row, so nothing left by one row can influence the next.
        VolumeFixture volume;
        QVERIFY(volume.create(entries));
        QCOMPARE(AvidMedia::state(volume.url()), expected);
    }

    // Only the top level matters, for reading and for switching. set() finds nothing to rename
    // here and reports success as an empty optional. The folder is checked by path because a
    // snapshot lists only the top level.
    void nestedFolderDoesNotCount()
    {
        VolumeFixture volume;
        QVERIFY(volume.create({"e:Projects"}));
        QVERIFY(QDir(volume.path()).mkpath("Projects/Avid MediaFiles"));
        QCOMPARE(AvidMedia::state(volume.url()), State::none());
        QCOMPARE(AvidMedia::set(false, volume.url()), std::nullopt);
        QVERIFY(QFileInfo::exists(volume.path() + "/Projects/Avid MediaFiles"));
    }

    // An unreadable mount point has the same state as a volume without media, none; only set()
    // tells them apart, by returning an error in both directions.
    void unreadableVolume_data()
    {
        QTest::addColumn<QUrl>("mountPoint");
        QTest::newRow("missing") << QUrl::fromLocalFile("/nonexistent/berthline/Media");
        // The test's own executable is a file sure to exist, which makes this a path that is
        // present but not a folder.
        QTest::newRow("a file") << QUrl::fromLocalFile(QCoreApplication::applicationFilePath());
        QTest::newRow("not a local URL") << QUrl("smb://nas/Media");
        QTest::newRow("empty") << QUrl();
    }

    void unreadableVolume()
    {
        QFETCH(QUrl, mountPoint);
        QCOMPARE(AvidMedia::state(mountPoint), State::none());
        QCOMPARE(AvidMedia::set(true, mountPoint), QString("Couldn't read the drive."));
        QCOMPARE(AvidMedia::set(false, mountPoint), QString("Couldn't read the drive."));
    }

    void set_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("active");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<QStringList>("after");
        // An empty optional is set()'s success value, also when there was nothing to rename.
        const std::optional<QString> ok;

        QTest::newRow("deactivate") << QStringList{"d:Avid MediaFiles", "d:Footage"} << false << ok
                                    << QStringList{"d:Avid MediaFiles OFF", "d:Footage"};
        // The new name is built from the standard spelling, not by adding a suffix to the one
        // found: "avid mediafiles" becomes "Avid MediaFiles OFF".
        QTest::newRow("deactivate lower case gets the standard capitalisation")
            << QStringList{"d:avid mediafiles"} << false << ok
            << QStringList{"d:Avid MediaFiles OFF"};
        QTest::newRow("deactivate OMFI") << QStringList{"d:OMFI MediaFiles"} << false << ok
                                         << QStringList{"d:OMFI MediaFiles OFF"};
        QTest::newRow("deactivate both names")
            << QStringList{"d:Avid MediaFiles", "d:OMFI MediaFiles"} << false << ok
            << QStringList{"d:Avid MediaFiles OFF", "d:OMFI MediaFiles OFF"};
        QTest::newRow("activate") << QStringList{"d:Avid MediaFiles OFF"} << true << ok
                                  << QStringList{"d:Avid MediaFiles"};
        QTest::newRow("activate lower case") << QStringList{"d:avid mediafiles off"} << true << ok
                                             << QStringList{"d:Avid MediaFiles"};
        QTest::newRow("activate OMFI") << QStringList{"d:OMFI MediaFiles OFF"} << true << ok
                                       << QStringList{"d:OMFI MediaFiles"};
        // Asking for the state a folder is already in changes nothing and is no error.
        QTest::newRow("deactivating leaves switched-off folders")
            << QStringList{"d:Avid MediaFiles OFF"} << false << ok
            << QStringList{"d:Avid MediaFiles OFF"};
        // The lower-case name survives here: capitalisation is corrected only when a folder has to
        // be renamed anyway.
        QTest::newRow("activating leaves active folders")
            << QStringList{"d:avid mediafiles"} << true << ok << QStringList{"d:avid mediafiles"};
        QTest::newRow("no media folder") << QStringList{"d:Footage", "f:notes.txt"} << false << ok
                                         << QStringList{"d:Footage", "f:notes.txt"};
        // Snapshots leave out link targets, so "l:Avid MediaFiles:Footage" is expected back as
        // "l:Avid MediaFiles".
        QTest::newRow("hidden, file and link are not touched")
            << QStringList{"d:.Avid MediaFiles", "f:OMFI MediaFiles", "d:Footage",
                           "l:Avid MediaFiles:Footage"}
            << false << ok
            << QStringList{"d:.Avid MediaFiles", "l:Avid MediaFiles", "d:Footage",
                           "f:OMFI MediaFiles"};

        // The error names the occupied target and the volume, and both folders keep their names
        // and contents.
        QTest::newRow("deactivate onto an existing folder")
            << QStringList{"d:Avid MediaFiles", "d:Avid MediaFiles OFF"} << false
            << std::optional<QString>("Avid MediaFiles OFF already exists on Media")
            << QStringList{"d:Avid MediaFiles", "d:Avid MediaFiles OFF"};
        // An empty folder would be silently replaced by a plain rename.
        QTest::newRow("deactivate onto an empty folder")
            << QStringList{"d:Avid MediaFiles", "e:Avid MediaFiles OFF"} << false
            << std::optional<QString>("Avid MediaFiles OFF already exists on Media")
            << QStringList{"d:Avid MediaFiles", "e:Avid MediaFiles OFF"};
        QTest::newRow("deactivate onto a file")
            << QStringList{"d:Avid MediaFiles", "f:Avid MediaFiles OFF"} << false
            << std::optional<QString>("Avid MediaFiles OFF already exists on Media")
            << QStringList{"d:Avid MediaFiles", "f:Avid MediaFiles OFF"};
        // A dangling link still occupies the name, though an existence check that follows links
        // would call it absent.
        QTest::newRow("deactivate onto a dangling link")
            << QStringList{"d:Avid MediaFiles", "l:Avid MediaFiles OFF:gone"} << false
            << std::optional<QString>("Avid MediaFiles OFF already exists on Media")
            << QStringList{"d:Avid MediaFiles", "l:Avid MediaFiles OFF"};
        // In this direction the plain name is the occupied target, so the message names that one
        // and not the folder being renamed.
        QTest::newRow("activate a conflict")
            << QStringList{"d:Avid MediaFiles", "d:Avid MediaFiles OFF"} << true
            << std::optional<QString>("Avid MediaFiles already exists on Media")
            << QStringList{"d:Avid MediaFiles", "d:Avid MediaFiles OFF"};
        // The Avid rename fails, yet the OMFI folder is still switched off. The returned text
        // mentions only the failure.
        QTest::newRow("an error does not stop the other folder")
            << QStringList{"d:Avid MediaFiles", "d:Avid MediaFiles OFF", "d:OMFI MediaFiles"}
            << false << std::optional<QString>("Avid MediaFiles OFF already exists on Media")
            << QStringList{"d:Avid MediaFiles", "d:Avid MediaFiles OFF", "d:OMFI MediaFiles OFF"};
    }

    void set()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, active);
        QFETCH(std::optional<QString>, error);
        QFETCH(QStringList, after);
        VolumeFixture volume;
        QVERIFY(volume.create(entries));
        QCOMPARE(AvidMedia::set(active, volume.url()), error);
        // snapshot() returns sorted text, so the rows may list their entries in any order.
        after.sort();
        QCOMPARE(volume.snapshot(), after);
    }

    // Both prefixed folders want the plain name: the first one met gets it, the other is reported.
    // Which one is first is the directory's own order.
    void activateTwoSwitchedOffFolders()
    {
        VolumeFixture volume;
        QVERIFY(volume.create({"d:Avid MediaFiles OFF", "d:Avid MediaFiles 2"}));
        QCOMPARE(AvidMedia::set(true, volume.url()),
                 QString("Avid MediaFiles already exists on Media"));
        const QStringList after = volume.snapshot();
        QCOMPARE(after.size(), 2);
        QVERIFY(after.contains("d:Avid MediaFiles"));
        // The folder that lost keeps its original name, whichever of the two it was.
        QVERIFY2(after.contains("d:Avid MediaFiles OFF") || after.contains("d:Avid MediaFiles 2"),
                 qPrintable(after.join(", ")));
        // One active folder beside one still switched off reads as a conflict, so the partial
        // result stays visible.
        QCOMPARE(AvidMedia::state(volume.url()), State::conflict());
    }

    // The trailing slash is the point: taking the text after the last slash would give an empty
    // volume name, while the message must still say "Media".
    void volumeNameIsTheMountPointsLastPart()
    {
        VolumeFixture volume;
        QVERIFY(volume.create({"d:Avid MediaFiles", "d:Avid MediaFiles OFF"}));
        QCOMPARE(AvidMedia::set(false, QUrl::fromLocalFile(volume.path() + "/")),
                 QString("Avid MediaFiles OFF already exists on Media"));
    }

    // When the system refuses a rename, the message names the folder that could not be renamed,
    // followed by the system's own error text. The expected text is built from freeze()'s return
    // value, as the error differs between root and other users: EACCES gives "Avid MediaFiles:
    // Permission denied".
    void refusedRename()
    {
        VolumeFixture volume;
        // One active and one switched-off folder give each direction exactly one rename to
        // attempt.
        QVERIFY(volume.create({"d:Avid MediaFiles", "d:OMFI MediaFiles OFF"}));
        const int error = volume.freeze();
        if (error == 0)
            QSKIP("this file system cannot be made to refuse a rename by root");
        QCOMPARE(AvidMedia::set(false, volume.url()),
                 QString("Avid MediaFiles: " + qt_error_string(error)));
        // The same volume serves again because the refused first call left both names as they
        // were.
        QCOMPARE(AvidMedia::set(true, volume.url()),
                 QString("OMFI MediaFiles OFF: " + qt_error_string(error)));
        // Freezing blocks changes but not listing, so the snapshot can still show that nothing
        // moved.
        QCOMPARE(volume.snapshot(), QStringList({"d:Avid MediaFiles", "d:OMFI MediaFiles OFF"}));
    }
};

// No GUI is needed, but the core application object this macro creates is: applicationFilePath()
// in unreadableVolume_data() depends on it.
QTEST_GUILESS_MAIN(TestAvidMedia)
#include "tst_avidmedia.moc"

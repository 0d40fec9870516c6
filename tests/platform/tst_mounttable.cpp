/*
 * Tests MountTable without real mounts: first the search for the mount point that holds a path, on
 * lists made in memory, then the reading of a mountinfo file written to a temporary folder. The
 * second test ends by searching the entries it has read.
 */
#include "platform/MountTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Points = QStringList;

class TestMountTable : public QObject
{
    Q_OBJECT

    static QList<MountTable::Entry> entries(const Points& points)
    {
        QList<MountTable::Entry> list;
        // The search tests vary only the mount point, so the other two fields get the same filler
        // in each entry.
        for (const QString& point : points)
            list.append({QStringLiteral("0:1"), point, QStringLiteral("none")});
        return list;
    }

private Q_SLOTS:
    void mountPointOf_data()
    {
        QTest::addColumn<Points>("points");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mountPoint");

        const Points desktop = {"/", "/run", "/run/user/1000", "/run/user/1000/gvfs",
                                "/media/ed/A"};
        QTest::newRow("a mount point itself") << desktop << "/media/ed/A"
                                              << "/media/ed/A";
        // Four of the points lie on the way to this path, from "/" down to the gvfs folder, and
        // the longest one wins.
        QTest::newRow("a share inside the FUSE folder")
            << desktop << "/run/user/1000/gvfs/smb-share:server=nas,share=media"
            << "/run/user/1000/gvfs";
        QTest::newRow("deep inside a volume") << desktop << "/media/ed/A/Avid MediaFiles/MXF"
                                              << "/media/ed/A";
        // "/media/ed/A" is a prefix of the text, but the next character is "B" and not a slash, so
        // only "/" holds the path.
        QTest::newRow("a name that only begins like a mount point") << desktop << "/media/ed/AB/x"
                                                                    << "/";
        QTest::newRow("the root") << desktop << "/"
                                  << "/";
        // An empty string means that no mount point was found.
        QTest::newRow("no root mount, nothing above") << Points{"/media/ed/A"} << "/srv/x"
                                                      << "";
        // Not even the root counts for a path without a leading slash.
        QTest::newRow("a relative path") << desktop << "media/ed/A"
                                         << "";
        QTest::newRow("stacked mounts on one point") << Points{"/", "/mnt", "/mnt"} << "/mnt/x"
                                                     << "/mnt";
    }

    void mountPointOf()
    {
        QFETCH(Points, points);
        QFETCH(QString, path);
        QFETCH(QString, mountPoint);
        QCOMPARE(MountTable::mountPointOf(path, entries(points)), mountPoint);
    }

    void readsTheKernelTable()
    {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("proc/self"));
        QFile table(root.filePath("proc/self/mountinfo"));
        QVERIFY(table.open(QIODevice::WriteOnly));
        // The number of fields before the lone dash varies: "shared:1", none, or "master:2". The
        // source therefore has to be found from the dash, not by counting from the start. Blanks
        // and backslashes are written as three octal digits, so "\0401" is a blank followed by the
        // digit 1.
        table.write("22 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
                    "40 22 8:17 / /media/ed/Day\\0401 rw,nosuid - exfat /dev/sdb1 rw\n"
                    "41 22 0:52 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
                    "broken line\n"
                    "42 22 0:53 / /mnt rw master:2 - cifs //nas/back\\134slash rw\n");
        table.close();

        const QList<MountTable::Entry> read = MountTable::read(root.filePath("proc"));
        // Five lines give four entries: the broken one is skipped without ending the reading, so
        // the line after it is read[3].
        QCOMPARE(read.size(), 4);
        QCOMPARE(read[1].majorMinor, QStringLiteral("8:17"));
        QCOMPARE(read[1].mountPoint, QStringLiteral("/media/ed/Day 1"));
        QCOMPARE(read[1].source, QStringLiteral("/dev/sdb1"));
        QCOMPARE(read[2].source, QStringLiteral("gvfsd-fuse"));
        QCOMPARE(read[3].source, QStringLiteral("//nas/back\\slash"));
        QCOMPARE(MountTable::mountPointOf("/media/ed/Day 1/clip.mov", read),
                 QStringLiteral("/media/ed/Day 1"));
        // A table that cannot be opened gives an empty list.
        QCOMPARE(MountTable::read(root.filePath("missing")).size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestMountTable)
#include "tst_mounttable.moc"

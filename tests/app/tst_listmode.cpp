/*
 * Checks the text printed for `--list`: when the mode is chosen, how each drive becomes a line of
 * six tab-separated fields, and how control characters are escaped so that a line stays one line.
 * Drives are built by hand and passed straight to ListMode, so no disk service takes part. A small
 * decoder plays the reading script and proves that escaping can be undone. The stable-path test
 * works on real symbolic links in a temporary folder and feeds its result back into the rendering.
 */
#include "app/ListMode.h"
#include "volumes/VolumesState.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(QList<Drive>)

namespace
{
// Leaving out `disk` prints as "disk=-", and leaving out `mountPoint` keeps the mount URL unset,
// which prints as "(not mounted)".
Drive drive(const QString& name, const QString& bsdName, std::optional<QString> disk, qint64 size,
            std::optional<QString> mountPoint, const QString& id)
{
    Drive d;
    d.id = id;
    d.bsdName = bsdName;
    d.physicalDisk = std::move(disk);
    d.name = name;
    d.size = size;
    if (mountPoint)
        d.mountURL = QUrl::fromLocalFile(*mountPoint);
    return d;
}

// What a script reading the list does to get a field back.
QString unescaped(const QString& printed)
{
    QString field;
    for (qsizetype i = 0; i < printed.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept, which also avoids reading
        // past the end.
        if (printed[i] != u'\\' || i + 1 == printed.size()) {
            field += printed[i];
            continue;
        }
        // Consumes the escaped character as well. A doubled backslash followed by t thus gives a
        // backslash and a plain t, not a tab.
        const QChar next = printed[++i];
        if (next == u't')
            field += u'\t';
        else if (next == u'n')
            field += u'\n';
        else if (next == u'x') {
            // Exactly two hex digits are read. For "\x1b[31mRed" they are 1b, the escape
            // character, and skipping two leaves the loop at "[". With a variable length, a
            // following letter or digit could be taken for part of the code.
            field += QChar(char16_t(printed.mid(i + 1, 2).toUShort(nullptr, 16)));
            i += 2;
        } else
            field += next;
    }
    return field;
}
} // namespace

class TestListMode : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void requested_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("requested");
        QTest::newRow("alone") << QStringList{"berthline", "--list"} << true;
        QTest::newRow("among others") << QStringList{"berthline", "-x", "--list", "y"} << true;
        QTest::newRow("not there") << QStringList{"berthline"} << false;
        // The argument has to match as a whole and in lower case.
        QTest::newRow("exact only") << QStringList{"berthline", "--lists", "--LIST"} << false;
    }

    void requested()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, requested);
        QCOMPARE(ListMode::requested(arguments), requested);
    }

    void render_data()
    {
        QTest::addColumn<QList<Drive>>("drives");
        QTest::addColumn<QString>("expected");

        QTest::newRow("nothing") << QList<Drive>() << "No external drives found.\n";
        // Sizes use powers of 1000: 999,900,000,000 bytes print as 999.9 GB, and 1500 bytes as 1.5
        // kB.
        QTest::newRow("mounted") << QList<Drive>{drive("Media", "sdb1", "sdb", 999'900'000'000,
                                                       "/media/u/Media", "ID-1")}
                                 << "Media\tsdb1\tdisk=sdb\t999.9 GB\t/media/u/Media\tID-1\n";
        QTest::newRow("unmounted, whole disk unknown")
            << QList<Drive>{drive("Proxy", "loop3", std::nullopt, 2'000'000'000'000, std::nullopt,
                                  "ID-2")}
            << "Proxy\tloop3\tdisk=-\t2.0 TB\t(not mounted)\tID-2\n";
        // The order given follows neither the names nor the devices, so any sorting would show up
        // here.
        QTest::newRow("two volumes of one disk, in the order given")
            << QList<Drive>{drive("B Cut", "sdc2", "sdc", 1500, "/media/u/B Cut", "ID-4"),
                            drive("A Cut", "sdc1", "sdc", 1500, std::nullopt, "ID-3")}
            << "B Cut\tsdc2\tdisk=sdc\t1.5 kB\t/media/u/B Cut\tID-4\n"
               "A Cut\tsdc1\tdisk=sdc\t1.5 kB\t(not mounted)\tID-3\n";
        QTest::newRow("control characters in the name and the mount path")
            << QList<Drive>{drive("Two\nLines\tA\\B", "sdd1", "sdd", 1500,
                                  "/media/u/Two\nLines\tA\\B", "ID-5"),
                            drive("\x1b[31mRed", "sde1", "sde", 1500, std::nullopt, "ID-6")}
            << "Two\\nLines\\tA\\\\B\tsdd1\tdisk=sdd\t1.5 kB\t/media/u/Two\\nLines\\tA\\\\B\tID-5\n"
               "\\x1b[31mRed\tsde1\tdisk=sde\t1.5 kB\t(not mounted)\tID-6\n";
    }

    void escaped_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("printed");

        QTest::newRow("plain") << "Media 2024"
                               << "Media 2024";
        QTest::newRow("plain Unicode")
            << QStringLiteral("Épreuves 日本 🎬") << QStringLiteral("Épreuves 日本 🎬");
        QTest::newRow("tab") << "A\tB"
                             << "A\\tB";
        QTest::newRow("line feed") << "A\nB"
                                   << "A\\nB";
        QTest::newRow("carriage return") << "A\rB"
                                         << "A\\x0dB";
        QTest::newRow("escape sequence") << "\x1b[31mRed"
                                         << "\\x1b[31mRed";
        // The field holds a backslash and the letter t, not a tab. Doubling the backslash keeps it
        // distinct from the "tab" row, whose output has a single one.
        QTest::newRow("backslash") << "A\\B\\t"
                                   << "A\\\\B\\\\t";
        // The length is passed explicitly because the text begins with a null, which would
        // otherwise end it at once.
        QTest::newRow("null, unit separator, delete")
            << QString::fromUtf16(u"\u0000\u001F\u007F", 3) << "\\x00\\x1f\\x7f";
        // Not a control character: scripts split lines on line feeds only.
        QTest::newRow("line separator") << QStringLiteral("A\u2028B") << QStringLiteral("A\u2028B");
        QTest::newRow("empty") << ""
                               << "";
    }

    void escaped()
    {
        QFETCH(QString, field);
        QFETCH(QString, printed);
        QCOMPARE(ListMode::escaped(field), printed);
        // Nothing is lost or ambiguous: undoing the escapes gives the field back.
        QCOMPARE(unescaped(printed), field);
    }

    void render()
    {
        QFETCH(QList<Drive>, drives);
        QFETCH(QString, expected);
        const QString out = ListMode::render(drives);
        QCOMPARE(out, expected);
        // An empty list prints a sentence, not a row, so there are no fields to count.
        if (!drives.isEmpty()) {
            // A line feed left raw in a name would add a line here, and a raw tab would add a
            // seventh field.
            const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), drives.size());
            for (const QString& line : lines)
                QCOMPARE(line.split(u'\t').size(), 6);
        }
    }

    // `--list --stable`: the stable path only where the link stands as made and points at the
    // drive's mount point now; every other drive keeps its mount point, so each path printed
    // can be used at once.
    void stablePaths()
    {
        QTemporaryDir dir;
        const QString volumes = dir.filePath("Volumes");
        QVERIFY(QDir().mkpath(volumes));
        // Creates the folder and returns its path. Calling it again for the same name is harmless
        // and gives the same path, so the lists below can repeat it.
        const auto mountAt = [&](const QString& name) {
            QDir().mkpath(dir.filePath("media/" + name));
            return dir.filePath("media/" + name);
        };
        const QList<Drive> drives = {
            drive("Standing", "sdb1", "sdb", 1, mountAt("Standing"), "A"),
            drive("Replaced", "sdc1", "sdc", 1, mountAt("Replaced"), "B"),
            drive("Moved", "sdd1", "sdd", 1, mountAt("Moved"), "C"),
            drive("Away", "sde1", "sde", 1, std::nullopt, "D"),
            drive("Gone", "sdf1", "sdf", 1, mountAt("Gone"), "E"),
        };
        VolumesState state;
        // Each entry holds the drive's id, the link's path and the target the link was made with.
        // For "C" that target is an older mount point, so its link is intact but leads to the
        // wrong place.
        state.links = {{"A", volumes + "/Standing", mountAt("Standing")},
                       {"B", volumes + "/Replaced", mountAt("Replaced")},
                       {"C", volumes + "/Moved", mountAt("Moved") + "-old"},
                       {"D", volumes + "/Away", mountAt("Away")},
                       {"E", volumes + "/Gone", mountAt("Gone")}};
        QVERIFY(QFile::link(mountAt("Standing"), volumes + "/Standing"));
        // This link points somewhere other than its recorded target, so it no longer counts as the
        // one that was made.
        QVERIFY(QFile::link(dir.path(), volumes + "/Replaced")); // someone else's now
        QVERIFY(QFile::link(mountAt("Moved") + "-old", volumes + "/Moved"));
        // The link matches its record, but drive "D" is not mounted now, so the path could not be
        // used.
        QVERIFY(QFile::link(mountAt("Away"), volumes + "/Away"));
        // "Gone": listed, but nothing stands at its path.

        const QHash<QString, QString> paths = ListMode::stablePaths(drives, state);
        QCOMPARE(paths, (QHash<QString, QString>{{"A", volumes + "/Standing"}}));
        // Drives missing from `paths` fall back to their own mount point, or to "(not mounted)",
        // and no drive is dropped from the list.
        const QStringList lines = ListMode::render(drives, paths).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 5);
        // Counting from 0, field 4 is the mount path.
        QCOMPARE(lines[0].split(u'\t').value(4), volumes + "/Standing");
        QCOMPARE(lines[1].split(u'\t').value(4), mountAt("Replaced"));
        QCOMPARE(lines[2].split(u'\t').value(4), mountAt("Moved"));
        QCOMPARE(lines[3].split(u'\t').value(4), QStringLiteral("(not mounted)"));
        QCOMPARE(lines[4].split(u'\t').value(4), mountAt("Gone"));
        for (const QString& line : lines)
            QCOMPARE(line.split(u'\t').size(), 6);
    }
};

QTEST_APPLESS_MAIN(TestListMode)
#include "tst_listmode.moc"

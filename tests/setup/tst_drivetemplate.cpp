/*
 * Checks how drive templates are read from JSON, written back, collected from folders and applied
 * to a project name. Decoding is tested on texts in memory; the listing tests write small files
 * into temporary folders and compare the names or schemes that loadAll returns. The default
 * template takes part in both, since loadAll writes it into a user folder that holds no template
 * file. The per-user folder is redirected through the environment before the first test, and the
 * tests that ask for it depend on that.
 */
#include "setup/DriveTemplate.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

// Template files: the format's rules, the default file, the folder listing and its order, the
// project name and folder entries that must stay inside the volume.
class TestDriveTemplate : public QObject
{
    Q_OBJECT

    static void write(const QString& path, const QByteArray& bytes)
    {
        // The file is closed when it goes out of scope, so the bytes are on disk before the caller
        // lists the folder.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The smallest template that can be read. Some listing tests use the scheme merely as a mark
    // that tells which file a template came from, so it need not be a real file system here.
    static QByteArray minimal(const QString& name, const QString& scheme = QStringLiteral("APFS"))
    {
        return QStringLiteral(R"({"name": "%1", "scheme": "%2", "createProject": false,
                                  "volumes": [{"name": "V"}]})")
            .arg(name, scheme)
            .toUtf8();
    }

    // Keeps the order of the list, so comparing the result also checks the sorting.
    static QStringList names(const QList<DriveTemplate>& list)
    {
        QStringList result;
        for (const DriveTemplate& t : list)
            result << t.name;
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The folder is fixed at first use: point it into a scratch place before anything asks.
        static QTemporaryDir config;
        // Qt Test calls this method once before the other tests. The path below the scratch folder
        // does not exist yet, so the first use has to create several levels; the directory object
        // is static so that it outlives this method.
        qputenv("XDG_CONFIG_HOME", (config.path() + QStringLiteral("/not/yet/there")).toUtf8());
    }

    void decodes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");

        // Wraps a volume list in otherwise valid JSON, so that a row fails only because of its
        // volumes. The second argument is inserted as it stands before the "volumes" key and must
        // therefore end in a comma.
        const auto doc = [](const char* volumes, const char* top = "") {
            return QStringLiteral(R"({"name": "T", "scheme": "APFS", "createProject": true,
                                      %1 "volumes": [%2]})")
                .arg(QLatin1StringView(top), QLatin1StringView(volumes))
                .toUtf8();
        };
        QTest::newRow("minimal") << doc(R"({"name": "A"})") << true;
        // The list has to be present but may be empty; leaving it out makes the template
        // unreadable, as a later row shows.
        QTest::newRow("no volumes is readable") << doc("") << true;
        QTest::newRow("every field")
            << doc(R"({"name": "A", "avid": "inactive", "spotlight": "on", "folders": ["x", "y/z"],
                       "quota": "100G", "reserve": "10G"})")
            << true;
        QTest::newRow("null optional fields count as absent")
            << doc(R"({"name": "A", "avid": null, "folders": null, "quota": null})") << true;
        QTest::newRow("unknown keys are ignored")
            << doc(R"({"name": "A", "colour": 3})", R"("comment": {"any": 1},)") << true;
        // One unknown value makes the whole template unreadable; it is not replaced by a default.
        QTest::newRow("avid outside the case names")
            << doc(R"({"name": "A", "avid": "on"})") << false;
        // Letter case counts: "active" is accepted, "Active" is not.
        QTest::newRow("avid in other letter case")
            << doc(R"({"name": "A", "avid": "Active"})") << false;
        QTest::newRow("spotlight outside the case names")
            << doc(R"({"name": "A", "spotlight": "active"})") << false;
        QTest::newRow("volume without name") << doc(R"({"avid": "active"})") << false;
        QTest::newRow("volume name a number") << doc(R"({"name": 7})") << false;
        QTest::newRow("folders not a list") << doc(R"({"name": "A", "folders": "AE"})") << false;
        // One wrong entry is enough to reject the list, even if the others are texts.
        QTest::newRow("folder not a text")
            << doc(R"({"name": "A", "folders": ["AE", 2]})") << false;
        QTest::newRow("quota a number") << doc(R"({"name": "A", "quota": 100})") << false;
        QTest::newRow("reserve a boolean") << doc(R"({"name": "A", "reserve": true})") << false;
        QTest::newRow("volume not an object") << doc(R"("A")") << false;
        QTest::newRow("missing name") << QByteArray(R"({"scheme": "APFS", "createProject": true,
                                                       "volumes": []})")
                                      << false;
        QTest::newRow("missing scheme") << QByteArray(R"({"name": "T", "createProject": true,
                                                        "volumes": []})")
                                        << false;
        // There is no default for this field: a template without it is refused.
        QTest::newRow("missing createProject")
            << QByteArray(R"({"name": "T", "scheme": "APFS", "volumes": []})") << false;
        QTest::newRow("missing volumes")
            << QByteArray(R"({"name": "T", "scheme": "APFS", "createProject": true})") << false;
        QTest::newRow("createProject as text")
            << QByteArray(R"({"name": "T", "scheme": "APFS", "createProject": "yes",
                             "volumes": []})")
            << false;
        QTest::newRow("volumes an object")
            << QByteArray(R"({"name": "T", "scheme": "APFS", "createProject": true,
                             "volumes": {}})")
            << false;
        QTest::newRow("a list at the top") << QByteArray("[]") << false;
        QTest::newRow("not JSON") << QByteArray("{name: T}") << false;
    }

    void decodes()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        QCOMPARE(DriveTemplate::fromJson(json).has_value(), readable);
    }

    void decodesEveryField()
    {
        const auto t = DriveTemplate::fromJson(
            R"({"name": "Doc", "scheme": "exfat", "createProject": false, "volumes": [
                 {"name": "{PROJECT}_A", "avid": "inactive", "spotlight": "on",
                  "folders": ["x", "y/z"], "quota": "100G", "reserve": "10G"},
                 {"name": "B"}]})");
        // Ends the test if decoding failed, so the lines below never look into an empty optional.
        QVERIFY(t);
        QCOMPARE(t->name, "Doc");
        // The scheme is kept in the letter case of the file.
        QCOMPARE(t->scheme, "exfat");
        QCOMPARE(t->createProject, false);
        QCOMPARE(t->volumes.size(), 2);
        const DriveTemplate::Volume& a = t->volumes.first();
        QCOMPARE(a.name, "{PROJECT}_A");
        QCOMPARE(a.avid, AvidPolicy::inactive);
        QCOMPARE(a.spotlight, SpotlightPolicy::on);
        QCOMPARE(a.folders, QStringList({"x", "y/z"}));
        QCOMPARE(a.quota, std::optional<QString>("100G"));
        QCOMPARE(a.reserve, std::optional<QString>("10G"));
        // Compares with a volume that has nothing but a name, so fields missing from the JSON must
        // stay unset.
        QCOMPARE(t->volumes.last(), DriveTemplate::Volume{"B"});
    }

    void defaultTemplateFile()
    {
        const DriveTemplate& t = DriveTemplate::defaultTemplate();
        QCOMPARE(t.name, "Avid project SSD (multi-volume)");
        QCOMPARE(t.scheme, "APFS");
        QVERIFY(t.createProject);
        QStringList volumeNames;
        for (const auto& v : t.volumes) {
            volumeNames << v.name;
            QCOMPARE(v.spotlight, SpotlightPolicy::off);
            QVERIFY(!v.quota && !v.reserve);
            // Each volume of the default is active except the archival one.
            QCOMPARE(v.avid,
                     v.name.endsWith("_ARCHIVAL") ? AvidPolicy::inactive : AvidPolicy::active);
            // Only the graphics volume brings folders; their names are checked after the loop.
            QCOMPARE(v.folders.has_value(), v.name.endsWith("_GFX"));
        }
        QCOMPARE(volumeNames, QStringList({"{PROJECT}_MEDIA", "{PROJECT}_GFX", "{PROJECT}_SFX",
                                           "{PROJECT}_MUSIC", "{PROJECT}_VO", "{PROJECT}_RENDER",
                                           "{PROJECT}_ARCHIVAL"}));
        QCOMPARE(t.volumes.at(1).folders, QStringList({"AE", "Stills", "Exports"}));

        const QByteArray json = t.toJson();
        // Writing and reading again must give an equal template, otherwise the default file would
        // differ from the built-in one.
        QCOMPARE(DriveTemplate::fromJson(json), t);
        // Pretty-printed, sorted keys, no absent fields written as null.
        QVERIFY(json.contains("\n    \"createProject\": true,\n    \"name\""));
        // With sorted keys "avid" comes before "name" within the first volume.
        QVERIFY(json.indexOf("\"avid\"") < json.indexOf("\"name\": \"{PROJECT}_MEDIA\""));
        QVERIFY(!json.contains("quota") && !json.contains("null"));
        // Exactly one volume has folders, so the key may appear only once.
        QCOMPARE(json.count("\"folders\""), 1);
    }

    void firstUseCreatesTheFolderAndTheDefault()
    {
        const QString folder = DriveTemplate::folder();
        QVERIFY(folder.endsWith("/not/yet/there/Berthline/Templates"));
        // Asking for the folder has already created it, before anything is listed.
        QVERIFY(QFileInfo(folder).isDir());
        // The folder is still empty at this point, so this call both writes the default file and
        // returns it.
        const QList<DriveTemplate> all = DriveTemplate::loadAll();
        QCOMPARE(all, QList<DriveTemplate>{DriveTemplate::defaultTemplate()});
        QVERIFY(QFileInfo::exists(folder + "/Avid project SSD.json"));
        QCOMPARE(DriveTemplate::folder(), folder);
    }

    void loadAll_data()
    {
        QTest::addColumn<QStringList>("files"); // name=content pairs, content may be "minimal:N"
        QTest::addColumn<QStringList>("loaded");
        QTest::addColumn<bool>("defaultWritten");

        const QString def = DriveTemplate::defaultTemplate().name;
        QTest::newRow("empty folder") << QStringList() << QStringList{def} << true;
        QTest::newRow("only a text file")
            << QStringList{"notes.txt=hello"} << QStringList{def} << true;
        // A file that cannot be read still counts as a template file: the list stays empty and no
        // default is written beside it.
        QTest::newRow("only a broken template")
            << QStringList{"broken.json={"} << QStringList() << false;
        // The suffix must be in lower case, so this folder counts as having no template.
        QTest::newRow("JSON in capitals is no template")
            << QStringList{"Caps.JSON=minimal:Caps"} << QStringList{def} << true;
        QTest::newRow("broken ones are skipped")
            << QStringList{"a.json=minimal:Beta", "b.json=[]", "c.json=minimal:Alpha"}
            << QStringList{"Alpha", "Beta"} << false;
        // The result follows the template names, ignoring case and taking numbers by value, and
        // not the file names, which would give "Disk 10" first.
        QTest::newRow("file manager order")
            << QStringList{"1.json=minimal:Disk 10", "2.json=minimal:disk 9",
                           "3.json=minimal:alpha"}
            << QStringList{"alpha", "disk 9", "Disk 10"} << false;
        // The slash at the end tells the test to make a directory instead of a file.
        QTest::newRow("a folder named like a template counts but is not read")
            << QStringList{"dir.json/"} << QStringList() << false;
    }

    void loadAll()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, loaded);
        QFETCH(bool, defaultWritten);

        QTemporaryDir dir;
        for (const QString& file : files) {
            const QString name = file.section(u'=', 0, 0);
            // Takes everything after the first equals sign, so the content may contain further
            // ones.
            const QString content = file.section(u'=', 1);
            if (name.endsWith(u'/')) {
                QVERIFY(QDir(dir.path()).mkdir(name));
                continue;
            }
            // The prefix is 8 characters long, so "minimal:Beta" becomes a readable template named
            // "Beta"; other content is written unchanged.
            write(dir.filePath(name),
                  content.startsWith("minimal:") ? minimal(content.mid(8)) : content.toUtf8());
        }
        QCOMPARE(names(DriveTemplate::loadAll(dir.path())), loaded);
        QCOMPARE(QFileInfo::exists(dir.filePath("Avid project SSD.json")), defaultWritten);
    }

    void studioTemplates_data()
    {
        QTest::addColumn<QStringList>("files");  // folder/file=name:scheme, folder user, s1 or s2
        QTest::addColumn<QStringList>("loaded"); // name:scheme
        const QString def = DriveTemplate::defaultTemplate().name + QStringLiteral(":APFS");
        QTest::newRow("the studio's with the user's, by name")
            << QStringList{"user/z.json=Beta:APFS", "s1/a.json=Alpha:APFS", "s2/b.json=Gamma:APFS"}
            << QStringList{"Alpha:APFS", "Beta:APFS", "Gamma:APFS"};
        // Both files name their template "Shared"; the schemes "user" and "studio" show which one
        // was kept.
        QTest::newRow("the user's template of a name wins")
            << QStringList{"user/mine.json=Shared:user", "s1/studio.json=Shared:studio"}
            << QStringList{"Shared:user"};
        // With the same name in both studio folders, the order in which the folders are passed
        // decides: s1 comes before s2.
        QTest::newRow("the first studio folder wins")
            << QStringList{"user/u.json=Mine:APFS", "s1/x.json=Shared:one", "s2/y.json=Shared:two"}
            << QStringList{"Mine:APFS", "Shared:one"};
        // Studio templates do not stand in for the user's own: the default is written and listed
        // all the same.
        QTest::newRow("an empty user folder still gets the default")
            << QStringList{"s1/x.json=Studio SSD:APFS"} << QStringList{def, "Studio SSD:APFS"};
        QTest::newRow("a broken studio template is skipped")
            << QStringList{"user/u.json=Mine:APFS", "s1/x.json={"} << QStringList{"Mine:APFS"};
    }

    void studioTemplates()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, loaded);
        QTemporaryDir dir;
        for (const QString folder : {"user", "s1", "s2"})
            QVERIFY(QDir(dir.path()).mkdir(folder));
        for (const QString& file : files) {
            const QString path = dir.filePath(file.section(u'=', 0, 0));
            const QString content = file.section(u'=', 1);
            // Content that begins with a brace is written raw, for broken files. The rest is split
            // at the colon, so "Beta:APFS" gives the name "Beta" and the scheme "APFS".
            write(path, content.startsWith(u'{')
                            ? content.toUtf8()
                            : minimal(content.section(u':', 0, 0), content.section(u':', 1)));
        }
        // The last folder is never created: a studio folder that does not exist must not disturb
        // the listing.
        const QStringList studio{dir.filePath("s1"), dir.filePath("s2"), dir.filePath("none")};
        QStringList got;
        for (const DriveTemplate& t : DriveTemplate::loadAll(dir.filePath("user"), studio))
            got << t.name + u':' + t.scheme;
        QCOMPARE(got, loaded);
        // The studio's folders are only read.
        for (const QString folder : {"s1", "s2"}) {
            // Counts the files this row put into the folder; a default template written there
            // would make the number too high.
            int expected = 0;
            for (const QString& file : files)
                expected += file.startsWith(folder + u'/') ? 1 : 0;
            QCOMPARE(QDir(dir.filePath(folder)).entryList(QDir::Files).size(), expected);
        }
    }

    void equalNamesKeepFileOrder()
    {
        QTemporaryDir dir;
        // The names differ only in letter case and so rank as equal, which leaves the order to the
        // file names. Writing b before a keeps the order of creation from giving the same result
        // by chance.
        write(dir.filePath("b.json"), minimal("Same", "second"));
        write(dir.filePath("a.json"), minimal("same", "first"));
        write(dir.filePath("c.json"), minimal("SAME", "third"));
        QStringList schemes;
        for (const DriveTemplate& t : DriveTemplate::loadAll(dir.path()))
            schemes << t.scheme;
        QCOMPARE(schemes, QStringList({"first", "second", "third"}));
    }

    void aFifoIsNotWaitedFor()
    {
        QTemporaryDir dir;
        // Opening a pipe for reading blocks until someone opens it for writing, and nobody does
        // here. If loadAll opened it the usual way, the test would hang.
        QCOMPARE(mkfifo(QFile::encodeName(dir.filePath("pipe.json")).constData(), 0600), 0);
        write(dir.filePath("real.json"), minimal("Real"));
        QCOMPARE(names(DriveTemplate::loadAll(dir.path())), QStringList{"Real"});
    }

    void expanded()
    {
        DriveTemplate t;
        t.volumes = {{"{PROJECT}_GFX", AvidPolicy::active, std::nullopt,
                      QStringList{"{PROJECT}/AE"}, "1T", std::nullopt},
                     {"{PROJECT}-{PROJECT}"},
                     {"{project}_lower"},
                     {"Plain"}};
        const auto volumes = t.expanded("COASTLINE");
        QCOMPARE(volumes.at(0).name, "COASTLINE_GFX");
        // The placeholder is replaced in volume names only; folder entries keep it as text.
        QCOMPARE(volumes.at(0).folders, QStringList{"{PROJECT}/AE"});
        QCOMPARE(volumes.at(0).avid, AvidPolicy::active);
        QCOMPARE(volumes.at(0).quota, std::optional<QString>("1T"));
        // Every occurrence within a name is replaced, not just the first.
        QCOMPARE(volumes.at(1).name, "COASTLINE-COASTLINE");
        // The placeholder is recognised in capitals only.
        QCOMPARE(volumes.at(2).name, "{project}_lower");
        QCOMPARE(volumes.at(3).name, "Plain");
        // An empty project name leaves the rest of the volume name, including the underscore.
        QCOMPARE(t.expanded("").at(0).name, "_GFX");
        // The project name goes in literally: "$1" and the backslash must not be taken as
        // replacement patterns.
        QCOMPARE(t.expanded("A $1 \\ B").at(0).name, "A $1 \\ B_GFX");
    }

    void folderInsideVolume_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<std::optional<QString>>("inside");

        // Wraps the expected text in the column's optional type; the rows for refused entries pass
        // an empty optional instead.
        const auto in = [](const char* s) { return std::optional<QString>(QString::fromUtf8(s)); };
        QTest::newRow("one level") << "AE" << in("AE");
        QTest::newRow("two levels") << "AE/Renders" << in("AE/Renders");
        QTest::newRow("dots and slashes tidied") << "./AE//Renders/." << in("AE/Renders");
        // Only a part that is exactly two dots climbs; dots within a longer name are ordinary
        // characters.
        QTest::newRow("names with dots are names") << "..hidden/a..b" << in("..hidden/a..b");
        // An empty entry is accepted and stays empty, which is a different result from being
        // refused.
        QTest::newRow("empty") << "" << in("");
        QTest::newRow("absolute") << "/etc/cron.d" << std::optional<QString>();
        QTest::newRow("climbs out") << "../../etc" << std::optional<QString>();
        // The first ".." only undoes "AE" and the second one leaves the volume, so checking the
        // beginning of the entry is not enough.
        QTest::newRow("climbs out later") << "AE/../../x" << std::optional<QString>();
        // Refused although it would end up inside again: the ".." is not resolved away.
        QTest::newRow("climbs and comes back") << "AE/../AE" << std::optional<QString>();
        // System calls read a path only up to the NUL and would see just "AE", not the entry that
        // was checked.
        QTest::newRow("NUL cuts the path short")
            << QStringLiteral("AE") + QChar(0) + QStringLiteral("/x") << std::optional<QString>();
    }

    void folderInsideVolume()
    {
        QFETCH(QString, entry);
        QFETCH(std::optional<QString>, inside);
        // Compares the optionals themselves, so a refused entry cannot pass for an empty one.
        QCOMPARE(DriveTemplate::folderInsideVolume(entry), inside);
    }
};

QTEST_GUILESS_MAIN(TestDriveTemplate)
#include "tst_drivetemplate.moc"

/*
 * Runs ConfigStore against a real folder on disk and a clock that the tests move by hand, then
 * checks three things side by side: the configuration in memory, the signals published and the
 * exact files left behind. A typical test builds a store, changes it through setConfig or
 * noteSeen, and reads the result back with the small file helpers, decoding it apart from the
 * store. Before each run init supplies a fresh folder and clock, so no test depends on another.
 * Because the clock stands still unless advanced, time stamps in file names and drive records can
 * be compared exactly.
 */
#include "VirtualScheduler.h"
#include "config/ConfigCodec.h"
#include "config/ConfigStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace
{

// Where the virtual clock begins. The time stamps expected below, in file names and in lastSeen,
// are this moment plus what a test advances, so changing it means changing those literals too.
const QDateTime start(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

// A missing file and an empty one both come back as empty bytes; tests that must tell them apart
// ask QFileInfo::exists or list the folder.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because the QTest macros need it. On failure they leave only this helper: the test
// is marked as failed, but its caller carries on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A missing or undecodable file yields the defaults, so a match proves something only when the
// expected configuration differs from them, as edited() does.
AppConfig decodeFile(const QString& path)
{
    const std::optional<AppConfig> config = ConfigCodec::decode(readAll(path));
    return config.value_or(AppConfig());
}

// A configuration that differs from the defaults in several places.
AppConfig edited()
{
    AppConfig config;
    config.defaultPolicy = MountPolicy::ask;
    Project project;
    project.id = QUuid("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"); // fixed: equal on every call
    project.name = QStringLiteral("Feature");
    project.driveIDs = {QStringLiteral("A")};
    config.projects = {project};
    return config;
}

// Builds a pattern that finds the parts in the given order with anything between them: {"a.b",
// "c"} becomes "a\.b.*c". Escaping keeps the dots and slashes of paths literal, and the option
// lets the gap span line breaks in a message.
QRegularExpression mentioning(const QStringList& parts)
{
    QStringList escaped;
    for (const QString& part : parts)
        escaped << QRegularExpression::escape(part);
    return QRegularExpression(escaped.join(QStringLiteral(".*")),
                              QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

// QtTest runs the private slots as tests and takes the rows of a test from the slot of the same
// name ending in _data. The plain private methods are helpers and are not run.
class TestConfigStore : public QObject
{
    Q_OBJECT
private:
    // Owns the folder on disk: replacing or destroying it deletes the folder with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Stores are handed this clock by reference, so a store has to be gone before init replaces
    // it. Tests keep theirs in local variables for that reason.
    std::unique_ptr<VirtualScheduler> m_scheduler;
    QString m_folder;

    // Calling it again in one test acts as a restart: the new store has only the file to learn
    // from.
    std::unique_ptr<ConfigStore> makeStore()
    {
        return std::make_unique<ConfigStore>(m_folder, *m_scheduler);
    }
    QString configPath() const { return m_folder + QStringLiteral("/config.json"); }
    // Hidden entries are included so that a stray temporary cannot go unnoticed. A folder that
    // does not exist also gives an empty list.
    QStringList folderEntries() const
    {
        return QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                        QDir::Name);
    }

private Q_SLOTS:
    // QtTest calls this before each test function and before each data row.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_scheduler = std::make_unique<VirtualScheduler>(start);
        // Neither "config" nor "Berthline" is created here, so a test that needs a file in place
        // before the store starts must call mkpath first.
        m_folder = m_dir->filePath(QStringLiteral("config/Berthline"));
    }

    // An empty or relative value falls back to .config under the home folder; only an absolute
    // path is used, with the application's folder appended.
    void defaultFolder_data()
    {
        QTest::addColumn<QByteArray>("xdgConfigHome"); // "unset": not in the environment
        QTest::addColumn<QString>("expected");

        QTest::newRow("unset") << QByteArray("unset") << "/home/editor/.config/Berthline";
        QTest::newRow("empty") << QByteArray("") << "/home/editor/.config/Berthline";
        QTest::newRow("relative") << QByteArray("conf") << "/home/editor/.config/Berthline";
        QTest::newRow("absolute") << QByteArray("/srv/conf") << "/srv/conf/Berthline";
    }

    void defaultFolder()
    {
        QFETCH(QByteArray, xdgConfigHome);
        QFETCH(QString, expected);
        const QByteArray oldHome = qgetenv("HOME");
        // Recorded apart from the value, because qgetenv returns empty bytes both for an unset
        // variable and for one set to nothing.
        const bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", "/home/editor");
        if (xdgConfigHome == "unset")
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", xdgConfigHome);
        // The environment belongs to the whole process, so the result is held and the old values
        // put back before the comparison: a failing QCOMPARE returns at once and would leave the
        // changed variables to later tests.
        const QString folder = ConfigStore::defaultFolder();
        qputenv("HOME", oldHome);
        if (hadXdg)
            qputenv("XDG_CONFIG_HOME", oldXdg);
        else
            qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(folder, expected);
    }

    void firstStartCreatesFolderAndWritesNothing()
    {
        QVERIFY(!QFileInfo::exists(m_folder));
        const auto store = makeStore();
        // Checked before the listing, since a missing folder would list as empty too.
        QVERIFY(QFileInfo(m_folder).isDir());
        QCOMPARE(folderEntries(), QStringList());
        QVERIFY(store->config() == AppConfig());
        QCOMPARE(store->filePath(), configPath());
        QCOMPARE(store->fileURL(), QUrl::fromLocalFile(configPath()));
    }

    void loadsTheFileWithoutWritingIt()
    {
        QVERIFY(QDir().mkpath(m_folder));
        // Written by hand: compact, unsorted, with a key this version does not know.
        const QByteArray handWritten = R"({"showFreeSpace":false,"defaultPolicy":"ask","x":1})";
        writeAll(configPath(), handWritten);
        const auto store = makeStore();
        QCOMPARE(store->config().defaultPolicy, MountPolicy::ask);
        QCOMPARE(store->config().showFreeSpace, false);
        // Compares bytes, not decoded values: a rewrite by the store would keep the meaning but
        // lose the key order and the unknown key.
        QCOMPARE(readAll(configPath()), handWritten);
        QCOMPARE(folderEntries(), QStringList{"config.json"});
    }

    void changeIsWrittenAndPublished()
    {
        const auto store = makeStore();
        // The signal arrives within the setConfig call, so the spy can be read right after it,
        // without waiting on an event loop.
        QSignalSpy changes(store.get(), &ConfigStore::configChanged);
        store->setConfig(edited());
        QCOMPARE(changes.size(), 1);
        QVERIFY(changes.at(0).at(0).value<AppConfig>() == edited());
        QVERIFY(store->config() == edited());
        QVERIFY(decodeFile(configPath()) == edited());
        QCOMPARE(readAll(configPath()), ConfigCodec::encode(edited()));
        QCOMPARE(folderEntries(), QStringList{"config.json"}); // no temporary file left behind
    }

    void unchangedAssignmentWritesNothing()
    {
        const auto store = makeStore();
        store->setConfig(edited());
        // With the file gone, any write would bring it back, so its absence at the end shows that
        // nothing was written. It also shows that the store compares with its memory and not with
        // the disk.
        QVERIFY(QFile::remove(configPath()));
        QSignalSpy changes(store.get(), &ConfigStore::configChanged);
        store->setConfig(edited());
        store->setConfig(store->config());
        QCOMPARE(changes.size(), 0);
        QVERIFY(!QFileInfo::exists(configPath()));
    }

    // The reason is text the warning must contain: for JSON that parses but holds a bad value, the
    // path of the field with its index. An empty file counts as unreadable, not as a first start.
    void unreadableFileIsKeptBesideAtFirstChange_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("reason");

        QTest::newRow("invalid JSON")
            << QByteArray("{\"defaultPolicy\": \"ask\",\n") << "not valid JSON";
        QTest::newRow("unknown policy")
            << QByteArray(R"({"knownDrives": [{"id": "A", "name": "Media", "size": 1,
                 "lastSeen": "2025-03-01T09:30:00Z", "policy": "sometimes"}]})")
            << "knownDrives[0].policy";
        QTest::newRow("empty file") << QByteArray() << "not valid JSON";
    }

    void unreadableFileIsKeptBesideAtFirstChange()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, reason);
        QVERIFY(QDir().mkpath(m_folder));
        writeAll(configPath(), contents);

        // Starting on an unreadable file gives the defaults in memory and leaves the file as it
        // is, under its own name, until something has to be written.
        const auto store = makeStore();
        QVERIFY(store->config() == AppConfig());
        QCOMPARE(readAll(configPath()), contents);
        QCOMPARE(folderEntries(), QStringList{"config.json"});

        // 3723 s are 1 h 2 min 3 s, so 12:00:00 becomes 13:02:03. The name of the kept file
        // therefore carries the time of the first change, not that of the start.
        m_scheduler->advance(std::chrono::seconds(3723));
        const QString kept = configPath() + QStringLiteral(".unreadable-20260101T130203Z");
        // Has to be set up before the call that warns; the test also fails if no such message
        // comes.
        QTest::ignoreMessage(QtWarningMsg, mentioning({configPath(), reason, kept}));
        store->setConfig(edited());
        QCOMPARE(folderEntries(), (QStringList{"config.json", QFileInfo(kept).fileName()}));
        QCOMPARE(readAll(kept), contents);
        QVERIFY(decodeFile(configPath()) == edited());

        // Only once: the file now holds the user's current configuration.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        AppConfig next = edited();
        next.showFreeSpace = false;
        store->setConfig(next);
        // The live file and the one copy kept by the first change; the second change adds none.
        QCOMPARE(folderEntries().size(), 2);
        QVERIFY(decodeFile(configPath()) == next);
    }

    // The clock is not advanced, so the name for 12:00:00 is already taken, and so is the one
    // ending in "-2". Numbering starts at 2 and goes on to the first free name, here "-3".
    void keptFileNeverReplacesAnEarlierOne()
    {
        QVERIFY(QDir().mkpath(m_folder));
        const QString earlier = configPath() + QStringLiteral(".unreadable-20260101T120000Z");
        writeAll(earlier, "first");
        writeAll(earlier + QStringLiteral("-2"), "second");
        writeAll(configPath(), "third");
        const auto store = makeStore();
        QTest::ignoreMessage(QtWarningMsg, mentioning({configPath(), earlier + "-3"}));
        store->setConfig(edited());
        QCOMPARE(readAll(earlier), QByteArray("first"));
        QCOMPARE(readAll(earlier + "-2"), QByteArray("second"));
        QCOMPARE(readAll(earlier + "-3"), QByteArray("third"));
        QVERIFY(decodeFile(configPath()) == edited());
    }

    // A regular file where the folder should be: neither the folder nor the file can be made,
    // whoever runs the test.
    void unwritableFolderKeepsTheConfigurationInMemory()
    {
        // This is the parent of m_folder, so creating the folder fails on it. Missing permissions
        // would not do, since they do not stop root.
        const QString blocker = m_dir->filePath(QStringLiteral("config"));
        writeAll(blocker, "not a folder");
        const auto store = makeStore();
        QSignalSpy changes(store.get(), &ConfigStore::configChanged);
        QTest::ignoreMessage(QtWarningMsg, mentioning({"Could not save", configPath()}));
        store->setConfig(edited());
        // A failed save does not undo the change: it stays in memory and is published once, like
        // any other.
        QVERIFY(store->config() == edited());
        QCOMPARE(changes.size(), 1);

        // Each later change tries again, and succeeds once the folder can be made.
        QVERIFY(QFile::remove(blocker));
        QVERIFY(QDir().mkpath(m_folder));
        AppConfig next = edited();
        // The configuration must differ from the one in memory, because assigning an equal one is
        // ignored and would not try the save again.
        next.menuLayout = MenuLayout::grouped;
        store->setConfig(next);
        QVERIFY(decodeFile(configPath()) == next);
    }

    void newDriveIsRecordedOnce()
    {
        const auto store = makeStore();
        QSignalSpy changes(store.get(), &ConfigStore::configChanged);
        // The extra half second shows that lastSeen is cut to whole seconds: 1500 ms after the
        // start is recorded as one second after it.
        m_scheduler->advance(std::chrono::milliseconds(1500));
        store->noteSeen("A", "Media", 1000);
        QCOMPARE(changes.size(), 1);
        const QDateTime seen = start.addSecs(1); // whole seconds only
        QVERIFY(store->config().knownDrives ==
                (QList<KnownDrive>{KnownDrive{"A", "Media", 1000, seen, {}, {}, {}}}));
        // Looks at the raw JSON because decoding would hide the difference between a field left
        // out and one written empty. Unset policies must not appear as keys; keys() returns the
        // names sorted.
        const QJsonObject drive = QJsonDocument::fromJson(readAll(configPath()))
                                      .object()
                                      .value("knownDrives")
                                      .toArray()
                                      .at(0)
                                      .toObject();
        QCOMPARE(drive.keys(), (QStringList{"id", "lastSeen", "name", "size"}));
        // What is in memory is what the next start reads.
        QVERIFY(makeStore()->config() == store->config());
    }

    void manyDrivesAreRecordedInOneWrite()
    {
        const auto store = makeStore();
        AppConfig initial;
        // Last seen at the clock's current time, so the later sighting of "K" is both recent and
        // unchanged.
        initial.knownDrives = {KnownDrive{"K", "Kept", 5, start, MountPolicy::ask, {}, {}}};
        store->setConfig(initial);
        // Setting the initial configuration has already cost a write, so the test counts from
        // here.
        const quint64 before = store->writeCount();
        QSignalSpy changes(store.get(), &ConfigStore::configChanged);

        QList<ConfigStore::Sighting> seen;
        for (int i = 0; i < 8; ++i)
            seen.append({QStringLiteral("D%1").arg(i), QStringLiteral("Drive %1").arg(i), i});
        seen.append({"K", "Kept", 5}); // unchanged and recent: no reason to write
        store->noteSeen(seen);
        QCOMPARE(store->writeCount() - before, quint64(1));
        QCOMPARE(changes.size(), 1);
        // The one drive known before plus eight new ones. The known drive stays first and keeps
        // its policy.
        QCOMPARE(store->config().knownDrives.size(), 9);
        QCOMPARE(store->config().knownDrives.first().policy, std::optional(MountPolicy::ask));
        QVERIFY(decodeFile(configPath()) == store->config());

        // The same sightings again within a minute change nothing.
        store->noteSeen(seen);
        QCOMPARE(store->writeCount() - before, quint64(1));
    }

    // Time alone updates lastSeen only when the whole seconds passed exceed 60: 60,999 ms count as
    // 60 and change nothing, 61,000 ms count as 61 and do. A new name or size is recorded at once
    // and takes lastSeen along, even within the minute. At 0 ms only the name differs, as the time
    // is still the same.
    void driveSeenAgain_data()
    {
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QStringList>("changedFields"); // one entry per published change

        QTest::newRow("same, within a minute")
            << 30'000 << "Media" << qint64(1000) << QStringList();
        QTest::newRow("same, a minute") << 60'000 << "Media" << qint64(1000) << QStringList();
        QTest::newRow("same, just under 61 s")
            << 60'999 << "Media" << qint64(1000) << QStringList();
        QTest::newRow("same, over a minute")
            << 61'000 << "Media" << qint64(1000) << QStringList{"lastSeen"};
        QTest::newRow("renamed at once") << 0 << "Media 2" << qint64(1000) << QStringList{"name"};
        QTest::newRow("renamed later")
            << 10'000 << "Media 2" << qint64(1000) << QStringList{"name+lastSeen"};
        QTest::newRow("resized") << 10'000 << "Media" << qint64(2000)
                                 << QStringList{"size+lastSeen"};
        QTest::newRow("renamed and resized after an hour")
            << 3'600'000 << "Media 2" << qint64(2000) << QStringList{"name+size+lastSeen"};
    }

    void driveSeenAgain()
    {
        QFETCH(int, afterMs);
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QStringList, changedFields);
        const auto store = makeStore();
        AppConfig initial;
        // The drive under test comes second and has both policies set, so an update that hits the
        // wrong entry or drops the user's choices is noticed.
        initial.knownDrives = {
            KnownDrive{"B", "Other", 5, start, {}, {}, {}},
            KnownDrive{"A", "Media", 1000, start, MountPolicy::ask, AvidPolicy::active, {}}};
        store->setConfig(initial);
        // Removed so that its presence at the end tells whether noteSeen wrote.
        QVERIFY(QFile::remove(configPath()));

        QSignalSpy changes(store.get(), &ConfigStore::configChanged);
        m_scheduler->advance(std::chrono::milliseconds(afterMs));
        store->noteSeen("A", name, size);

        QStringList seenChanges;
        // Walks through the published configurations, comparing each with the one before it, and
        // notes the changed fields as "name+size+lastSeen" in that fixed order. The list then
        // shows both how many changes were published and what each contained.
        KnownDrive before = initial.knownDrives.at(1);
        for (const QList<QVariant>& change : changes) {
            const KnownDrive after = change.at(0).value<AppConfig>().knownDrives.at(1);
            QStringList fields;
            if (after.name != before.name)
                fields << "name";
            if (after.size != before.size)
                fields << "size";
            if (after.lastSeen != before.lastSeen)
                fields << "lastSeen";
            seenChanges << fields.join('+');
            before = after;
        }
        QCOMPARE(seenChanges, changedFields);

        const KnownDrive& drive = store->config().knownDrives.at(1);
        QCOMPARE(drive.name, name);
        QCOMPARE(drive.size, size);
        // The expected time follows from the row: the start if lastSeen is not listed, else the
        // start plus the whole seconds, by integer division.
        QCOMPARE(drive.lastSeen, changedFields.join(u'+').contains("lastSeen")
                                     ? start.addSecs(afterMs / 1000)
                                     : start);
        QVERIFY(drive.policy == MountPolicy::ask && drive.avid == AvidPolicy::active);
        QVERIFY(store->config().knownDrives.at(0) == initial.knownDrives.at(0));
        // The file exists again exactly when the row expects a change.
        QCOMPARE(QFileInfo::exists(configPath()), !changedFields.isEmpty());
        if (!changedFields.isEmpty())
            QVERIFY(decodeFile(configPath()) == store->config());
    }

    // Shares are looked up as "net:" plus their id in upper case without braces, and they win over
    // a known drive with the same id, even when the share's name is empty. Among known drives with
    // equal ids the first counts. Matching is case-sensitive, so the lower-case form finds
    // neither.
    void knownName_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");

        QTest::newRow("share with empty name")
            << "net:0E4F8C5A-3B1D-4E6F-9A2B-7C8D9E0F1A2B" << QString();
        QTest::newRow("share and known drive") << "net:6BA7B810-9DAD-11D1-80B4-00C04FD430C8"
                                               << "NAS";
        QTest::newRow("known drive, first entry") << "A"
                                                  << "Media";
        QTest::newRow("unknown") << "B"
                                 << "Unknown drive";
        QTest::newRow("ids are exact text") << "net:6ba7b810-9dad-11d1-80b4-00c04fd430c8"
                                            << "Unknown drive";
    }

    void knownName()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        const auto store = makeStore();
        AppConfig config;
        NetworkShare unnamed;
        unnamed.id = QUuid("{0e4f8c5a-3b1d-4e6f-9a2b-7c8d9e0f1a2b}");
        NetworkShare nas;
        nas.id = QUuid("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}");
        nas.name = "NAS";
        config.shares = {unnamed, nas};
        // The first entry shares its id with the NAS share, and the last two share "A", so each
        // name returned shows which entry won.
        config.knownDrives = {
            KnownDrive{"net:6BA7B810-9DAD-11D1-80B4-00C04FD430C8", "Old NAS", 0, start, {}, {}, {}},
            KnownDrive{"A", "Media", 1, start, {}, {}, {}},
            KnownDrive{"A", "Renamed twin", 1, start, {}, {}, {}}};
        store->setConfig(config);
        QCOMPARE(store->knownName(id), expected);
    }

    // Interrupted writes leave "config.json.XXXXXX" beside the file. The first write removes
    // those and nothing else: not the live file under another name, not a kept unreadable file,
    // not names of another length or with digits, not other files' temporaries; and a store that
    // never writes (a start that lost the race to be the one instance) removes nothing.
    void leftoverTemporariesGoAtFirstWrite_data()
    {
        QTest::addColumn<QString>("liveLinkTarget"); // empty: config.json is a plain file
        QTest::addColumn<QStringList>("kept");

        const QStringList unrelated = {
            "config.json.AbCdE", "config.json.AbCdEfG", "config.json.Ab1dEf",
            "config.json.unreadable-20250101T000000Z", "notes.txt", "other.json.AbCdEf",
            // copies made by hand: their names are words, not random letters
            "config.json.backup", "config.json.BACKUP", "config.json.Before"};
        QTest::newRow("plain live file") << QString() << unrelated + QStringList{"config.json"};
        // The link's target looks just like a leftover temporary, but it holds the live
        // configuration; removing it would lose the user's settings.
        QTest::newRow("live file linked to a temporary's name")
            << "config.json.ReAlFl" << unrelated + QStringList{"config.json", "config.json.ReAlFl"};
    }

    void leftoverTemporariesGoAtFirstWrite()
    {
        QFETCH(QString, liveLinkTarget);
        QFETCH(QStringList, kept);
        QVERIFY(QDir().mkpath(m_folder));
        const QByteArray good = ConfigCodec::encode(AppConfig());
        if (liveLinkTarget.isEmpty()) {
            writeAll(configPath(), good);
        } else {
            writeAll(m_folder + u'/' + liveLinkTarget, good);
            // The target is a bare name, which resolves relative to the folder that holds the
            // link.
            QVERIFY(QFile::link(liveLinkTarget, configPath()));
        }
        // Adds two real leftovers, six letters in mixed case, to the names that must survive.
        // Names that exist already are skipped, so the live file keeps its good contents while the
        // others get JSON cut off midway.
        for (const QString& name : kept + QStringList{"config.json.qWeRtY", "config.json.ZZzzYY"})
            if (!QFileInfo::exists(m_folder + u'/' + name))
                writeAll(m_folder + u'/' + name, "{\"showFreeSpace\": fal");
        QCOMPARE(folderEntries().size(), kept.size() + 2);

        auto store = makeStore();
        // Opening the store has removed nothing yet; the cleanup belongs to the first write.
        QCOMPARE(folderEntries().size(), kept.size() + 2);
        store->setConfig(edited());

        // The listing comes sorted by name, while the rows append the live file's names at the
        // end.
        kept.sort();
        QCOMPARE(folderEntries(), kept);
        QCOMPARE(decodeFile(configPath()), edited());
        // Later writes find nothing more to remove.
        store->setConfig(AppConfig());
        QCOMPARE(folderEntries(), kept);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestConfigStore)
#include "tst_configstore.moc"

/*
 * Runs a real ConfigStore on temporary folders and checks which studio folders it reads, how it
 * treats a studio file it cannot use, and what an edit puts into the user's file. init() gives
 * each test and each row an empty folder tree and a new scheduler; a test then writes its files
 * and only after that opens a store with makeStore(). Most checks look at two sides: the live
 * configuration, which joins studio and user, and the user's file, which must hold only the user's
 * part.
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
#include <functional>
#include <memory>
#include <sys/stat.h>

using Edit = std::function<void(AppConfig&)>;
// Lets an edit be a column of test data: a row carries the function and writes() calls it. The
// macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Edit)

namespace
{

const QString studioShare = QStringLiteral("5A000000-0000-4000-8000-000000000001");
// A bare entry, to be put inside a "shares" array. It has no "user" key, and as arrays are
// compared whole, the encoder's output for this share must have none either.
const QByteArray shareJson = "{\"id\": \"5A000000-0000-4000-8000-000000000001\", "
                             "\"name\": \"Media\", \"url\": \"smb://nas/media\"}";
// The same share with one more key, as a whole document: it is what the file and the live
// configuration must both show after the edit.
const QByteArray editedShares =
    "{\"shares\": [{\"id\": \"5A000000-0000-4000-8000-000000000001\", \"name\": \"Media\", "
    "\"url\": \"smb://nas/media\", \"user\": \"editor\"}]}";
// Sets a key and locks it, so an edit of that key can neither show in the live configuration nor
// reach the user's file.
const QByteArray lockedPolicy =
    "{\"defaultPolicy\": \"dontAutoMount\", \"locked\": [\"defaultPolicy\"]}";

// A missing file reads as empty, so writes() can compare before and after even in rows that start
// without a user's file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders too, since init() creates only the top one. A failed check leaves this
// helper but not the test that called it; the test is still marked as failed.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Empty or broken JSON gives an empty object, which then fails in holds() for lack of its keys.
QJsonObject object(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// Each key of `expected` holds the same JSON in `actual`.
bool holds(const QJsonObject& actual, const QByteArray& expected)
{
    // Goes through the expected keys only. Further keys in `actual` are accepted, which is why
    // writes() checks unwanted ones separately.
    const QJsonObject wanted = object(expected);
    for (auto it = wanted.begin(); it != wanted.end(); ++it) {
        if (actual.value(it.key()) != it.value()) {
            qWarning().noquote() << it.key() << "is"
                                 << QJsonDocument(QJsonObject{{"v", actual.value(it.key())}})
                                        .toJson(QJsonDocument::Compact);
            return false;
        }
    }
    // An empty or unreadable expectation counts as a failure, so a row that expects no file must
    // be handled before calling this.
    return !wanted.isEmpty();
}

} // namespace

// Stores are locals of the tests, so they are gone before init() replaces the folder and the
// scheduler they were opened with.
class TestConfigStudio : public QObject
{
    Q_OBJECT
private:
    // Root of everything a test touches; the real home and /etc are not used by the stores made
    // here.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VirtualScheduler> m_scheduler;

    // Nothing creates this folder in advance: in rows without a user's file the store has to make
    // it when it first writes.
    QString userFolder() const { return m_dir->filePath(QStringLiteral("home/Berthline")); }
    QString userFile() const { return userFolder() + QStringLiteral("/config.json"); }
    // Folder 1 is the more important one, as makeStore() lists it first. In many tests folder 2
    // does not exist, which the store must accept.
    QString studioFolder(int n) const
    {
        return m_dir->filePath(QStringLiteral("etc%1/Berthline").arg(n));
    }
    // Each call opens a separate store on the same files, so a second one shows what a restart
    // would read.
    std::unique_ptr<ConfigStore> makeStore()
    {
        return std::make_unique<ConfigStore>(
            userFolder(), QStringList{studioFolder(1), studioFolder(2)}, *m_scheduler);
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and before each row of data, so no row sees
    // files of the one before.
    void init()
    {
        // Replacing the old object also deletes the old folder with its contents.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // A fixed start time keeps the tests independent of the day they run.
        m_scheduler =
            std::make_unique<VirtualScheduler>(QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    }

    // Unset and empty are separate rows because the environment tells them apart, although both
    // must fall back to /etc/xdg.
    void studioFolders_data()
    {
        QTest::addColumn<QByteArray>("xdgConfigDirs"); // "unset": not in the environment
        QTest::addColumn<QStringList>("expected");
        const QString suffix = QStringLiteral("/Berthline");
        QTest::newRow("unset") << QByteArray("unset") << QStringList{"/etc/xdg" + suffix};
        QTest::newRow("empty") << QByteArray("") << QStringList{"/etc/xdg" + suffix};
        // Of the five parts, the first loses its trailing slash, "rel" is relative, the fourth is
        // empty, and the last repeats the first; two folders are left, in the order given.
        QTest::newRow("two, in order, relative and repeated ones left out")
            << QByteArray("/srv/studio/:rel:/etc/xdg::/srv/studio")
            << QStringList{"/srv/studio" + suffix, "/etc/xdg" + suffix};
    }

    // The list is built from the environment of the process, so the test has to change that and
    // put it back.
    void studioFolders()
    {
        QFETCH(QByteArray, xdgConfigDirs);
        QFETCH(QStringList, expected);
        // Kept beside the value because a variable that was empty and one that was not set have to
        // be restored differently.
        const bool had = qEnvironmentVariableIsSet("XDG_CONFIG_DIRS");
        const QByteArray old = qgetenv("XDG_CONFIG_DIRS");
        if (xdgConfigDirs == "unset")
            qunsetenv("XDG_CONFIG_DIRS");
        else
            qputenv("XDG_CONFIG_DIRS", xdgConfigDirs);
        const QStringList folders = ConfigStore::studioFolders();
        if (had)
            qputenv("XDG_CONFIG_DIRS", old);
        else
            qunsetenv("XDG_CONFIG_DIRS");
        // Compared only after the environment is restored: a failing QCOMPARE returns at once and
        // would leave the changed variable to later tests.
        QCOMPARE(folders, expected);
    }

    // The first folder's file cannot be used; the second one's still counts, and the faulty
    // file stays exactly as it was, with one line in the log.
    void unusableStudioFileIsIgnored_data()
    {
        QTest::addColumn<QByteArray>("contents"); // "<none>": no file; "<folder>", "<fifo>"
        QTest::addColumn<QString>("logged");      // empty: nothing
        // A missing file is the normal case and must not be logged.
        QTest::newRow("missing") << QByteArray("<none>") << QString();
        QTest::newRow("corrupt JSON")
            << QByteArray(R"({"defaultPolicy": "ask",)") << "is ignored: not valid JSON";
        // Valid JSON with one bad value is refused like broken JSON, and the log names the key.
        QTest::newRow("unknown policy") << QByteArray(R"({"defaultPolicy": "sometimes"})")
                                        << "is ignored: defaultPolicy: unknown value";
        QTest::newRow("a folder") << QByteArray("<folder>") << "is ignored: not a regular file";
        // Opening a FIFO to read waits until something opens it for writing, so the store must
        // find out what it is before a plain open, or this row would hang.
        QTest::newRow("a FIFO, never waited for")
            << QByteArray("<fifo>") << "is ignored: not a regular file";
    }

    // Contents that begin with "<" are markers for what to create at the path, not bytes to write.
    void unusableStudioFileIsIgnored()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, logged);
        const QString faulty = studioFolder(1) + QStringLiteral("/config.json");
        // Made for the "missing" row as well, so that only the file is absent there.
        QVERIFY(QDir().mkpath(studioFolder(1)));
        if (contents == "<folder>")
            QVERIFY(QDir().mkpath(faulty));
        else if (contents == "<fifo>")
            QCOMPARE(mkfifo(QFile::encodeName(faulty).constData(), 0600), 0);
        else if (contents != "<none>")
            writeAll(faulty, contents);
        // Both values differ from the built-in defaults, flat and mountNormally, so seeing them
        // later proves that this file was read.
        writeAll(studioFolder(2) + QStringLiteral("/config.json"),
                 R"({"menuLayout": "grouped", "defaultPolicy": "dontAutoMount"})");
        // For a missing file this is an invalid time, and two invalid times compare equal below.
        const QDateTime modified = QFileInfo(faulty).lastModified();

        // Must be set up before the store is opened. It takes one matching warning and fails the
        // test if none comes; the path and the text are escaped because both can hold characters
        // special to a pattern.
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QRegularExpression::escape(faulty) + ".*" +
                                                    QRegularExpression::escape(logged)));
        // A warning beyond the expected one fails the test, which also covers the row that expects
        // none.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        const auto store = makeStore();
        QCOMPARE(store->config().menuLayout, MenuLayout::grouped);
        QCOMPARE(store->config().defaultPolicy, MountPolicy::dontAutoMount);

        // A real change makes the store write, so the checks below also cover the moment of
        // saving.
        AppConfig edited = store->config();
        edited.showFreeSpace = false;
        store->setConfig(edited);
        QCOMPARE(QFileInfo(faulty).lastModified(), modified);
        // Only real files are read back; opening the FIFO here would wait without end.
        if (!contents.startsWith('<'))
            QCOMPARE(readAll(faulty), contents);
        // QDir::System is needed to list the FIFO, which is neither a file nor a folder to QDir.
        QCOMPARE(
            QDir(studioFolder(1)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
            contents == "<none>" ? QStringList() : QStringList{"config.json"});
    }

    // Each row gives the files before, an edit of the live configuration, and what must then be in
    // the user's file and in the live configuration.
    void writes_data()
    {
        QTest::addColumn<QByteArray>("studio");
        QTest::addColumn<QByteArray>("user"); // the user's file before; empty: none
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QByteArray>("file"); // keys the user's file holds; empty: not written
        QTest::addColumn<QStringList>("notInFile"); // keys it must not hold
        QTest::addColumn<QByteArray>("live");       // keys of the live configuration

        QTest::newRow("only a locked key edited: no change, nothing written")
            << lockedPolicy << QByteArray()
            << Edit([](AppConfig& c) { c.defaultPolicy = MountPolicy::ask; }) << QByteArray()
            << QStringList() << QByteArray(R"({"defaultPolicy": "dontAutoMount"})");
        // menuLayout was set by nobody and is written with its default, while the locked key is
        // left out although the edit touched it.
        QTest::newRow("a locked key edited beside another: only the other is written")
            << lockedPolicy << QByteArray() << Edit([](AppConfig& c) {
                   c.defaultPolicy = MountPolicy::ask;
                   c.showFreeSpace = false;
               })
            << QByteArray(R"({"showFreeSpace": false, "menuLayout": "flat"})")
            << QStringList{"defaultPolicy", "locked"}
            << QByteArray(R"({"defaultPolicy": "dontAutoMount", "showFreeSpace": false})");
        // Neither the studio's dontAutoMount nor the edit's mountNormally may replace the "ask" on
        // disk; it stays there without effect while the lock holds.
        QTest::newRow("the user's value of a locked key is kept, not deleted")
            << lockedPolicy << QByteArray(R"({"defaultPolicy": "ask"})") << Edit([](AppConfig& c) {
                   c.defaultPolicy = MountPolicy::mountNormally;
                   c.showFreeSpace = false;
               })
            << QByteArray(R"({"defaultPolicy": "ask", "showFreeSpace": false})") << QStringList()
            << QByteArray(R"({"defaultPolicy": "dontAutoMount"})");
        // A copy in the user's file would count as the user's own choice and hide later changes of
        // the studio's value.
        QTest::newRow("a studio value is not copied when something else changes")
            << QByteArray(R"({"defaultPolicy": "ask", "beforeSleep": "nothing"})") << QByteArray()
            << Edit([](AppConfig& c) { c.showFreeSpace = false; })
            << QByteArray(R"({"showFreeSpace": false, "menuLayout": "flat"})")
            << QStringList{"defaultPolicy", "beforeSleep"}
            << QByteArray(R"({"defaultPolicy": "ask", "beforeSleep": "nothing"})");
        // mountNormally is the built-in default and still has to be written: if it were left out,
        // the studio's "ask" would win again.
        QTest::newRow("a studio key the user changes is the user's")
            << QByteArray(R"({"defaultPolicy": "ask"})") << QByteArray()
            << Edit([](AppConfig& c) { c.defaultPolicy = MountPolicy::mountNormally; })
            << QByteArray(R"({"defaultPolicy": "mountNormally"})") << QStringList()
            << QByteArray(R"({"defaultPolicy": "mountNormally"})");
        // The list in the file is empty because the only live share is the studio's; joining by id
        // brings it back at the next start.
        QTest::newRow("a studio share is not copied when something else changes")
            << "{\"shares\": [" + shareJson + "]}" << QByteArray()
            << Edit([](AppConfig& c) { c.menuLayout = MenuLayout::grouped; })
            << QByteArray(R"({"shares": [], "menuLayout": "grouped"})") << QStringList()
            << "{\"shares\": [" + shareJson + "]}";
        // The file gets the complete entry, not just the new user, because a user's share replaces
        // the studio's as a whole.
        QTest::newRow("an unlocked studio share the user edits is copied with the edit")
            << "{\"shares\": [" + shareJson + "]}" << QByteArray()
            << Edit([](AppConfig& c) { c.shares[0].user = QStringLiteral("editor"); })
            << editedShares << QStringList() << editedShares;
        // Both edits are undone by the lock, so nothing differs from before and no write may
        // happen.
        QTest::newRow("locked shares: neither an edit nor a new share is written")
            << "{\"locked\": [\"shares\"], \"shares\": [" + shareJson + "]}" << QByteArray()
            << Edit([](AppConfig& c) {
                   c.shares[0].name = QStringLiteral("Mine");
                   c.shares.append(NetworkShare{});
               })
            << QByteArray() << QStringList() << "{\"shares\": [" + shareJson + "]}";
        QTest::newRow("locked shares beside another edit: the shares stay out of the file")
            << "{\"locked\": [\"shares\"], \"shares\": [" + shareJson + "]}" << QByteArray()
            << Edit([](AppConfig& c) {
                   c.shares[0].name = QStringLiteral("Mine");
                   c.shares.append(NetworkShare{});
                   c.showFreeSpace = false;
               })
            << QByteArray(R"({"shares": [], "showFreeSpace": false})") << QStringList()
            << "{\"shares\": [" + shareJson + "]}";
        // The drive's entry goes to the file because of the spotlight change, but without a
        // policy; the live entry shows the studio's policy and the user's spotlight together.
        QTest::newRow("a locked drive policy is not written with the drive")
            << QByteArray(
                   R"({"locked": ["knownDrives.D.policy"], "knownDrives": [{"id": "D",
                   "name": "Stock", "size": 1, "lastSeen": "2025-01-01T00:00:00Z",
                   "policy": "dontAutoMount"}]})")
            << QByteArray() << Edit([](AppConfig& c) {
                   c.knownDrives[0].policy = MountPolicy::mountNormally;
                   c.knownDrives[0].spotlight = SpotlightPolicy::off;
               })
            << QByteArray(R"({"knownDrives": [{"id": "D", "name": "Stock", "size": 1,
                   "lastSeen": "2025-01-01T00:00:00Z", "spotlight": "off"}]})")
            << QStringList()
            << QByteArray(R"({"knownDrives": [{"id": "D", "name": "Stock", "size": 1,
                   "lastSeen": "2025-01-01T00:00:00Z", "policy": "dontAutoMount",
                   "spotlight": "off"}]})");
    }

    // Writes the files, opens a store, edits a copy of its configuration and hands it back, then
    // checks live values, file and signal.
    void writes()
    {
        QFETCH(QByteArray, studio);
        QFETCH(QByteArray, user);
        QFETCH(Edit, edit);
        QFETCH(QByteArray, file);
        QFETCH(QStringList, notInFile);
        QFETCH(QByteArray, live);
        // The files have to exist before the store does, as its configuration is taken right after
        // it is opened.
        writeAll(studioFolder(1) + QStringLiteral("/config.json"), studio);
        if (!user.isEmpty())
            writeAll(userFile(), user);
        const QByteArray before = readAll(userFile());

        const auto store = makeStore();
        // Attached after the store has loaded, so it counts only the signals that setConfig()
        // causes.
        QSignalSpy changes(store.get(), &ConfigStore::configChanged);
        AppConfig edited = store->config();
        edit(edited);
        store->setConfig(edited);

        QVERIFY(holds(object(ConfigCodec::encode(store->config())), live));
        // Leaves early because holds() fails on an empty expectation. The file must have the same
        // bytes as before, and neither a write nor a signal may be counted.
        if (file.isEmpty()) {
            QCOMPARE(readAll(userFile()), before);
            QCOMPARE(store->writeCount(), quint64(0));
            QCOMPARE(changes.size(), 0);
            return;
        }
        // One setConfig() gives one signal, however many fields the edit changed.
        QCOMPARE(changes.size(), 1);
        const QJsonObject written = object(readAll(userFile()));
        QVERIFY(holds(written, file));
        for (const QString& key : notInFile)
            QVERIFY2(!written.contains(key), qPrintable(key));

        // What was written reads back as the same live configuration.
        const AppConfig now = store->config();
        // Compares the whole configuration, so it also catches a difference in keys the row does
        // not name.
        QVERIFY(makeStore()->config() == now);
    }

    // A sighting gives the user's file an entry for a drive only the studio knew; that entry must
    // not turn the studio's policy into the user's.
    void sightingOfAStudioDriveKeepsItsStudioPolicy()
    {
        writeAll(studioFolder(1) + QStringLiteral("/config.json"),
                 R"({"knownDrives": [{"id": "D", "name": "Stock", "size": 1,
                     "lastSeen": "2025-01-01T00:00:00Z", "policy": "dontAutoMount"}]})");
        const auto store = makeStore();
        // The scheduler is not advanced before the file is read, so the new name has to be on disk
        // when this call returns.
        store->noteSeen(QStringLiteral("D"), QStringLiteral("Renamed"), 2);
        const QJsonObject written = object(readAll(userFile()));
        // A missing list or entry gives an empty object here, so the name check below fails and
        // nothing crashes.
        const QJsonObject entry = written.value("knownDrives").toArray().at(0).toObject();
        QCOMPARE(entry.value("name").toString(), QStringLiteral("Renamed"));
        QVERIFY(!entry.contains("policy"));
        // The default is mountNormally, so this value can only come from the studio's entry,
        // joined with the user's by id.
        QCOMPARE(store->config().policy(QStringLiteral("D")), MountPolicy::dontAutoMount);
    }
};

QTEST_GUILESS_MAIN(TestConfigStudio)
#include "tst_configstudio.moc"

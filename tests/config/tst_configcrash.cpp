#include "VirtualScheduler.h"
#include "config/ConfigCodec.h"
#include "config/ConfigStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>

namespace
{
// The number in the one project's name, "gen-<n>", of a configuration file; -1 when the file
// does not parse or holds something else.
qint64 generationIn(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const std::optional<AppConfig> config = ConfigCodec::decode(file.readAll());
    if (!config || config->projects.size() != 1 || config->knownDrives.size() != 400)
        return -1;
    static const QRegularExpression name(QStringLiteral("^gen-(\\d+)$"));
    const QRegularExpressionMatch match = name.match(config->projects[0].name);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}
} // namespace

class TestConfigCrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A writer killed at any moment leaves a configuration that parses and is either the one
    // before or a later one, never a torn or an empty file; no start of the store mistakes a
    // good file for an unreadable one.
    void killedWriterLosesNothing()
    {
        const int kills = qEnvironmentVariableIntValue("BERTHLINE_CONFIG_KILLS") > 0
                              ? qEnvironmentVariableIntValue("BERTHLINE_CONFIG_KILLS")
                              : 1000;
        QTemporaryDir folder;
        const QString path = folder.filePath("config.json");
        const QString writer = QCoreApplication::applicationDirPath() + "/config_writer";
        QVERIFY(QFile::exists(writer));
        QRandomGenerator random(20261216);
        qint64 last = -1;
        int torn = 0;
        int backwards = 0;
        int interrupted = 0;
        for (int kill = 0; kill < kills; ++kill) {
            QProcess process;
            process.start(writer, {folder.path(), QString::number(last + 1)});
            QVERIFY(process.waitForStarted());
            // Every other kill lands anywhere from the store's start (reading the file) on; the
            // others inside its writes, however slow the start is (sanitizers make it so).
            if (kill % 2 == 1)
                QVERIFY(process.waitForReadyRead(30000));
            // The first writer runs until a configuration is on disk, so that every later kill
            // has one to lose.
            if (kill == 0)
                QVERIFY(QTest::qWaitFor([&] { return generationIn(path) >= 0; }, 60000));
            QThread::usleep(random.bounded(kill % 2 == 1 ? 5000 : 30000));
            ::kill(pid_t(process.processId()), SIGKILL);
            QVERIFY(process.waitForFinished());
            if (process.exitStatus() == QProcess::CrashExit)
                ++interrupted;
            if (!QFile::exists(path)) {
                if (last >= 0)
                    ++torn; // a file once written is never missing
                continue;
            }
            const qint64 now = generationIn(path);
            if (now < 0)
                ++torn;
            else if (now < last)
                ++backwards;
            else
                last = now;
        }
        const QStringList kept =
            QDir(folder.path()).entryList({"config.json.unreadable-*"}, QDir::Files);
        const qsizetype litter = QDir(folder.path()).entryList(QDir::Files).size() - 1;
        qInfo("%d kills (%d while running), last generation %lld, %lld leftover files", kills,
              interrupted, last, qlonglong(litter));
        QCOMPARE(torn, 0);
        QCOMPARE(backwards, 0);
        QVERIFY2(kept.isEmpty(), qPrintable(kept.join(", ")));
        QVERIFY(last >= 0);

        // A clean start that changes something leaves the file alone in its folder, the last
        // configuration in it.
        VirtualScheduler scheduler;
        ConfigStore store(folder.path(), scheduler);
        AppConfig next = store.config();
        next.showFreeSpace = !next.showFreeSpace;
        store.setConfig(next);
        QStringList others = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        QVERIFY(others.removeAll("config.json") == 1);
        // The one thing it may leave: a temporary whose random letters happen to read as a word,
        // which the store cannot tell from a copy made by hand (about one leftover in twenty).
        const QRegularExpression wordLike(QRegularExpression::anchoredPattern(
            "config\\.json\\.([a-z]{6}|[A-Z]{6}|[A-Z][a-z]{5})"));
        for (const QString& other : std::as_const(others))
            QVERIFY2(wordLike.match(other).hasMatch(), qPrintable(other));
        QCOMPARE(generationIn(path), last);
    }
};

QTEST_GUILESS_MAIN(TestConfigCrash)
#include "tst_configcrash.moc"

/*
 * Runs real command-line tools through ToolRunner::run and checks the two things it returns: the
 * text from standard output and standard error together, and a status. The status is the exit
 * code, the number of the signal that ended the tool, or -1 if it could not be started, in which
 * case the text explains why. Elapsed time is checked where a wrong wait would otherwise just make
 * the test slow. Tests that change the process's own state put it back before they compare
 * anything.
 */
#include "disks/ToolRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{

// Far above anything these tools need, far below the 30 s they would sleep if not stopped, so a
// call that waits for the wrong thing fails here instead of passing slowly.
constexpr qint64 returnBoundMs = 5000;

const QString sh = QStringLiteral("/bin/sh");

} // namespace

class TestToolRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void runsTool_data();
    void runsTool();
    void collectsOutputLargerThanPipe();
    void launchFailure_data();
    void launchFailure();
    void backgroundProcessHoldingPipe_data();
    void backgroundProcessHoldingPipe();
    void inheritsEnvironmentAndDirectory();
    void keepsOtherDescriptorsFromTool();

private:
    QTemporaryDir m_dir;
};

void TestToolRunner::initTestCase()
{
    // If this fails, Qt Test skips the test functions, which would otherwise build paths from an
    // invalid directory.
    QVERIFY(m_dir.isValid());
}

void TestToolRunner::runsTool_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<double>("timeout");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");

    QTest::newRow("standard error only")
        << sh << QStringList{"-c", "echo oops >&2"} << 10.0 << 0 << "oops\n";
    QTest::newRow("nothing printed") << "/bin/true" << QStringList{} << 10.0 << 0 << "";
    QTest::newRow("exit status passed through")
        << sh << QStringList{"-c", "echo partial; exit 42"} << 10.0 << 42 << "partial\n";
    // The elapsed-time check in runsTool is what matters here: the call has to return on exit, not
    // after 600 seconds.
    QTest::newRow("quick exit, long time-out")
        << "/bin/echo" << QStringList{"done"} << 600.0 << 0 << "done\n";
    // exec turns the shell into sleep, so the kill hits the one process that holds the pipe.
    // Status 9 is SIGKILL.
    QTest::newRow("killed at time-out, output so far kept")
        << sh << QStringList{"-c", "echo started; exec sleep 30"} << 0.3 << 9 << "started\n";
    // $$ is the shell's own pid, so the tool ends itself with SIGTERM, which is 15.
    QTest::newRow("ended by another signal")
        << sh << QStringList{"-c", "echo going; kill -TERM $$"} << 10.0 << 15 << "going\n";
    // Holds only if both streams share one pipe; with two pipes the order between them would be
    // lost.
    QTest::newRow("streams interleaved in write order")
        << sh << QStringList{"-c", "echo 1; echo 2 >&2; echo 3; echo 4 >&2; echo 5"} << 10.0 << 0
        << "1\n2\n3\n4\n5\n";
    // printf repeats its format for each argument, so every argument shows up in its own brackets
    // and the empty one gives []. A shell in between would split, expand or unquote some of them.
    QTest::newRow("arguments reach the tool unchanged")
        << "/usr/bin/printf"
        << QStringList{"[%s]\\n",    "two  words", "*",        "$HOME", "'single'",
                       "\"double\"", "",           "a;b|c`d`", "~"}
        << 10.0 << 0
        << "[two  words]\n[*]\n[$HOME]\n['single']\n[\"double\"]\n[]\n[a;b|c`d`]\n[~]\n";
    // printf itself turns the octal escapes into bytes: \303\251 is é and \342\202\254 is €.
    QTest::newRow("UTF-8 decoded")
        << "/usr/bin/printf" << QStringList{"Caf\\303\\251 \\342\\202\\254"} << 10.0 << 0
        << QStringLiteral("Café €");
    // The byte \377 never occurs in UTF-8. The valid "ok" around it is dropped as well, while exit
    // code 3 still comes through.
    QTest::newRow("invalid UTF-8: empty output, status kept")
        << sh << QStringList{"-c", "printf 'ok\\377ok'; exit 3"} << 10.0 << 3 << "";
    // These are the first two of the three bytes of €, so the error shows only once the output has
    // ended.
    QTest::newRow("UTF-8 sequence cut off at the end: empty output")
        << sh << QStringList{"-c", "printf 'ok\\342\\202'; exit 4"} << 10.0 << 4 << "";
}

void TestToolRunner::runsTool()
{
    QFETCH(QString, path);
    QFETCH(QStringList, arguments);
    QFETCH(double, timeout);
    QFETCH(int, status);
    QFETCH(QString, output);

    QElapsedTimer clock;
    clock.start();
    const ToolRunner::Result result = ToolRunner::run(path, arguments, timeout);
    // Output is compared before status so that a tool that failed to start shows its error text in
    // the test log.
    QCOMPARE(result.output, output);
    QCOMPARE(result.status, status);
    QVERIFY2(clock.elapsed() < returnBoundMs, qPrintable(QString::number(clock.elapsed())));
}

// A runner that waits for the exit before reading deadlocks once the tool fills the pipe.
void TestToolRunner::collectsOutputLargerThanPipe()
{
    // About 1.3 MB of output, far more than the 64 KiB a Linux pipe holds by default.
    const ToolRunner::Result result = ToolRunner::run("/usr/bin/seq", {"1", "200000"}, 20);
    QCOMPARE(result.status, 0);
    // The output ends in a newline; without SkipEmptyParts the split would give 200001 parts.
    const QStringList lines = result.output.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 200000);
    QCOMPARE(lines.first(), "1");
    QCOMPARE(lines.last(), "200000");
}

void TestToolRunner::launchFailure_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("error");

    // Calls qFatal instead of QVERIFY because QVERIFY returns without a value, which does not
    // compile in a lambda that returns a name.
    const auto makeFile = [this](const QString& name, const QByteArray& content,
                                 QFile::Permissions permissions) {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
        file.close();
        file.setPermissions(permissions);
        return file.fileName();
    };

    QTest::newRow("missing") << m_dir.filePath("no such tool") << ENOENT;
    QTest::newRow("not executable")
        << makeFile("plain", "#!/bin/sh\necho ran\n", QFile::ReadOwner | QFile::WriteOwner)
        << EACCES;
    // Never handed to a shell instead: a text file is not a tool.
    QTest::newRow("executable text without interpreter line")
        << makeFile("script", "echo ran\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        << ENOEXEC;
    // A directory usually has its execute bits set, yet executing it still gives EACCES.
    QTest::newRow("directory") << m_dir.path() << EACCES;
}

void TestToolRunner::launchFailure()
{
    QFETCH(QString, path);
    QFETCH(int, error);

    const ToolRunner::Result result = ToolRunner::run(path, {"x"}, 10);
    QCOMPARE(result.status, -1);
    QVERIFY2(result.output.contains(path), qPrintable(result.output));
    // Both texts come from strerror's wording in this same process, so the comparison does not
    // depend on the language set.
    QVERIFY2(result.output.contains(QString::fromLocal8Bit(std::strerror(error))),
             qPrintable(result.output));
}

// A process the tool leaves behind keeps the pipe open; the call must not wait for it past the
// time-out, whether the tool itself exited or had to be killed.
void TestToolRunner::backgroundProcessHoldingPipe_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("status");

    // $! is the pid of the background sleep, printed so that the test can end it. The shell exits
    // at once, but the sleep has inherited its output pipe.
    QTest::newRow("tool exited") << "sleep 30 & echo $!; exit 7" << 7;
    QTest::newRow("tool killed") << "sleep 30 & echo $!; exec sleep 30" << 9;
}

void TestToolRunner::backgroundProcessHoldingPipe()
{
    QFETCH(QString, script);
    QFETCH(int, status);

    QElapsedTimer clock;
    clock.start();
    const ToolRunner::Result result = ToolRunner::run(sh, {"-c", script}, 0.5);
    // Taken before the clean-up, so the bound covers the call alone.
    const qint64 elapsed = clock.elapsed();

    bool isNumber = false;
    // A failed conversion gives 0, and kill(0) would signal the test's own process group; hence
    // both conditions. The kill comes before the checks because a failed check returns at once and
    // would leave the sleep running.
    const pid_t leftBehind = result.output.trimmed().toInt(&isNumber);
    if (isNumber && leftBehind > 0)
        ::kill(leftBehind, SIGKILL);
    QVERIFY2(isNumber, qPrintable(result.output));
    QCOMPARE(result.status, status);
    QVERIFY2(elapsed < returnBoundMs, qPrintable(QString::number(elapsed)));
}

void TestToolRunner::inheritsEnvironmentAndDirectory()
{
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    qputenv("BERTHLINE_SHELL_PROBE", "value with  spaces");

    // pwd -P resolves symbolic links, which is why the answer is compared with the canonical path
    // of the temporary directory.
    const ToolRunner::Result result =
        ToolRunner::run(sh, {"-c", "printf '%s|%s' \"$BERTHLINE_SHELL_PROBE\" \"$(pwd -P)\""}, 10);

    // The variable and the current directory belong to the whole process, so they are restored
    // before the comparisons, which return on failure.
    qunsetenv("BERTHLINE_SHELL_PROBE");
    QDir::setCurrent(previous);
    QCOMPARE(result.status, 0);
    QCOMPARE(result.output, "value with  spaces|" + QDir(m_dir.path()).canonicalPath());
}

// A descriptor some other part of the process opened without close-on-exec must not reach the
// tool (a pipe end held there would keep someone's end of file away).
void TestToolRunner::keepsOtherDescriptorsFromTool()
{
    const int stray = ::open("/dev/null", O_RDONLY); // no O_CLOEXEC on purpose
    // If one of descriptors 0 to 2 had been closed, open would have reused it and the test would
    // look at a standard stream.
    QVERIFY(stray > STDERR_FILENO);
    // With stray 5 the loop tests 1, 2 and 5 in the shell's own descriptor folder. Finding 1 and 2
    // proves that the probe works, and the final true keeps the status 0 when the last test is
    // false.
    const QString check =
        QStringLiteral("for n in 1 2 %1; do [ -e /proc/$$/fd/$n ] && printf '%s ' "
                       "$n; done; true")
            .arg(stray);
    const ToolRunner::Result result = ToolRunner::run(sh, {"-c", check}, 10);
    ::close(stray);
    QCOMPARE(result.status, 0);
    QCOMPARE(result.output, "1 2 ");
}

QTEST_GUILESS_MAIN(TestToolRunner)
#include "tst_toolrunner.moc"

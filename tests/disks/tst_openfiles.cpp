/*
 * Checks how OpenFiles finds the programs that hold a folder. Its two text helpers, path
 * containment and the reading of a maps file, are tested alone; then the whole search runs over a
 * temporary directory laid out like /proc. For that search a data row lists FakeProcess values,
 * make() turns each into links and files, and programsUnder is pointed at the result. The last
 * test starts real child processes and compares the search with AppsUsing; it is skipped when lsof
 * is not found.
 */
#include "FakeWorkspace.h"
#include "disks/AppsUsing.h"
#include "disks/OpenFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// Need not exist: the fake links may dangle, so the search has to go by the text of a link and not
// by opening its target.
const QString share = QStringLiteral("/run/user/1000/gvfs/smb-share:server=nas,share=media");

// One process of a made-up process table: what its links point at, its maps and its command.
struct FakeProcess {
    FakeProcess(int pid = 0, const QString& command = {}) : pid(pid), command(command) {}
    int pid = 0;
    QString command;
    // The default cwd and exe lie outside the share, so a fake process holds the share just
    // through the field that a row changes.
    QString cwd = QStringLiteral("/home/ed");
    QString exe = QStringLiteral("/usr/bin/x");
    // Link targets by descriptor number: the first entry becomes fd/0, the next fd/1.
    QStringList fds;
    QString maps;
};

bool write(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Lays out root/<pid> with links for cwd, root, exe and each descriptor, and text files for comm
// and maps. The first failure stops the later steps and gives false. A pid used twice under one
// root fails too, because QFile::link does not replace an existing name.
bool make(const QString& root, const FakeProcess& p)
{
    const QString dir = root + u'/' + QString::number(p.pid);
    if (!QDir().mkpath(dir + QStringLiteral("/fd")))
        return false;
    // The root link is "/", which contains the share but does not lie in it, so it must not count
    // as a hold.
    bool ok = QFile::link(p.cwd, dir + QStringLiteral("/cwd")) &&
              QFile::link(QStringLiteral("/"), dir + QStringLiteral("/root")) &&
              QFile::link(p.exe, dir + QStringLiteral("/exe")) &&
              write(dir + QStringLiteral("/comm"), p.command.toUtf8() + '\n') &&
              write(dir + QStringLiteral("/maps"), p.maps.toUtf8());
    for (int i = 0; i < p.fds.size(); ++i)
        ok = ok && QFile::link(p.fds[i], dir + QStringLiteral("/fd/") + QString::number(i));
    return ok;
}
} // namespace

// Stands outside the anonymous namespace because the macro specialises a Qt template, which has to
// happen at global scope.
Q_DECLARE_METATYPE(QList<FakeProcess>)

class TestOpenFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isUnder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("under");

        QTest::newRow("the folder itself") << share << share << true;
        QTest::newRow("a file inside") << share + "/Day 1/A001.mov" << share << true;
        // A bare prefix test would accept this one: the text starts with the whole share path but
        // goes on with "-old", not with a slash.
        QTest::newRow("a look-alike sibling") << share + "-old/x" << share << false;
        QTest::newRow("a shorter name") << share.chopped(1) << share << false;
        // Linux adds " (deleted)" to the link text of a file that was unlinked while open. Such a
        // file still counts as a hold.
        QTest::newRow("deleted file inside") << share + "/a.mov (deleted)" << share << true;
        QTest::newRow("the folder itself, deleted") << share + " (deleted)" << share << true;
        QTest::newRow("not a file") << "socket:[12345]" << share << false;
        QTest::newRow("nothing") << "" << share << false;
        // The folder "/" already ends in a slash; adding another before comparing would look for
        // "//" and match nothing.
        QTest::newRow("the root holds everything") << "/tmp/x"
                                                   << "/" << true;
    }

    void isUnder()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(bool, under);
        QCOMPARE(OpenFiles::isUnder(path, folder), under);
    }

    void mappedFiles_data()
    {
        QTest::addColumn<QString>("maps");
        QTest::addColumn<QStringList>("files");

        // Five mappings give two files: vlc is mapped twice but listed once, the nameless line and
        // [stack] are no files, and the order is that of first appearance.
        QTest::newRow("files, anonymous and kernel mappings")
            << "55d0-55d1 r--p 00000000 08:01 1234   /usr/bin/vlc\n"
               "55d1-55d2 r-xp 00001000 08:01 1234   /usr/bin/vlc\n"
               "7f00-7f01 rw-p 00000000 00:00 0 \n"
               "7ffd-7ffe rw-p 00000000 00:00 0      [stack]\n"
               "7f02-7f03 r--s 00000000 00:2f 99     " +
                   share + "/Day 1/proxy.mov\n"
            << QStringList{"/usr/bin/vlc", share + "/Day 1/proxy.mov"};
        // Five fields come before the name (1-2, r--p, 0, 08:01, 7); the rest of the line is the
        // name, blanks included.
        QTest::newRow("blanks in a name stay") << "1-2 r--p 0 08:01 7 /media/ed/My Disk/a b.mxf\n"
                                               << QStringList{"/media/ed/My Disk/a b.mxf"};
        QTest::newRow("short and empty lines") << "1-2 r--p\n\n" << QStringList{};
    }

    void mappedFiles()
    {
        QFETCH(QString, maps);
        QFETCH(QStringList, files);
        QCOMPARE(OpenFiles::mappedFiles(maps.toUtf8()), files);
    }

    void programsUnder_data()
    {
        QTest::addColumn<QList<FakeProcess>>("processes");
        QTest::addColumn<QStringList>("programs");

        // The processes that follow each hold the share in one way at most, so a row that fails
        // points at the kind of hold that was missed.
        FakeProcess idle{10, "bash"};
        FakeProcess writer{20, "ffmpeg"};
        writer.fds = {"/dev/null", "pipe:[77]", share + "/Day 1/A001.mov"};
        FakeProcess inside{30, "bash"};
        inside.cwd = share + "/Day 1";
        FakeProcess mapper{40, "resolve"};
        mapper.maps = "1-2 r--s 0 00:2f 9 " + share + "/proxy.mov\n";
        FakeProcess runner{50, "render-helper"};
        runner.exe = share + "/bin/render-helper";
        FakeProcess lookAlike{60, "vlc"};
        lookAlike.fds = {share + "-old/x.mov"};
        FakeProcess sameName{70, "ffmpeg"};
        sameName.fds = {share + "/b.mov"};

        QTest::newRow("nobody") << QList<FakeProcess>{idle, lookAlike} << QStringList{};
        // Processes are listed from pid 50 down to 10, but the answer is expected in rising pid
        // order: 20, 30, 40, 50.
        QTest::newRow("open file, working folder, mapped file, program file")
            << QList<FakeProcess>{runner, mapper, inside, writer, idle}
            << QStringList{"ffmpeg", "bash", "Resolve", "render-helper"};
        QTest::newRow("one program with two processes, listed once")
            << QList<FakeProcess>{sameName, writer, lookAlike} << QStringList{"ffmpeg"};
    }

    // A made-up process table, so every kind of hold can be shown without real programs.
    void programsUnder()
    {
        QFETCH(QList<FakeProcess>, processes);
        QFETCH(QStringList, programs);
        QTemporaryDir proc;
        for (const FakeProcess& process : processes)
            QVERIFY(make(proc.path(), process));
        // Not processes: skipped.
        QVERIFY(QDir(proc.path()).mkpath("self"));
        QVERIFY(write(proc.filePath("uptime"), "1.0 2.0\n"));
        // Just pid 40 has an application name, so "resolve" is reported as "Resolve"; the others
        // fall back to the command name in comm.
        const auto nameOf = [](qint32 pid) -> std::optional<QString> {
            if (pid == 40)
                return QStringLiteral("Resolve");
            return std::nullopt;
        };
        QCOMPARE(OpenFiles::programsUnder(share, nameOf, proc.path()), programs);
    }

    // The real process table gives the same answer as lsof for folders that are not mount
    // points, as a share in GVfs's FUSE folder is.
    void sameAnswerAsLsof()
    {
        if (AppsUsing::lsofPath().isEmpty())
            QSKIP("lsof is not installed");
        QTemporaryDir volume;
        QTemporaryDir bin;
        QVERIFY(QDir(volume.path()).mkpath("Day 1"));
        const QString helper = bin.filePath("render-helper");
        const QString writerProgram = bin.filePath("clip-writer");
        QVERIFY(QFile::copy("/bin/sleep", helper));
        QVERIFY(QFile::copy("/bin/sleep", writerProgram));
        // inside holds the volume by its working folder, runner holds bin by its program file, and
        // writer holds a file in Day 1 as well as its program in bin.
        QProcess inside;
        QProcess runner;
        QProcess writer;
        inside.setWorkingDirectory(volume.path());
        runner.setWorkingDirectory("/");
        writer.setWorkingDirectory("/");
        inside.start("sleep", {"60"});
        runner.start(helper, {"60"});
        // Descriptor 3 stays open across exec, and exec keeps the pid, so the copied sleep ends up
        // holding the file. The extra "sh" becomes $0, which makes the volume $1 and the program
        // $2.
        writer.start("sh", {"-c", "exec 3>\"$1/Day 1/A001.mov\" && exec \"$2\" 60", "sh",
                            volume.path(), writerProgram});
        QVERIFY(inside.waitForStarted() && runner.waitForStarted() && writer.waitForStarted());
        FakeWorkspace workspace;
        workspace.setName(inside.processId(), "Cut Room");
        const auto nameOf = [&](qint32 pid) { return workspace.applicationName(pid); };
        const auto sorted = [](QStringList list) {
            list.sort();
            return list;
        };
        // The writer's file is opened before its program starts: wait until both are seen.
        QVERIFY(QTest::qWaitFor(
            [&] { return OpenFiles::programsUnder(volume.path(), nameOf).size() == 2; }));
        // Expected holders: inside and writer for the volume, writer alone for Day 1, runner and
        // writer for bin.
        for (const QString& folder : {volume.path(), volume.filePath("Day 1"), bin.path()}) {
            const QStringList lsof =
                sorted(AppsUsing::appsUsing(QUrl::fromLocalFile(folder), workspace));
            // Two empty lists would compare equal and prove nothing, so an empty lsof answer fails
            // first.
            QVERIFY2(!lsof.isEmpty(), qPrintable(folder));
            QCOMPARE(sorted(OpenFiles::programsUnder(folder, nameOf)), lsof);
        }
        for (QProcess* p : {&inside, &runner, &writer}) {
            // Waiting after the kill also reaps the child, so its entry has left the process table
            // before the last check.
            p->kill();
            p->waitForFinished();
        }
        QCOMPARE(OpenFiles::programsUnder(volume.path(), nameOf), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestOpenFiles)
#include "tst_openfiles.moc"

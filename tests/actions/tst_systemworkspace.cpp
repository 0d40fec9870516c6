/*
 * Runs SystemWorkspace against live child processes, mostly a copy of sleep put in a temporary
 * folder under a chosen name, so the test decides what the workspace finds. It checks whether a
 * running Media Composer is recognised, which desktop entry names a given pid, and that opening an
 * entry launches its command. The program copy is made once in initTestCase and shared; the tests
 * that start it also kill it and wait for its end, so one test's process cannot match in the next.
 */
#include "VirtualScheduler.h"
#include "platform/Background.h"
#include "platform/SystemWorkspace.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Real processes and real desktop entries: the workspace reads /proc and the entry files.
class TestSystemWorkspace : public QObject
{
    Q_OBJECT
    VirtualScheduler m_scheduler;
    // Built on m_scheduler, so it has to stay declared after it: members are constructed in this
    // order and destroyed in reverse.
    Background m_background{m_scheduler};

    QTemporaryDir m_bin;
    QString m_program; // a copy of sleep under a name of our own

    // Creates the missing parent folders first, which "kde/cutroom.desktop" needs. The file closes
    // on return, so a caller can have the entry read straight away.
    static bool write(const QString& path, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_program = m_bin.filePath("cut-room");
        // QFile::copy carries the permissions over, so the copy can be executed.
        QVERIFY(QFile::copy("/bin/sleep", m_program));
        QVERIFY(QFile::link(m_program, m_bin.filePath("cut-room-link")));
    }

    void mediaComposer_data()
    {
        QTest::addColumn<QString>("program");   // file name the copy of sleep gets
        QTest::addColumn<QString>("startedAs"); // argv[0], empty: the program's path
        QTest::addColumn<bool>("running");

        QTest::newRow("program file") << "AvidMediaComposer"
                                      << "" << true;
        // Here the name stands in argv[0] alone; the file on disk is called wine-preloader.
        QTest::newRow("under Wine") << "wine-preloader"
                                    << "C:\\Program Files\\Avid\\AvidMediaComposer.exe" << true;
        // Rules out matching by prefix. Linux cuts a process's comm to 15 characters,
        // "AvidMediaCompos" for this row and the first alike, so that field could not tell them
        // apart.
        QTest::newRow("a helper of a similar name") << "AvidMediaComposerHelper"
                                                    << "" << false;
    }

    void mediaComposer()
    {
        QFETCH(QString, program);
        QFETCH(QString, startedAs);
        QFETCH(bool, running);
        SystemWorkspace workspace(m_background);
        // A real instance would make the "false" row and the closing check fail for reasons
        // outside the test.
        if (workspace.isMediaComposerRunning())
            QSKIP("Media Composer runs on this machine");
        QTemporaryDir dir;
        const QString path = dir.filePath(program);
        QVERIFY(QFile::copy("/bin/sleep", path));
        QProcess process;
        // After -c and its script, bash takes the next argument as $0 and the one after as $1: $0
        // is startedAs, $1 the path of the copy. exec keeps the pid, so kill() below reaches the
        // sleep itself.
        if (startedAs.isEmpty())
            process.start(path, {"60"});
        else // bash's exec -a sets the argv[0] a Wine loader would show
            process.start("bash", {"-c", "exec -a \"$0\" \"$1\" 60", startedAs, path});
        QVERIFY(process.waitForStarted());
        QTRY_COMPARE(workspace.isMediaComposerRunning(), running); // until bash has exec'd
        process.kill();
        process.waitForFinished();
        // waitForFinished() has reaped the child by now, so its /proc entry is gone.
        QVERIFY(!workspace.isMediaComposerRunning());
    }

    void applicationName_data()
    {
        // arg() fills in %1 and leaves field codes such as %F and %U as they are, since they are
        // not numbered.
        QTest::addColumn<QString>("entry"); // %1: the program's path
        QTest::addColumn<QString>("name");

        const QString head = "[Desktop Entry]\nType=Application\nName=Cut Room\n";
        QTest::newRow("absolute path") << head + "Exec=%1 %F\n"
                                       << "Cut Room";
        QTest::newRow("quoted path") << head + "Exec=\"%1\" --new-window %U\n"
                                     << "Cut Room";
        QTest::newRow("bare program name") << head + "Exec=cut-room\n"
                                           << "Cut Room";
        // The assignments after env have to be passed over to reach cut-room.
        QTest::newRow("through env") << head + "Exec=env GDK_BACKEND=x11 LANG=C cut-room %F\n"
                                     << "Cut Room";
        // Becomes the path of cut-room-link, whose own file name differs from the running
        // program's; the match depends on following the link.
        QTest::newRow("through a link") << head + "Exec=%1-link\n"
                                        << "Cut Room";
        QTest::newRow("escaped name")
            << "[Desktop Entry]\nType=Application\nName=Cut\\sRoom\\\\Pro\nExec=cut-room\n"
            << "Cut Room\\Pro";
        QTest::newRow("another program") << head + "Exec=cut-room-pro\n"
                                         << "";
        QTest::newRow("deleted entry") << head + "Hidden=true\nExec=cut-room\n"
                                       << "";
        QTest::newRow("not an application")
            << "[Desktop Entry]\nType=Link\nName=Cut Room\nExec=cut-room\n"
            << "";
        // The head has no Exec, so the one in the action group must not be taken for the entry's
        // own.
        QTest::newRow("Exec of another group")
            << head + "[Desktop Action new]\nName=New\nExec=cut-room\n"
            << "";
        QTest::newRow("no name") << "[Desktop Entry]\nType=Application\nExec=cut-room\n"
                                 << "";
    }

    void applicationName()
    {
        QFETCH(QString, entry);
        QFETCH(QString, name);
        QTemporaryDir apps;
        QVERIFY(write(apps.filePath("org.example.CutRoom.desktop"), entry.arg(m_program).toUtf8()));
        SystemWorkspace workspace(m_background, {apps.path()});
        QProcess process;
        process.start(m_program, {"60"});
        // Returns once the program has been exec'd, so /proc already shows cut-room and no polling
        // is needed, unlike the detour through bash above.
        QVERIFY(process.waitForStarted());
        // value_or folds "no entry" into an empty string, which is how the rows write it.
        const std::optional<QString> found = workspace.applicationName(process.processId());
        QCOMPARE(found.value_or(QString()), name);
        process.kill();
        process.waitForFinished();
    }

    void entryPrecedenceAndLanguage()
    {
        QTemporaryDir user;
        QTemporaryDir system;
        const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Cut Room\n"
                                 "Name[de]=Schnittraum\nExec=cut-room\n";
        // The sub-folder becomes part of the entry's id: kde/cutroom.desktop has the id
        // kde-cutroom.desktop, the file name used for the user's entry below.
        QVERIFY(write(system.filePath("kde/cutroom.desktop"), entry));
        QProcess process;
        process.start(m_program, {"60"});
        QVERIFY(process.waitForStarted());
        const qint64 pid = process.processId();

        // Entries in sub-folders count; the user's language picks the name.
        QCOMPARE(SystemWorkspace(m_background, {user.path(), system.path()}).applicationName(pid),
                 "Cut Room");
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(SystemWorkspace(m_background, {user.path(), system.path()}).applicationName(pid),
                 "Schnittraum");
        // The default locale is global to the process, so it is put back for what runs next.
        QLocale::setDefault(QLocale::c());
        // A user's entry of the same id hides the system's.
        QVERIFY(write(user.filePath("kde-cutroom.desktop"),
                      "[Desktop Entry]\nType=Application\nName=Cut Room\nHidden=true\n"));
        QCOMPARE(SystemWorkspace(m_background, {user.path(), system.path()}).applicationName(pid),
                 std::nullopt);

        // The last check leaves out the user's folder: with the hiding entry out of play, a
        // missing name can come only from the ended process.
        process.kill();
        process.waitForFinished();
        // A process that has ended has no name.
        QCOMPARE(SystemWorkspace(m_background, {system.path()}).applicationName(pid), std::nullopt);
    }

    // A desktop entry chosen as what a project opens starts its application.
    void openStartsADesktopEntry()
    {
        SystemWorkspace workspace(m_background);
        QTemporaryDir dir;
        const QString marker = dir.filePath("started");
        const QString entry = dir.filePath("resolve.desktop");
        QVERIFY(write(entry, "[Desktop Entry]\nType=Application\nName=Resolve\nExec=touch " +
                                 QFile::encodeName(marker) + "\n"));
        workspace.open(entry);
        // Each poll first runs what is due on the virtual scheduler, then looks for the file that
        // touch creates. The inner parentheses keep the comma from splitting the macro's argument.
        QTRY_VERIFY((m_scheduler.runPending(), QFile::exists(marker)));
    }
};

QTEST_GUILESS_MAIN(TestSystemWorkspace)
#include "tst_systemworkspace.moc"

/*
 * Drives LoginItem against real files: each test gets its own temporary home and config folder,
 * switches the autostart entry on or off or writes one by hand, and checks what is on disk.
 * Outside programs judge the result, desktop-file-validate for the form of an entry and gio for
 * what its Exec line really starts. The environment has to supply DESKTOP_FILE_VALIDATE and
 * PACKAGING_DIR, as the validator and the packaged entries are found only through them.
 */
#include "app/LoginItem.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// desktop-file-validate's verdict on a file: its output, empty when the file is valid.
QString validate(const QString& path)
{
    QProcess process;
    // Both channels are merged so that a complaint reaches the result whichever stream it is
    // printed on.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(qEnvironmentVariable("DESKTOP_FILE_VALIDATE"), {path});
    // This is also false when the program cannot be started. The text returned is not empty, so a
    // missing validator fails the callers' comparison with an empty string.
    if (!process.waitForFinished(10000))
        return QStringLiteral("desktop-file-validate did not run");
    const QString output = QString::fromUtf8(process.readAll());
    // A warning with exit code 0 still counts as a complaint. The suffix keeps a failure without
    // any output from looking like a valid file.
    return process.exitCode() == 0 ? output : output + QStringLiteral("(failed)");
}

// Missing parent folders are created first. The QFile closes on return, so the content is on disk
// before the caller goes on.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestLoginItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void enableWritesAValidEntryAndDisableRemovesIt();
    void entryPathFollowsXdgConfigHome();
    void hiddenEntriesAreOff_data();
    void hiddenEntriesAreOff();
    void execLineStartsExactlyThatProgram_data();
    void execLineStartsExactlyThatProgram();
    void refusesPathsAnEntryCannotCarry();
    void packagedEntriesAreValid_data();
    void packagedEntriesAreValid();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLoginItem::init()
{
    // Qt Test calls init() before each data row too, so no row sees an entry left by another.
    // Assigning the new folder deletes the previous one.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // HOME is moved as well as XDG_CONFIG_HOME because the entry path falls back to it; otherwise
    // a test could touch the real login items of whoever runs it.
    qputenv("HOME", QFile::encodeName(m_dir->filePath("home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath("config")));
}

void TestLoginItem::enableWritesAValidEntryAndDisableRemovesIt()
{
    const QString path = m_dir->filePath("config/autostart/io.github.berthline.Berthline.desktop");
    QCOMPARE(LoginItem::entryPath(), path);
    QVERIFY(!LoginItem::isEnabled());

    QString error;
    QVERIFY2(LoginItem::enable("/opt/Berthline/bin/berthline", &error), qPrintable(error));
    QVERIFY(QFile::exists(path));
    QVERIFY(LoginItem::isEnabled());
    QCOMPARE(validate(path), QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The line breaks at both ends pin the whole line: the program is quoted, and the argument
    // stands outside the quotes.
    QVERIFY2(text.contains("\nExec=\"/opt/Berthline/bin/berthline\" --background\n"),
             qPrintable(text));

    QVERIFY(LoginItem::disable(&error));
    QVERIFY(!QFile::exists(path));
    QVERIFY(!LoginItem::isEnabled());
    // Disabling again with no entry left is a success, not an error.
    QVERIFY(LoginItem::disable(&error));
}

void TestLoginItem::entryPathFollowsXdgConfigHome()
{
    const QString tail = QStringLiteral("/autostart/io.github.berthline.Berthline.desktop");
    // A relative value is treated like an unset one: both lead to .config under HOME.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    QCOMPARE(LoginItem::entryPath(), m_dir->filePath("home/.config") + tail);
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(LoginItem::entryPath(), m_dir->filePath("home/.config") + tail);
    // Nothing has created home/.config/autostart at this point, so enable() has to make the
    // folders itself. It is also called without an error string here.
    QVERIFY(LoginItem::enable("/usr/bin/berthline"));
    QVERIFY(QFile::exists(m_dir->filePath("home/.config") + tail));
}

void TestLoginItem::hiddenEntriesAreOff_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("enabled");

    const QByteArray head = "[Desktop Entry]\nType=Application\nName=Berthline\nExec=berthline\n";
    QTest::newRow("plain") << head << true;
    QTest::newRow("hidden") << head + "Hidden=true\n" << false;
    QTest::newRow("hidden, blanks around") << head + "Hidden = true \n" << false;
    QTest::newRow("not hidden") << head + "Hidden=false\n" << true;
    QTest::newRow("hidden in another group")
        << head + "[Desktop Action Mount]\nName=Mount\nHidden=true\n"
        << true;
    QTest::newRow("key case matters") << head + "hidden=true\n" << true;
}

void TestLoginItem::hiddenEntriesAreOff()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, enabled);

    // The entry is written by hand rather than through enable(), so isEnabled() is judged on the
    // file's content alone.
    writeFile(LoginItem::entryPath(), content);
    QCOMPARE(LoginItem::isEnabled(), enabled);
}

void TestLoginItem::execLineStartsExactlyThatProgram_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("gioLoads");

    QTest::newRow("plain") << "bin" << true;
    QTest::newRow("blank") << "My Apps" << true;
    QTest::newRow("shell characters") << "a;b&c|d$HOME`id`(x)<y>*?#~" << true;
    QTest::newRow("quotes") << "it's \"quoted\"" << true;
    // After C++ unescaping the folder is back\slash\\two, with one backslash and then two in a
    // row, so an escaping step that merges or drops one is noticed.
    QTest::newRow("backslashes") << "back\\slash\\\\two" << true;
    // "%" is written "%%" as entries require; GLib looks for the program before undoing that
    // and refuses to load the entry, which fails safe: nothing else is started.
    QTest::newRow("field codes") << "100%u %f %%" << false;
}

// The entry is read back by the desktop's own launcher: whatever the path holds, exactly that
// program starts, with exactly the background argument.
void TestLoginItem::execLineStartsExactlyThatProgram()
{
    QFETCH(QString, folder);
    QFETCH(bool, gioLoads);

    const QString gio = QStandardPaths::findExecutable("gio");
    if (gio.isEmpty())
        QSKIP("gio (libglib2.0-bin) is not installed");
    const QString programFolder = m_dir->filePath("apps/" + folder);
    QVERIFY(QDir().mkpath(programFolder));
    // The blank in the file name makes quoting necessary in each row, even in "plain".
    const QString program = programFolder + "/berth line";
    const QString record = m_dir->filePath("arguments");
    // The script records its argument count and then each argument on its own line. A path split
    // at a blank or an extra argument would therefore show up in the record or leave none.
    writeFile(program,
              "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + QFile::encodeName(record) + "'\n");
    QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner));

    QString error;
    QVERIFY2(LoginItem::enable(program, &error), qPrintable(error));
    QCOMPARE(validate(LoginItem::entryPath()), QString());

    QProcess launch;
    launch.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    launch.start(gio, {"launch", LoginItem::entryPath()});
    QVERIFY(launch.waitForFinished(10000));
    // For such a row a failed launch is the expected result, and the absent record proves that no
    // part of the path was run as the script.
    if (!gioLoads) {
        QVERIFY(launch.exitCode() != 0);
        QVERIFY(!QFile::exists(record));
        return;
    }
    QCOMPARE(launch.exitCode(), 0);
    // gio may return before the program it launched has done its work, so the record is waited
    // for.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The shell creates the file before printf fills it, so existence is not enough. Each attempt
    // rewinds and reads again until the count 1 and the single argument are there.
    QTRY_COMPARE_WITH_TIMEOUT((file.seek(0), file.readAll()), QByteArray("1\n--background\n"),
                              10000);
}

void TestLoginItem::refusesPathsAnEntryCannotCarry()
{
    QString error;
    QVERIFY(!LoginItem::enable("bin/berthline", &error));
    QVERIFY(error.contains("absolute"));
    QVERIFY(!LoginItem::enable(QStringLiteral("/opt/a\x01/berthline"), &error));
    // Neither refusal, for the relative path or for the control character, may leave a file
    // behind.
    QVERIFY(!QFile::exists(LoginItem::entryPath()));
}

void TestLoginItem::packagedEntriesAreValid_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("application") << "io.github.berthline.Berthline.desktop";
    QTest::newRow("autostart template") << "io.github.berthline.Berthline.autostart.desktop";
}

void TestLoginItem::packagedEntriesAreValid()
{
    QFETCH(QString, file);
    const QString path = qEnvironmentVariable("PACKAGING_DIR") + u'/' + file;
    QVERIFY(QFile::exists(path));
    QCOMPARE(validate(path), QString());
}

QTEST_GUILESS_MAIN(TestLoginItem)
#include "tst_loginitem.moc"

#include "platform/SystemWorkspace.h"

#include "platform/Background.h"
#include "platform/PlatformLog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <gio/gdesktopappinfo.h>

namespace
{

// Media Composer's program file: the macOS bundle executable's name, and the Windows one for a
// copy run under Wine.
const QStringList mediaComposerPrograms = {QStringLiteral("AvidMediaComposer"),
                                           QStringLiteral("AvidMediaComposer.exe")};

// The last component of a program path, Windows separators included (Wine reports those).
QString baseName(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

// How a running process names its program: the executable's path and the path it was started
// under (argv[0]; differs for links and wrappers). Empty when the process is gone or not ours.
struct ProcessProgram {
    QString executable;
    QString startedAs;
};

ProcessProgram programOf(const QString& pid)
{
    const QString dir = QStringLiteral("/proc/") + pid;
    ProcessProgram program;
    program.executable = QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget();
    // A replaced executable reads "path (deleted)": it is still that program.
    program.executable.remove(QStringLiteral(" (deleted)"));
    QFile cmdline(dir + QStringLiteral("/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray args = cmdline.read(4096);
        program.startedAs = QString::fromLocal8Bit(args.left(args.indexOf('\0')));
    }
    return program;
}

QStringList processIds()
{
    QStringList ids;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        name.toLongLong(&numeric);
        if (numeric)
            ids.append(name);
    }
    return ids;
}

// Undoes the escapes of a desktop-entry string value.
QString unescapeValue(const QString& raw)
{
    QString value;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != u'\\' || i + 1 == raw.size()) {
            value += raw[i];
            continue;
        }
        const QChar next = raw[++i];
        value += next == u's'   ? QChar(u' ')
                 : next == u'n' ? QChar(u'\n')
                 : next == u't' ? QChar(u'\t')
                 : next == u'r' ? QChar(u'\r')
                                : next;
    }
    return value;
}

// The first word of an Exec value, unquoted; `rest` receives what follows it.
QString firstWord(const QString& exec, QString* rest)
{
    const QString s = exec.trimmed();
    QString word;
    qsizetype i = 0;
    if (s.startsWith(u'"')) {
        for (i = 1; i < s.size() && s[i] != u'"'; ++i) {
            if (s[i] == u'\\' && i + 1 < s.size())
                ++i;
            word += s[i];
        }
        ++i;
    } else {
        while (i < s.size() && s[i] != u' ')
            word += s[i++];
    }
    *rest = s.mid(i);
    return word;
}

// The program an Exec line starts, seen through an `env VAR=value …` prefix.
QString execProgram(const QString& exec)
{
    QString rest;
    QString program = firstWord(exec, &rest);
    if (baseName(program) == QLatin1StringView("env")) {
        do
            program = firstWord(rest, &rest);
        while (program.contains(u'=') && !program.startsWith(u'/'));
    }
    return program;
}

bool startsProgram(const QString& execProgramPath, const ProcessProgram& process)
{
    if (execProgramPath.isEmpty())
        return false;
    // A bare name is found on PATH: any program file of that name matches.
    if (!execProgramPath.contains(u'/'))
        return baseName(process.executable) == execProgramPath ||
               baseName(process.startedAs) == execProgramPath;
    return process.executable == execProgramPath || process.startedAs == execProgramPath ||
           process.executable == QFileInfo(execProgramPath).canonicalFilePath();
}

struct DesktopEntry {
    QHash<QString, QString> values; // keys of the [Desktop Entry] group, values unescaped
};

DesktopEntry readEntry(const QString& path)
{
    DesktopEntry entry;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entry;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            if (inMainGroup)
                break; // only the main group matters, and it comes first
            inMainGroup = line == QLatin1StringView("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inMainGroup || line.startsWith(u'#') || equals < 0)
            continue;
        entry.values.insert(line.left(equals).trimmed(),
                            unescapeValue(line.mid(equals + 1).trimmed()));
    }
    return entry;
}

// The entry's Name in the user's language, as the desktop would pick it.
QString localizedName(const DesktopEntry& entry)
{
    const QString locale = QLocale().name(); // e.g. de_DE
    const QString language = locale.section(u'_', 0, 0);
    for (const QString& key : {QStringLiteral("Name[%1]").arg(locale),
                               QStringLiteral("Name[%1]").arg(language), QStringLiteral("Name")})
        if (const QString name = entry.values.value(key); !name.isEmpty())
            return name;
    return {};
}

// Starts the application of a desktop entry; false when the file is no valid entry.
bool launchEntry(const QString& path)
{
    GDesktopAppInfo* info =
        g_desktop_app_info_new_from_filename(QFile::encodeName(path).constData());
    if (!info)
        return false;
    GError* error = nullptr;
    if (!g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error)) {
        qCWarning(lcPlatform).noquote()
            << "cannot start" << path << ":" << QString::fromUtf8(error->message);
        g_error_free(error);
    }
    g_object_unref(info);
    return true;
}

} // namespace

SystemWorkspace::SystemWorkspace(Background& background, QStringList applicationDirs)
    : m_background(background), m_applicationDirs(std::move(applicationDirs))
{
}

QStringList SystemWorkspace::defaultApplicationDirs()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

bool SystemWorkspace::isMediaComposerRunning() const
{
    for (const QString& pid : processIds()) {
        const ProcessProgram program = programOf(pid);
        for (const QString& path : {program.executable, program.startedAs})
            if (mediaComposerPrograms.contains(baseName(path), Qt::CaseInsensitive))
                return true;
    }
    return false;
}

std::optional<QString> SystemWorkspace::applicationName(qint64 pid) const
{
    const ProcessProgram process = programOf(QString::number(pid));
    if (process.executable.isEmpty() && process.startedAs.isEmpty())
        return std::nullopt;
    // An entry in an earlier folder hides one with the same id in a later folder.
    QSet<QString> seenIds;
    for (const QString& dir : m_applicationDirs) {
        QStringList paths;
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            paths.append(it.next());
        paths.sort(); // a fixed answer when several entries start the same program
        for (const QString& path : std::as_const(paths)) {
            const QString id = QDir(dir).relativeFilePath(path).replace(u'/', u'-');
            if (seenIds.contains(id))
                continue;
            seenIds.insert(id);
            const DesktopEntry entry = readEntry(path);
            if (entry.values.value(QStringLiteral("Type")) != QLatin1StringView("Application") ||
                entry.values.value(QStringLiteral("Hidden")) == QLatin1StringView("true"))
                continue;
            if (!startsProgram(execProgram(entry.values.value(QStringLiteral("Exec"))), process))
                continue;
            if (const QString name = localizedName(entry); !name.isEmpty())
                return name;
        }
    }
    return std::nullopt;
}

void SystemWorkspace::open(const QString& path)
{
    if (path.isEmpty())
        return;
    // The path may lie on a share whose server has gone: it is looked at off the main thread.
    // A missing one is skipped here because some desktops' handlers answer it with an error
    // window, and nothing may come of a missing item.
    // The handler is started on the main thread, as the desktop services expect.
    m_background.run<bool>(
        nullptr, Background::Lane::quick, [path] { return QFileInfo::exists(path); },
        [path](bool exists) {
            if (!exists)
                return;
            // An application chosen by its desktop entry is started, not opened as a text file
            // (which is what the desktop's handler for entries usually does).
            if (path.endsWith(QStringLiteral(".desktop")) && launchEntry(path))
                return;
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        });
}

#include "disks/OpenFiles.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <unistd.h>

namespace
{

// A symbolic link's target as the kernel gives it: for /proc links, the path of what a process
// has open ("socket:[…]" and the like for things that are not files).
QString linkTarget(const QString& link)
{
    char buffer[4096];
    const QByteArray name = QFile::encodeName(link);
    const ssize_t length = ::readlink(name.constData(), buffer, sizeof buffer);
    if (length <= 0 || size_t(length) >= sizeof buffer)
        return {};
    return QFile::decodeName(QByteArray(buffer, int(length)));
}

QByteArray readSmall(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool holds(const QString& process, const QString& folder)
{
    for (const char* link : {"cwd", "root", "exe"})
        if (OpenFiles::isUnder(linkTarget(process + u'/' + QLatin1String(link)), folder))
            return true;
    const QString fds = process + QStringLiteral("/fd");
    const QStringList entries =
        QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& fd : entries)
        if (OpenFiles::isUnder(linkTarget(fds + u'/' + fd), folder))
            return true;
    const QStringList mapped = OpenFiles::mappedFiles(readSmall(process + QStringLiteral("/maps")));
    return std::any_of(mapped.cbegin(), mapped.cend(),
                       [&](const QString& path) { return OpenFiles::isUnder(path, folder); });
}

} // namespace

namespace OpenFiles
{

bool isUnder(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty() || !path.startsWith(folder))
        return false;
    if (path.size() == folder.size() || folder.endsWith(u'/'))
        return true;
    static const QString deleted = QStringLiteral(" (deleted)");
    return path[folder.size()] == u'/' || path.mid(folder.size()) == deleted;
}

QStringList mappedFiles(const QByteArray& maps)
{
    // "address perms offset dev inode path": the path is what follows the fifth field, and may
    // hold blanks; anonymous mappings have none, kernel ones a bracketed name.
    QStringList files;
    for (const QByteArray& line : maps.split('\n')) {
        int at = 0;
        for (int field = 0; field < 5 && at >= 0; ++field) {
            while (at < line.size() && line[at] == ' ')
                ++at;
            at = line.indexOf(' ', at);
        }
        if (at < 0)
            continue;
        while (at < line.size() && line[at] == ' ')
            ++at;
        if (at < line.size() && line[at] == '/') {
            const QString file = QFile::decodeName(line.mid(at));
            if (files.isEmpty() || files.last() != file)
                files.append(file);
        }
    }
    return files;
}

QStringList programsUnder(const QString& folder, const AppsUsing::NameOf& nameOf,
                          const QString& procRoot)
{
    const QString clean = QDir::cleanPath(folder);
    QList<qint32> pids;
    for (const QString& entry : QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint32 pid = entry.toInt(&ok);
        if (ok && pid > 0)
            pids.append(pid);
    }
    std::sort(pids.begin(), pids.end());

    QStringList names;
    for (const qint32 pid : pids) {
        const QString process = procRoot + u'/' + QString::number(pid);
        // A process that ended meanwhile simply reads as holding nothing.
        if (!holds(process, clean))
            continue;
        QString name = QString::fromUtf8(readSmall(process + QStringLiteral("/comm"))).trimmed();
        if (const std::optional<QString> appName = nameOf(pid); appName && !appName->isEmpty())
            name = *appName;
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

} // namespace OpenFiles

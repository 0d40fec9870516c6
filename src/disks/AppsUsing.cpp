#include "disks/AppsUsing.h"

#include "disks/ToolRunner.h"
#include "platform/MountTable.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace AppsUsing
{

QStringList appsUsing(const QUrl& volume, const Workspace& workspace)
{
    const QString lsof = lsofPath();
    if (lsof.isEmpty())
        return {};
    return appsUsing(volume, lsof, timeoutSeconds,
                     [&workspace](qint32 pid) { return workspace.applicationName(pid); });
}

QStringList appsUsing(const QUrl& volume, const QString& lsofPath, double timeout,
                      const NameOf& nameOf)
{
    if (!volume.isLocalFile())
        return {};
    // Given a mount point, lsof lists everything open on that file system; given any other
    // folder, only the programs that have the folder itself open. A folder inside a file system
    // (a share in GVfs's FUSE folder) is asked about as its whole file system, and only the
    // files inside the folder count.
    const QString path = QDir::cleanPath(volume.toLocalFile());
    const QString mountPoint = MountTable::mountPointOf(path, MountTable::read());
    const bool whole = mountPoint.isEmpty() || mountPoint == path;
    const ToolRunner::Result result =
        ToolRunner::run(lsofPath,
                        {QStringLiteral("-w"), QStringLiteral("-F"),
                         whole ? QStringLiteral("pc") : QStringLiteral("pcn"), QStringLiteral("--"),
                         whole ? path : mountPoint},
                        timeout);
    // lsof exits with 1 when it finds nothing and on some harmless warnings: only the output
    // counts. A tool that did not start leaves its launch error there, which is no listing.
    if (result.status == -1)
        return {};
    return parse(result.output, nameOf, whole ? QString() : path);
}

QStringList parse(const QString& output, const NameOf& nameOf, const QString& within)
{
    QStringList names;
    std::optional<qint32> pid;
    QString command;
    bool holds = within.isEmpty();
    const QString inside = within + u'/';
    const auto endProcess = [&] {
        QString name = command;
        if (pid && !name.isEmpty())
            if (const std::optional<QString> appName = nameOf(*pid); appName && !appName->isEmpty())
                name = *appName;
        // An empty command name would read as a blank in the list of programs.
        if (holds && !name.isEmpty() && !names.contains(name))
            names.append(name);
        command.clear();
        holds = within.isEmpty();
    };
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const QChar tag = line.front();
        const QString value = line.mid(1);
        if (tag == u'p') {
            endProcess();
            bool ok = false;
            const qint32 parsed = value.toInt(&ok);
            pid = ok ? std::optional<qint32>(parsed) : std::nullopt;
        } else if (tag == u'c') {
            command = value;
        } else if (tag == u'n' && !holds) {
            holds = value == within || value.startsWith(inside);
        }
    }
    endProcess();
    return names;
}

QString lsofPath()
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("lsof"));
    if (!onPath.isEmpty())
        return onPath;
    for (const QString& path : {QStringLiteral("/usr/bin/lsof"), QStringLiteral("/usr/sbin/lsof")})
        if (QFileInfo(path).isExecutable())
            return path;
    return {};
}

} // namespace AppsUsing

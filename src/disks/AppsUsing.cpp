#include "disks/AppsUsing.h"

#include "disks/Shell.h"
#include "platform/Workspace.h"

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
    const Shell::Result result =
        Shell::run(lsofPath,
                   {QStringLiteral("-w"), QStringLiteral("-F"), QStringLiteral("pc"),
                    QStringLiteral("--"), volume.toLocalFile()},
                   timeout);
    // lsof exits with 1 when it finds nothing and on some harmless warnings: only the output
    // counts. A tool that did not start leaves its launch error there, which is no listing.
    if (result.status == -1)
        return {};
    return parse(result.output, nameOf);
}

QStringList parse(const QString& output, const NameOf& nameOf)
{
    QStringList names;
    std::optional<qint32> pid;
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const QChar tag = line.front();
        const QString value = line.mid(1);
        if (tag == u'p') {
            bool ok = false;
            const qint32 parsed = value.toInt(&ok);
            pid = ok ? std::optional<qint32>(parsed) : std::nullopt;
        } else if (tag == u'c') {
            QString name = value;
            if (pid)
                if (const std::optional<QString> appName = nameOf(*pid);
                    appName && !appName->isEmpty())
                    name = *appName;
            // An empty command name would read as a blank in the list of programs.
            if (!name.isEmpty() && !names.contains(name))
                names.append(name);
        }
    }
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

/*
 * Prints the drive list and ends. run() waits in a local event loop until the disk service has
 * enumerated its drives, reports itself unavailable or stays silent too long, then hands the
 * manager's drives to render(). stablePaths() can supply replacements for the mount points, and
 * escaped() keeps any text from breaking the line format. Trouble goes to standard error, so
 * standard output carries nothing but the list.
 */
#include "app/ListMode.h"

#include "disks/DiskManager.h"
#include "platform/ByteCount.h"
#include "platform/SystemScheduler.h"
#include "volumes/VolumesState.h"

#include <QDir>
#include <QEventLoop>
#include <cstdio>

namespace
{
// The disk service reports the disks present at connection promptly; this only bounds a
// service that does not answer at all.
constexpr std::chrono::milliseconds enumerationTimeout{2000};

// Flushes after each text, so a problem sent to standard error is out before the list follows on
// standard output.
void write(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
} // namespace

namespace ListMode
{

bool requested(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("--list"));
}

QString escaped(const QString& field)
{
    QString out;
    out.reserve(field.size());
    // Works on one input character at a time, so a backslash added here is not escaped again. A
    // real tab comes out as \t, while a typed backslash followed by "t" comes out as \\t. The hex
    // form is padded to two digits: U+0001 gives \x01.
    for (const QChar c : field) {
        const char16_t code = c.unicode();
        if (code == u'\\')
            out += QStringLiteral("\\\\");
        else if (code == u'\t')
            out += QStringLiteral("\\t");
        else if (code == u'\n')
            out += QStringLiteral("\\n");
        else if (code < 0x20 || code == 0x7F)
            out += QStringLiteral("\\x%1").arg(int(code), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString render(const QList<Drive>& drives, const QHash<QString, QString>& stablePaths)
{
    if (drives.isEmpty())
        return QStringLiteral("No external drives found.\n");
    QString out;
    for (const Drive& drive : drives) {
        // The fifth field takes the first that applies: stable path, mount point, "(locked)",
        // "(not mounted)". A missing physical disk prints as "disk=-", which keeps the count at
        // six fields.
        const QStringList fields = {
            drive.name,
            drive.bsdName,
            QStringLiteral("disk=") + drive.physicalDisk.value_or(QStringLiteral("-")),
            ByteCount::text(drive.size),
            stablePaths.contains(drive.id) ? stablePaths.value(drive.id)
            : drive.mountURL               ? drive.mountURL->toLocalFile()
            : drive.locked                 ? QStringLiteral("(locked)")
                                           : QStringLiteral("(not mounted)"),
            drive.id,
        };
        // Escaping comes before joining, so the only raw tabs left in a line are the separators.
        QStringList shown;
        for (const QString& field : fields)
            shown.append(escaped(field));
        out += shown.join(u'\t') + u'\n';
    }
    return out;
}

QHash<QString, QString> stablePaths(const QList<Drive>& drives, const VolumesState& state)
{
    QHash<QString, QString> paths;
    for (const Drive& drive : drives) {
        if (!drive.mountURL || !drive.mountURL->isLocalFile())
            continue;
        // The cleaned path has no trailing slash or doubled separators: "/media/a/" is passed as
        // "/media/a".
        const std::optional<QString> link =
            state.standingLink(drive.id, QDir::cleanPath(drive.mountURL->toLocalFile()));
        if (link)
            paths.insert(drive.id, *link);
    }
    return paths;
}

int run(DiskService& service, bool stable, const QString& stateFolder)
{
    SystemScheduler scheduler;
    DiskManager manager(service, scheduler);
    QString problem;
    if (manager.startListOnly()) {
        QEventLoop loop;
        // Set by both signals but not by the timer, which is how a silent service is told from one
        // that answered. The message for that case spells out the 2 seconds of enumerationTimeout,
        // so change the two together.
        bool answered = false;
        // The loop is the context object, so these connections end with it and the lambdas cannot
        // run once the loop is gone.
        QObject::connect(&service, &DiskService::enumerated, &loop, [&] {
            answered = true;
            loop.quit();
        });
        QObject::connect(&service, &DiskService::unavailable, &loop, [&](const QString& reason) {
            answered = true;
            problem = reason;
            loop.quit();
        });
        scheduler.schedule(enumerationTimeout, [&] { loop.quit(); });
        loop.exec();
        if (!answered)
            problem = QStringLiteral("it did not answer within 2 seconds");
    } else {
        problem = QStringLiteral("the system bus cannot be reached");
    }
    if (!problem.isEmpty())
        write(stderr, QStringLiteral("berthline: UDisks2 is not available: %1\n").arg(problem));
    // Reached after a failure too: the list is still printed and the status is still 0, so a
    // caller can tell the difference only from standard error.
    manager.refreshWithoutSaving();
    // One small file and a link check per drive: nothing that makes the list slow.
    const QHash<QString, QString> paths =
        stable
            ? stablePaths(manager.drives(), VolumesState::read(VolumesState::fileIn(stateFolder)))
            : QHash<QString, QString>();
    write(stdout, render(manager.drives(), paths));
    return 0;
}

} // namespace ListMode

#include "app/ListMode.h"

#include "disks/DiskManager.h"
#include "platform/ByteCount.h"
#include "platform/SystemScheduler.h"

#include <QEventLoop>
#include <cstdio>

namespace
{
// The disk service reports the disks present at connection promptly; this only bounds a
// service that does not answer at all.
constexpr std::chrono::milliseconds enumerationTimeout{2000};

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

QString render(const QList<Drive>& drives)
{
    if (drives.isEmpty())
        return QStringLiteral("No external drives found.\n");
    QString out;
    for (const Drive& drive : drives) {
        const QStringList fields = {
            drive.name,
            drive.bsdName,
            QStringLiteral("disk=") + drive.physicalDisk.value_or(QStringLiteral("-")),
            ByteCount::text(drive.size),
            drive.mountURL ? drive.mountURL->toLocalFile() : QStringLiteral("(not mounted)"),
            drive.id,
        };
        out += fields.join(u'\t') + u'\n';
    }
    return out;
}

int run(DiskService& service)
{
    SystemScheduler scheduler;
    DiskManager manager(service, scheduler);
    QString problem;
    if (manager.startListOnly()) {
        QEventLoop loop;
        bool answered = false;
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
    manager.refreshWithoutSaving();
    write(stdout, render(manager.drives()));
    return 0;
}

} // namespace ListMode

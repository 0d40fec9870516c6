#include "disks/VolumeSpace.h"

#include "platform/Background.h"

#include <QFile>
#include <QPointer>
#include <cerrno>
#include <sys/statvfs.h>

namespace
{

// Errors with which a file system says that whatever serves it has gone: GVfs's FUSE folder
// answers EIO for a share whose server stopped, ENOTCONN once its daemon died; kernel mounts of
// network file systems answer with the network's own errors.
bool unreachableError(int error)
{
    switch (error) {
    case EIO:
    case ENOTCONN:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ECONNREFUSED:
    case ECONNRESET:
    case ENETDOWN:
    case ENETUNREACH:
    case ESTALE:
        return true;
    default:
        return false;
    }
}

} // namespace

VolumeSpace::VolumeSpace(Background& background, Scheduler& scheduler, Reader reader,
                         QObject* parent)
    : QObject(parent), m_background(background), m_scheduler(scheduler), m_reader(std::move(reader))
{
}

std::optional<VolumeSpace::Space> VolumeSpace::space(const QUrl& url)
{
    const QDateTime now = m_scheduler.now();
    Entry& entry = m_entries[url];
    if (entry.reading) {
        // Still no answer: figures from before may no longer be true of a volume that stopped
        // answering.
        if (entry.askedAt.msecsTo(now) > readLimit.count())
            return std::nullopt;
        return entry.space;
    }
    if (entry.readAt.isValid() && isFresh(std::chrono::milliseconds(entry.readAt.msecsTo(now))))
        return entry.space;

    entry.reading = true;
    entry.askedAt = now;
    // A read still out when the limit passes makes the volume's row say so.
    m_scheduler.schedule(
        readLimit + std::chrono::milliseconds(1), [self = QPointer(this), url, now] {
            if (!self)
                return;
            const auto found = self->m_entries.constFind(url);
            if (found != self->m_entries.cend() && found->reading && found->askedAt == now)
                Q_EMIT self->changed();
        });
    m_background.run<Reading>(
        this, Background::Lane::quick, [reader = m_reader, url] { return reader(url); },
        [this, url, askedAt = now](const Reading& reading) {
            // Forgotten meanwhile (the volume went), or asked again since: not this read's.
            const auto found = m_entries.find(url);
            if (found == m_entries.end() || !found->reading || found->askedAt != askedAt)
                return;
            Entry& done = *found;
            done.reading = false;
            done.readAt = askedAt;
            const bool news =
                done.space != reading.space || done.unreachable != reading.unreachable;
            done.space = reading.space;
            done.unreachable = reading.unreachable;
            if (news)
                Q_EMIT changed();
        });
    return entry.space;
}

void VolumeSpace::keepOnly(const QSet<QUrl>& mounted)
{
    m_entries.removeIf([&mounted](const auto& entry) { return !mounted.contains(entry.key()); });
}

bool VolumeSpace::isFresh(std::chrono::milliseconds age)
{
    if (age.count() < 0)
        return false;
    return age < maxAge;
}

bool VolumeSpace::responding(const QUrl& url) const
{
    const auto found = m_entries.constFind(url);
    if (found == m_entries.cend())
        return true;
    if (found->unreachable)
        return false;
    return !found->reading || found->askedAt.msecsTo(m_scheduler.now()) <= readLimit.count();
}

VolumeSpace::Reading VolumeSpace::read(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    const QByteArray path = QFile::encodeName(url.toLocalFile());
    struct statvfs figures = {};
    int result = 0;
    do {
        result = ::statvfs(path.constData(), &figures);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return {std::nullopt, unreachableError(errno)};
    const qint64 total = qint64(figures.f_blocks) * qint64(figures.f_frsize);
    if (total <= 0)
        return {};
    // The blocks an unprivileged user may still write: the space that matters.
    const qint64 available = qint64(figures.f_bavail) * qint64(figures.f_frsize);
    return Reading{Space{std::max<qint64>(0, available), total}};
}

#include "moc_VolumeSpace.cpp"

#include "disks/VolumeSpace.h"

#include "platform/Background.h"

#include <QPointer>
#include <QStorageInfo>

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
    m_background.run<std::optional<Space>>(
        this, Background::Lane::quick, [reader = m_reader, url] { return reader(url); },
        [this, url, askedAt = now](std::optional<Space> space) {
            Entry& done = m_entries[url];
            done.reading = false;
            done.readAt = askedAt;
            const bool news = done.space != space;
            done.space = space;
            if (news)
                Q_EMIT changed();
        });
    return entry.space;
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
    return found == m_entries.cend() || !found->reading ||
           found->askedAt.msecsTo(m_scheduler.now()) <= readLimit.count();
}

std::optional<VolumeSpace::Space> VolumeSpace::read(const QUrl& url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QStorageInfo info(url.toLocalFile());
    if (!info.isValid() || !info.isReady() || info.bytesTotal() <= 0)
        return std::nullopt;
    // bytesAvailable is what an unprivileged user may still write: the space that matters.
    return Space{std::max<qint64>(0, info.bytesAvailable()), info.bytesTotal()};
}

#include "moc_VolumeSpace.cpp"

#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class Background;
class Scheduler;

// Free and total bytes of mounted volumes for the views, without ever blocking the main thread.
// The figures are read off the main thread (a share whose server died can hold a read for
// minutes) and answered from the last reading. One read per volume at a time, so a dead server
// ties up one thread, not one per menu opening.
class VolumeSpace : public QObject
{
    Q_OBJECT
public:
    struct Space {
        qint64 free = 0;
        qint64 total = 0;
        friend bool operator==(const Space&, const Space&) = default;
    };
    // What a read of a volume found: its figures, or none; and whether its file system answered
    // with an error that says the volume cannot be reached (a share whose server is gone, a FUSE
    // daemon that died) rather than that there is nothing to read.
    struct Reading {
        std::optional<Space> space;
        bool unreachable = false;
        Reading(std::optional<Space> space = std::nullopt, bool unreachable = false)
            : space(space), unreachable(unreachable)
        {
        }
    };
    // Blocking: what the volume at a URL says.
    using Reader = std::function<Reading(const QUrl& url)>;

    // Readings this old are read again when asked for.
    static constexpr std::chrono::milliseconds maxAge{5000};
    // A volume that has not answered within this is shown without figures.
    static constexpr std::chrono::milliseconds readLimit{3000};

    VolumeSpace(Background& background, Scheduler& scheduler, Reader reader = &VolumeSpace::read,
                QObject* parent = nullptr);

    // The last figures of the volume at `url`; asks for fresh ones when they are missing or old.
    // Never waits.
    std::optional<Space> space(const QUrl& url);

    // False while a read of the volume has gone unanswered for longer than `readLimit`, or when
    // its last read found it unreachable: its server (or disk) has stopped answering. `changed`
    // is emitted when that starts and when it ends.
    bool responding(const QUrl& url) const;

    // Forgets the figures of every volume but these (the ones mounted now): a drive that has
    // gone leaves nothing behind, and a volume mounted again at the same place is read anew.
    void keepOnly(const QSet<QUrl>& mounted);

    // Whether figures asked for `age` ago may be shown without reading again. A reading as old
    // as `maxAge` is read again: the views refresh every `maxAge`, and a tick that found it still
    // fresh would leave it on screen for two periods. A reading from the future (the clock was
    // set back) is read again too, or it would stay until the clock caught up.
    static bool isFresh(std::chrono::milliseconds age);

    // Reads the file system (blocking).
    static Reading read(const QUrl& url);

Q_SIGNALS:
    // New figures arrived.
    void changed();

private:
    struct Entry {
        std::optional<Space> space;
        QDateTime readAt;  // when the figures were asked for
        QDateTime askedAt; // when the read in flight was asked for
        bool reading = false;
        bool unreachable = false; // what the last read found
    };

    Background& m_background;
    Scheduler& m_scheduler;
    Reader m_reader;
    QHash<QUrl, Entry> m_entries;
};

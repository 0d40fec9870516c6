#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>

// The one seam for time: every delay, timer and "now" of the program goes through a Scheduler so
// that tests can run the timing rules on virtual time, instantly and deterministically.
// All work runs on the thread that owns the scheduler (the main thread).
class Scheduler
{
public:
    using Token = quint64;
    using Work = std::function<void()>;

    virtual ~Scheduler() = default;

    // Wall-clock time, used for dates that are stored and for elapsed-time rules.
    virtual QDateTime now() const = 0;

    // Runs `work` once after `delay` on the owning thread. A zero delay is a post to the main
    // queue: it runs after the current event has been handled, never inside the caller.
    virtual Token schedule(std::chrono::milliseconds delay, Work work) = 0;

    // Cancels scheduled work that has not run yet; unknown or finished tokens are ignored.
    virtual void cancel(Token token) = 0;

    Token post(Work work) { return schedule(std::chrono::milliseconds(0), std::move(work)); }

    // As schedule() and post(), for work that acts on `receiver`: dropped when the receiver has
    // been destroyed by the time it is due, so that it never runs on a dead object.
    Token scheduleFor(const QObject* receiver, std::chrono::milliseconds delay, Work work)
    {
        return schedule(delay, [guard = QPointer<const QObject>(receiver), work = std::move(work)] {
            if (guard)
                work();
        });
    }
    Token postFor(const QObject* receiver, Work work)
    {
        return scheduleFor(receiver, std::chrono::milliseconds(0), std::move(work));
    }
};

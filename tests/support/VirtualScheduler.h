#pragma once

#include "platform/Scheduler.h"

#include <map>
#include <utility>

// Virtual time for tests: nothing runs until the test advances the clock. Work scheduled for the
// same instant runs in the order it was scheduled.
class VirtualScheduler final : public Scheduler
{
public:
    explicit VirtualScheduler(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0),
                                                          Qt::UTC));

    QDateTime now() const override { return m_now; }
    Token schedule(std::chrono::milliseconds delay, Work work) override;
    void cancel(Token token) override;

    // Moves the clock forward by `delta`, running every piece of work that falls due on the way
    // (including work scheduled by that work), each at its own instant.
    void advance(std::chrono::milliseconds delta);
    // Runs what is due now (posted work) without moving the clock.
    void runPending() { advance(std::chrono::milliseconds(0)); }
    int pendingCount() const { return int(m_queue.size()); }

private:
    QDateTime m_now;
    Token m_next = 1;
    // (due time in ms since start, token) -> work; tokens grow, so equal times keep their order.
    std::map<std::pair<qint64, Token>, Work> m_queue;
    qint64 m_elapsedMs = 0;
};

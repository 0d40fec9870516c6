/*
 * Runs queued work against a clock that only advance() moves. The queue is sorted by due time,
 * then token, so its front is the next work to run.
 */
#include "VirtualScheduler.h"

VirtualScheduler::VirtualScheduler(QDateTime start) : m_now(std::move(start)) {}

Scheduler::Token VirtualScheduler::schedule(std::chrono::milliseconds delay, Work work)
{
    const Token token = m_next++;
    // A negative delay counts as zero, so work is never due in the past.
    m_queue.emplace(std::make_pair(m_elapsedMs + std::max<qint64>(0, delay.count()), token),
                    std::move(work));
    return token;
}

void VirtualScheduler::cancel(Token token)
{
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->first.second == token) {
            m_queue.erase(it);
            return;
        }
    }
}

void VirtualScheduler::advance(std::chrono::milliseconds delta)
{
    const qint64 target = m_elapsedMs + delta.count();
    while (!m_queue.empty() && m_queue.begin()->first.first <= target) {
        // Extracted before it runs, so the work can freely schedule or cancel.
        auto node = m_queue.extract(m_queue.begin());
        // With work due at 100 ms, advance(250) from 0 steps 100, runs it, then steps the
        // remaining 150.
        m_now = m_now.addMSecs(node.key().first - m_elapsedMs);
        m_elapsedMs = node.key().first;
        node.mapped()();
    }
    m_now = m_now.addMSecs(target - m_elapsedMs);
    m_elapsedMs = target;
}

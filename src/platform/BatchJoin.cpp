/*
 * Counts down to the final step: with two members entered, the third leave posts it.
 */
#include "platform/BatchJoin.h"

BatchJoin::BatchJoin(Scheduler& scheduler, std::function<void()> whenDone)
    : m_scheduler(scheduler), m_whenDone(std::move(whenDone))
{
}

void BatchJoin::leave()
{
    if (--m_count == 0)
        m_scheduler.post(std::move(m_whenDone));
}

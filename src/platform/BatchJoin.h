#pragma once

#include "platform/Scheduler.h"

#include <functional>

// A counting join for the requests of one batch: once every member has left, the final step is
// posted to the main queue. The batch itself holds one place while it enters its members, so a
// member that completes inside its own request cannot end the batch before the others started.
// Shared by the members' completions (held by shared_ptr); main thread only.
class BatchJoin
{
public:
    BatchJoin(Scheduler& scheduler, std::function<void()> whenDone);

    void enter() { ++m_count; }
    // The batch calls this once after entering every member, each member once when it is done.
    void leave();

private:
    Scheduler& m_scheduler;
    std::function<void()> m_whenDone;
    int m_count = 1;
};

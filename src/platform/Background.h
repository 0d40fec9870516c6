#pragma once

#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Runs blocking work (a file-system read on a volume that may be a dead share, a system tool)
// off the main thread and hands the result back on the main thread to its owner, unless the owner
// is gone by then. Short reads and long tools have pools of their own, so that lsof (up to 8 s)
// or umount (up to 20 s) never keeps a quick read waiting. A time limit is counted on the
// scheduler, so tests run it on virtual time: past it, the caller is answered with no result and
// the late one is dropped.
class Background
{
public:
    enum class Lane {
        quick, // reads of one volume's facts, existence checks
        tool,  // system tools that may run for seconds
    };

    explicit Background(Scheduler& scheduler);
    // Waits briefly for running work; work stuck on a dead server is left to the process's end.
    ~Background();

    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // `then` runs exactly once on the main thread with the work's result, unless `owner` (when
    // given) has been destroyed meanwhile.
    template <typename Result>
    void run(QObject* owner, Lane lane, std::function<Result()> work,
             std::function<void(Result)> then)
    {
        start(lane, owner, [work = std::move(work), then = std::move(then)]() mutable {
            auto result = std::make_shared<Result>(work());
            return std::function<void()>([then = std::move(then), result] { then(*result); });
        });
    }

    // As above, but `then` receives no result when the work has not finished within `limit`.
    template <typename Result>
    void run(QObject* owner, Lane lane, std::chrono::milliseconds limit,
             std::function<Result()> work, std::function<void(const std::optional<Result>&)> then)
    {
        auto shared = std::make_shared<Limited<Result>>();
        shared->then = std::move(then);
        shared->owner = owner;
        shared->owned = owner != nullptr;
        shared->token = m_scheduler.schedule(limit, [shared] { shared->answer({}); });
        // The state goes on with the hand-back, so that the pool's thread keeps none of it:
        // what `then` holds is let go of on the main thread, which owns it.
        start(lane, owner, [this, work = std::move(work), shared]() mutable {
            auto result = std::make_shared<Result>(work());
            return std::function<void()>([this, shared = std::move(shared), result] {
                if (!shared->answered)
                    m_scheduler.cancel(shared->token);
                shared->answer(*result);
            });
        });
    }

    // Waits until all work handed off so far has finished (-1: no limit); false on time-out.
    bool waitForDone(int msecs = -1);

private:
    template <typename Result> struct Limited {
        std::function<void(const std::optional<Result>&)> then;
        QPointer<QObject> owner;
        bool owned = false;
        Scheduler::Token token = 0;
        bool answered = false;
        void answer(const std::optional<Result>& result)
        {
            if (answered)
                return;
            answered = true;
            if (!owned || owner)
                then(result);
        }
    };

    // Runs `job` on the lane's pool; the function it returns is then run on the main thread.
    void start(Lane lane, QObject* owner, std::function<std::function<void()>()> job);

    Scheduler& m_scheduler;
    // Owned, but let go of at destruction when work is stuck (see the destructor).
    QThreadPool* m_quick;
    QThreadPool* m_tools;
};

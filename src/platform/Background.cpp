#include "platform/Background.h"

#include "platform/PlatformLog.h"

#include <deque>
#include <mutex>

#ifdef __SANITIZE_THREAD__
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace
{
// A dead share can hold a read for minutes; the program's end does not wait for it that long.
constexpr int exitWaitMs = 2000;

// Finished work waiting for the main thread: what to run there, and whose it is.
struct HandBack {
    QPointer<QObject> guard;
    bool owned = false;
    std::function<void()> run;
};

// Hand-backs go through a queue of our own under a std::mutex, and the queued call that tells
// the main thread carries nothing: Qt's own queue is locked where ThreadSanitizer cannot see it
// (Qt is not built with it), and so that tool checks this hand-over like any other. Never freed:
// work stuck past the program's end may still finish during exit.
struct HandBacks {
    std::mutex lock;
    std::deque<HandBack> queue;
};
HandBacks& handBacks()
{
    static auto* const handBacks = new HandBacks;
    return *handBacks;
}

void runOneHandBack()
{
    HandBack next;
    {
        const std::lock_guard lock(handBacks().lock);
        if (handBacks().queue.empty())
            return;
        next = std::move(handBacks().queue.front());
        handBacks().queue.pop_front();
    }
    // Checked on the main thread, where owners are destroyed.
    if (!next.owned || next.guard)
        next.run();
}

// The start of a job is the other hand-over through Qt (its pool's queue), told to
// ThreadSanitizer directly; a no-op in other builds.
[[maybe_unused]] char startKey;

void handOver()
{
#ifdef __SANITIZE_THREAD__
    __tsan_release(&startKey);
#endif
}

void takeOver()
{
#ifdef __SANITIZE_THREAD__
    __tsan_acquire(&startKey);
#endif
}
} // namespace

Background::Background(Scheduler& scheduler)
    : m_scheduler(scheduler), m_quick(new QThreadPool), m_tools(new QThreadPool)
{
    // Enough threads that one stuck read does not hold up the others.
    m_quick->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
    m_tools->setMaxThreadCount(4);
}

Background::~Background()
{
    for (QThreadPool* pool : {m_quick, m_tools}) {
        if (pool->waitForDone(exitWaitMs))
            delete pool;
        else
            qCWarning(lcPlatform) << "Left background work running at exit";
    }
}

bool Background::waitForDone(int msecs)
{
    const bool done = m_quick->waitForDone(msecs) && m_tools->waitForDone(msecs);
    if (done) {
        // What the finished work wrote is read after this, told as the hand-backs are.
        const std::lock_guard lock(handBacks().lock);
    }
    return done;
}

void Background::start(Lane lane, QObject* owner, std::function<std::function<void()>()> job)
{
    const bool owned = owner != nullptr;
    QPointer<QObject> guard(owner);
    QThreadPool* pool = lane == Lane::quick ? m_quick : m_tools;
    QRunnable* runnable =
        QRunnable::create([job = std::move(job), guard = std::move(guard), owned]() mutable {
            takeOver();
            std::function<void()> handBack = job();
            QCoreApplication* app = QCoreApplication::instance();
            if (!app)
                return; // shutting down
            {
                const std::lock_guard lock(handBacks().lock);
                handBacks().queue.push_back({std::move(guard), owned, std::move(handBack)});
            }
            QMetaObject::invokeMethod(
                app, [] { runOneHandBack(); }, Qt::QueuedConnection);
        });
    handOver();
    pool->start(runnable);
}

#include "platform/Background.h"

#include "platform/PlatformLog.h"

namespace
{
// A dead share can hold a read for minutes; the program's end does not wait for it that long.
constexpr int exitWaitMs = 2000;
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
    return m_quick->waitForDone(msecs) && m_tools->waitForDone(msecs);
}

void Background::start(Lane lane, QObject* owner, std::function<std::function<void()>()> job)
{
    const bool owned = owner != nullptr;
    QPointer<QObject> guard(owner);
    QThreadPool* pool = lane == Lane::quick ? m_quick : m_tools;
    pool->start([job = std::move(job), guard = std::move(guard), owned]() mutable {
        std::function<void()> handBack = job();
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return; // shutting down
        QMetaObject::invokeMethod(
            app,
            [guard = std::move(guard), owned, handBack = std::move(handBack)] {
                // Checked on the main thread, where owners are destroyed.
                if (!owned || guard)
                    handBack();
            },
            Qt::QueuedConnection);
    });
}

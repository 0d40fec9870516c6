/*
 * Gives each piece of work its own single-shot timer, filed under its token until it fires or is
 * cancelled.
 */
#include "platform/SystemScheduler.h"

#include <QTimer>

SystemScheduler::SystemScheduler(QObject* parent) : QObject(parent) {}

SystemScheduler::~SystemScheduler()
{
    // Pending work is dropped unrun; a deleted timer leaves its parent's child list, so QObject
    // does not delete it again.
    qDeleteAll(m_timers);
}

QDateTime SystemScheduler::now() const
{
    return QDateTime::currentDateTimeUtc();
}

Scheduler::Token SystemScheduler::schedule(std::chrono::milliseconds delay, Work work)
{
    const Token token = m_next++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, token, timer, work = std::move(work)]() {
        // Forget the timer before running the work, so that work which schedules or cancels
        // sees a consistent table.
        m_timers.remove(token);
        // Deferred, as the timer is still emitting its signal here.
        timer->deleteLater();
        work();
    });
    m_timers.insert(token, timer);
    timer->start(delay);
    return token;
}

void SystemScheduler::cancel(Token token)
{
    if (QTimer* timer = m_timers.take(token)) {
        timer->stop();
        timer->deleteLater();
    }
}

#include "moc_SystemScheduler.cpp"

#pragma once

#include "platform/Scheduler.h"

#include <QHash>
#include <QObject>

class QTimer;

// Production scheduler: single-shot QTimers on the thread that owns this object, wall clock in UTC.
class SystemScheduler final : public QObject, public Scheduler
{
    Q_OBJECT
public:
    explicit SystemScheduler(QObject* parent = nullptr);
    ~SystemScheduler() override;

    QDateTime now() const override;
    Token schedule(std::chrono::milliseconds delay, Work work) override;
    void cancel(Token token) override;

private:
    QHash<Token, QTimer*> m_timers;
    Token m_next = 1;
};

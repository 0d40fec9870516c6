#pragma once

#include "platform/SleepService.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>

// The machine's sleep through logind on the system bus: a delay inhibitor ("sleep", "delay")
// held while the program runs, its PrepareForSleep signal, and the budget logind gives a delay
// inhibitor (InhibitDelayMaxUSec). Without logind it says so once in the log and does nothing.
class LogindSleep final : public SleepService
{
    Q_OBJECT
public:
    explicit LogindSleep(QDBusConnection bus, QObject* parent = nullptr);

    void start() override;
    void hold() override;
    void release() override;
    std::chrono::milliseconds budget() const override { return m_budget; }

    bool holding() const { return m_lock.isValid(); }

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    void readBudget();

    QDBusConnection m_bus;
    QDBusUnixFileDescriptor m_lock;           // the inhibitor: closing it lets sleep go on
    std::chrono::milliseconds m_budget{5000}; // logind's default
    bool m_unavailable = false;
    bool m_wanted = false; // a hold asked for and not released since
};

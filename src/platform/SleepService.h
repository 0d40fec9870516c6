#pragma once

#include <QObject>
#include <chrono>

// The machine's sleep as the program takes part in it: told just before the machine sleeps and
// right after it wakes, and able to hold sleep back for a while (the system's budget) to put
// the drives away first. On Linux this is logind's delay inhibitor.
class SleepService : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts listening and takes the first hold.
    virtual void start() = 0;
    // Holds the next sleep back until release(); taken again after each wake.
    virtual void hold() = 0;
    virtual void release() = 0;
    // How long the system waits for a hold before it sleeps anyway.
    virtual std::chrono::milliseconds budget() const = 0;

Q_SIGNALS:
    void sleeping();
    void woke();
};

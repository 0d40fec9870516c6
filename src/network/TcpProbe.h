#pragma once

#include "platform/Scheduler.h"

#include <QObject>
#include <QTcpSocket>
#include <functional>

// Tells whether a server accepts TCP connections on a port, without waiting longer than a
// time-out and without sending anything. Used before a mount, so that an absent NAS is reported
// in seconds instead of after the mount service's own, much longer, wait.
class TcpProbe final : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(bool reachable)>;

    // `completion` runs once, posted to the main thread, at the latest `timeoutSeconds` after the
    // call: true when a connection was made. Port 0 answers false at once, inside the call.
    static void probe(Scheduler& scheduler, const QString& host, quint16 port,
                      double timeoutSeconds, Completion completion);
    // `probe` on `scheduler`, as a function to hand to those who probe.
    static std::function<void(const QString&, quint16, double, Completion)>
    prober(Scheduler& scheduler);

private:
    TcpProbe(Scheduler& scheduler, Completion completion);
    void finish(bool reachable);

    Scheduler& m_scheduler;
    Completion m_completion;
    QTcpSocket m_socket;
    Scheduler::Token m_timeout = 0;
    bool m_finished = false;
};

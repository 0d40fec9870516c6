/*
 * Races a TCP connection against a time-out in an object that lives on the heap for one probe:
 * connected, socket error or timer, the first to come ends it through finish().
 */
#include "network/TcpProbe.h"

#include <QNetworkProxy>
#include <chrono>

TcpProbe::TcpProbe(Scheduler& scheduler, Completion completion)
    : m_scheduler(scheduler), m_completion(std::move(completion))
{
}

void TcpProbe::probe(Scheduler& scheduler, const QString& host, quint16 port, double timeoutSeconds,
                     Completion completion)
{
    if (port == 0) {
        completion(false);
        return;
    }
    auto* probe = new TcpProbe(scheduler, std::move(completion));
    // The NAS is asked directly: a proxy answering for it would say nothing about the server.
    probe->m_socket.setProxy(QNetworkProxy::NoProxy);
    connect(&probe->m_socket, &QTcpSocket::connected, probe, [probe] { probe->finish(true); });
    connect(&probe->m_socket, &QTcpSocket::errorOccurred, probe, [probe] { probe->finish(false); });
    const auto timeout = std::chrono::milliseconds(qint64(timeoutSeconds * 1000.0));
    // Set before connecting, so that finish() has a token to cancel even when the socket fails at
    // once; 3.0 seconds gives 3000 ms.
    probe->m_timeout = scheduler.schedule(timeout, [probe] { probe->finish(false); });
    probe->m_socket.connectToHost(host, port);
}

void TcpProbe::finish(bool reachable)
{
    if (m_finished)
        return;
    m_finished = true;
    m_scheduler.cancel(m_timeout);
    m_socket.disconnect(this);
    m_socket.abort();
    m_scheduler.post([completion = std::move(m_completion), reachable] { completion(reachable); });
    // Not a plain delete: finish() may be running inside a signal of m_socket, which is a member
    // and would die with this object.
    deleteLater();
}

std::function<void(const QString&, quint16, double, TcpProbe::Completion)>
TcpProbe::prober(Scheduler& scheduler)
{
    // Holds the scheduler by reference, so it must outlive the returned function.
    return [&scheduler](const QString& host, quint16 port, double timeout, Completion completion) {
        probe(scheduler, host, port, timeout, std::move(completion));
    };
}

#include "moc_TcpProbe.cpp"

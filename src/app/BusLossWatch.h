#pragma once

#include <QDBusConnection>
#include <QObject>

// Tells when a bus connection ends: the daemon died or the session was torn down. libdbus puts a
// local Disconnected signal on the connection's own queue when its socket closes, and Qt hands it
// to signal hooks like any other signal, so the watch costs nothing while the bus lives (no
// polling, no wake-ups).
class BusLossWatch : public QObject
{
    Q_OBJECT
public:
    explicit BusLossWatch(const QDBusConnection& bus, QObject* parent = nullptr);

    // False when the hook could not be installed (the connection is gone already).
    bool watching() const { return m_watching; }

Q_SIGNALS:
    // Emitted once, when the connection has ended.
    void lost();

private Q_SLOTS:
    void disconnected();

private:
    bool m_watching = false;
    bool m_lost = false;
};

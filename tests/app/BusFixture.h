#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

// A private session bus (dbus-daemon) for one test: nothing reaches the machine's own bus, and
// each test starts from an empty bus.
class BusFixture
{
public:
    BusFixture();
    ~BusFixture();
    BusFixture(const BusFixture&) = delete;
    BusFixture& operator=(const BusFixture&) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    // A connection of its own under `name`, as a separate program would have.
    QDBusConnection connect(const QString& name);

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

#pragma once

#include "GroupProcess.h"

#include <QDBusConnection>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A D-Bus bus of one test's own (dbus-daemon): nothing reaches the machine's buses, and each
// test starts from an empty bus. The daemon runs in a process group of its own, so that the
// services it activated end with it, and it dies with the test process.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Whether a call to a name nobody owns starts the machine's program for it, as a session
    // bus does, or fails at once.
    // `sharedNone`: nothing started either, and one more local user, `sharedUser`, may connect:
    // a desktop shell the bed runs as a user of its own.
    enum class Activation { session, none, sharedNone };

    // Starts the daemon with `environment`, which the services it activates inherit; its
    // standard error goes to `logFile`, or nowhere. False when it gave no address in time.
    bool start(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
               const QString& logFile = {}, Activation activation = Activation::session,
               const QString& sharedUser = {});
    bool isRunning() const { return !m_address.isEmpty() && m_daemon.isRunning(); }
    QString address() const { return m_address; }

    // The test's own connection to the bus.
    QDBusConnection connection() const;
    // A connection of its own under `name`, as a separate program would have.
    QDBusConnection connect(const QString& name);

    // Ends the daemon, as a session that is torn down ends it.
    void stop();

private:
    GroupProcess m_daemon;
    QTemporaryDir m_configDir;
    QString m_address;
    QString m_connectionName;
    QStringList m_names;
};

#pragma once

#include "PrivateBus.h"

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <memory>
#include <vector>

// A private D-Bus bus with python-dbusmock services on it, for services this machine cannot
// have (removable USB drives) and for capturing what the program sends (notifications). It is
// used as both the system and the session bus of the code under test; nothing touches the
// machine's own buses.
class MockBus
{
public:
    explicit MockBus(PrivateBus::Activation activation = PrivateBus::Activation::session);
    ~MockBus();

    bool isRunning() const { return m_bus.isRunning(); }
    QString address() const { return m_bus.address(); }
    QDBusConnection connection() const { return m_bus.connection(); }

    // Starts dbusmock with `templateName` (a path to a template of ours, or the name of one
    // that dbusmock ships) and JSON `parameters`; waits until `busName` is owned.
    bool startTemplate(const QString& templateName, const QString& busName,
                       const QString& parameters = QStringLiteral("{}"));

    // Ends every mock service started so far, as a crashing daemon would end.
    void killTemplates();

    // Calls recorded by dbusmock for `method` on the object at `path`.
    int callCount(const QString& busName, const QString& path, const QString& method) const;

private:
    PrivateBus m_bus;
    std::vector<std::unique_ptr<QProcess>> m_mocks;
};

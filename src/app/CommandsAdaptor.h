#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QStringList>

class SingleInstance;

// Our own interface for callers that wait for the outcome (`berthline --wait`).
// Ping answers at once from the main thread: a caller tells a stuck instance from a busy command
// by it. Run answers when the commands' work has finished: (exit status, alert texts).
class CommandsAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.berthline.Berthline.Commands")
    Q_CLASSINFO("D-Bus Introspection",
                "  <interface name=\"io.github.berthline.Berthline.Commands\">\n"
                "    <method name=\"Ping\"/>\n"
                "    <method name=\"Run\">\n"
                "      <arg name=\"urls\" type=\"as\" direction=\"in\"/>\n"
                "      <arg name=\"status\" type=\"i\" direction=\"out\"/>\n"
                "      <arg name=\"alerts\" type=\"as\" direction=\"out\"/>\n"
                "    </method>\n"
                "  </interface>\n")

public:
    explicit CommandsAdaptor(SingleInstance* instance);

public Q_SLOTS:
    void Ping() {}
    void Run(const QStringList& urls, const QDBusMessage& message);

private:
    SingleInstance* m_instance;
};

#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

class CapturingAlerts;
class CommandDispatcher;
class DriveActions;
class Scheduler;
class StateFeed;

// Carries out berthline:// URLs on the engine, one request after the other, in the order they
// arrived. A request that comes before the drives are known (the program is starting) waits for
// them. Plain requests show their alerts; a waited-for request (`berthline --wait`) waits until
// each command's work has finished and is answered with an exit status and the alerts' texts.
class UrlCommands : public QObject
{
    Q_OBJECT
public:
    enum Status {
        succeeded = 0,
        failed = 1,        // the actions reported failures
        notUnderstood = 2, // unknown command, or no such project or drive
    };
    using Done = std::function<void(int status, const QStringList& alerts)>;

    // `state` names the projects and drives; `commands` carries the URLs out; `actions` tells
    // when their work is done and shows what was not understood.
    UrlCommands(DriveActions& actions, const StateFeed& state, const CommandDispatcher& commands,
                Scheduler& scheduler, CapturingAlerts& alerts, QObject* parent = nullptr);

    // The drive list is known: queued requests run now, later ones at once.
    void setReady();

    void open(const QStringList& urls);
    void run(const QStringList& urls, Done done);

private:
    struct Request {
        QStringList urls;
        std::optional<Done> done;
    };

    void next();
    void runWaited(QStringList urls, int status, Done done);
    // Carries out one URL; false when it was not understood (its alert has been raised).
    bool handle(const QString& url);
    // Calls `then` once no drive operation is in flight.
    void whenIdle(std::function<void()> then);

    DriveActions& m_actions;
    const StateFeed& m_state;
    const CommandDispatcher& m_commands;
    Scheduler& m_scheduler;
    CapturingAlerts& m_alerts;
    QList<Request> m_queue;
    bool m_ready = false;
    bool m_running = false;
};

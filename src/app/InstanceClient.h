#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#include <chrono>

// A second start's side of "one instance per session": hands URLs over, asks for the control
// window, or (`--wait`) runs commands in the instance and waits for their outcome. Qt Core and
// Qt D-Bus only: it runs before, and instead of, any GUI.
class InstanceClient
{
public:
    // Exit statuses of a hand-over and of `--wait`.
    enum Status {
        succeeded = 0,
        actionFailed = 1,  // the action reported failures
        notUnderstood = 2, // unknown command, or no such project or drive
        unreachable = 3    // no instance could be reached or started
    };

    struct Options {
        // An owner that does not answer a call within this time is taken as stuck.
        std::chrono::milliseconds answerLimit{5000};
        // How long a started instance may take to own its name.
        std::chrono::milliseconds startLimit{15000};
        // What `--wait` starts when no instance runs; none: it reports the instance unreachable.
        QString program{};
        QStringList programArguments{};
    };

    struct Result {
        int status = succeeded;
        QStringList alerts; // the commands' alert texts, for standard error
        QString problem;    // what went wrong on the way, one line for standard error
    };

    InstanceClient(const QDBusConnection& bus, Options options);

    // True while some process owns the application id.
    bool instanceRunning() const;
    // Hands `urls` to the running instance, in order.
    Result open(const QStringList& urls, const QVariantMap& platformData = {});
    // Asks the running instance to show its control window.
    Result activate(const QVariantMap& platformData = {});
    // Runs `urls` in the instance and waits, without a time limit, for their outcome. Starts an
    // instance in the background first when none runs.
    Result runAndWait(const QStringList& urls);

    // The process started by runAndWait(), 0 when none was started.
    qint64 startedProcess() const { return m_started; }

private:
    QString owner() const;
    bool startInstance(Result& result);
    // Calls `method` on the instance `owner` (a unique name) and waits for the reply.
    QDBusMessage send(const QString& owner, const QString& interface, const QString& method,
                      const QVariantList& arguments, int timeoutMs);
    // Calls with the answer limit; a failure is `unreachable` with its explanation.
    Result call(const QString& owner, const QString& interface, const QString& method,
                const QVariantList& arguments);
    QString failure(const QString& owner, const QString& method, const QDBusMessage& reply) const;
    QString stuckText(const QString& owner) const;
    // `problem`, unless the cause is that the session bus itself cannot be reached.
    QString noInstance(const QString& problem) const;

    QDBusConnection m_bus;
    Options m_options;
    qint64 m_started = 0;
};

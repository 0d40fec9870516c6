#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A program started in a process group of its own, so that stopping it also stops whatever it
// started (a bus's activated services, an instance a client launched in the background). It is
// killed when the test process dies, so a test killed at its time-out leaves nothing running.
class GroupProcess
{
public:
    GroupProcess();
    ~GroupProcess();
    GroupProcess(const GroupProcess&) = delete;
    GroupProcess& operator=(const GroupProcess&) = delete;

    QProcess& process() { return m_process; }
    bool start(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_group; }

    // Runs to the end, at most `timeoutMs`; false when it did not end in time (then stopped).
    bool finish(int timeoutMs);

    // SIGTERM to the whole group, SIGKILL to what is left after a few seconds.
    void stop();

private:
    QProcess m_process;
    qint64 m_group = 0;
};

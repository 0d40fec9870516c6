#include "GroupProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{

// True while a process of the group runs. Members that ended but were not reaped yet (zombies
// left to the machine's init) do not count: they hold nothing.
bool groupAlive(qint64 group)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid pgrp ...: comm may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields.at(2).toLongLong() == group && fields.at(0) != "Z")
            return true;
    }
    return false;
}

void waitForGroup(qint64 group, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (groupAlive(group) && !deadline.hasExpired())
        QThread::msleep(20);
}

} // namespace

GroupProcess::GroupProcess()
{
    m_process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
}

GroupProcess::~GroupProcess()
{
    stop();
}

bool GroupProcess::start(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment)
{
    m_process.setProcessEnvironment(environment);
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    m_group = m_process.processId();
    return true;
}

bool GroupProcess::finish(int timeoutMs)
{
    const bool ended = m_process.waitForFinished(timeoutMs);
    stop(); // whatever it left behind in its group
    return ended;
}

void GroupProcess::stop()
{
    if (m_group <= 0)
        return;
    if (groupAlive(m_group)) {
        ::kill(-pid_t(m_group), SIGTERM);
        m_process.waitForFinished(5000);
        waitForGroup(m_group, 3000);
        if (groupAlive(m_group)) {
            ::kill(-pid_t(m_group), SIGKILL);
            waitForGroup(m_group, 2000);
        }
    }
    m_process.waitForFinished(2000);
    m_group = 0;
}

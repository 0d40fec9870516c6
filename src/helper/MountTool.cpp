#include "helper/MountTool.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <fcntl.h>
#include <unistd.h>

MountTool::MountTool(const QString& program, const QStringList& arguments, int passwordFd,
                     Done done, QObject* parent)
    : QObject(parent), m_process(new QProcess(this)), m_done(std::move(done))
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    if (passwordFd >= 0)
        environment.insert(QStringLiteral("PASSWD_FD"), QStringLiteral("3"));
    m_process->setProcessEnvironment(environment);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setWorkingDirectory(QStringLiteral("/"));
    m_process->setChildProcessModifier([passwordFd] {
        if (passwordFd < 0)
            return;
        if (passwordFd == 3)
            ::fcntl(3, F_SETFD, 0); // dup2 onto itself would leave close-on-exec set
        else if (::dup2(passwordFd, 3) < 0)
            ::_exit(127);
    });
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        finish(status == QProcess::NormalExit && code == 0);
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(false);
    });
    auto* limit = new QTimer(this);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, m_process, &QProcess::kill);
    limit->start(60'000);
    m_process->start(program, arguments);
}

void MountTool::finish(bool ok)
{
    if (!m_done)
        return;
    QString output = QString::fromLocal8Bit(m_process->readAll()).trimmed().right(500);
    if (output.isEmpty() && !ok)
        output = m_process->errorString();
    Done done = std::move(m_done);
    m_done = nullptr;
    done(ok, output);
    deleteLater();
}

#include "moc_MountTool.cpp"

/*
 * Takes the test bed's settings from the environment and turns them into share addresses and
 * control commands.
 */
#include "ShareBed.h"

#include <QProcess>

ShareBed::ShareBed()
    : m_folder(qEnvironmentVariable("SHAREBED_DIR")), m_host(qEnvironmentVariable("SHAREBED_HOST")),
      m_port(qEnvironmentVariable("SHAREBED_PORT")), m_user(qEnvironmentVariable("SHAREBED_USER")),
      m_password(qEnvironmentVariable("SHAREBED_PASSWORD")),
      m_userShare(qEnvironmentVariable("SHAREBED_USER_SHARE")),
      m_shares(qEnvironmentVariable("SHAREBED_SHARES")),
      m_control(qEnvironmentVariable("SHAREBED_CTL")),
      m_nfsExport(qEnvironmentVariable("SHAREBED_NFS_EXPORT")),
      m_nfsMissing(qEnvironmentVariable("SHAREBED_NFS_MISSING"))
{
}

QString ShareBed::skipReason() const
{
    // A variable that isn't set reads as empty, so the folder tells whether the bed was started.
    if (m_folder.isEmpty())
        return QStringLiteral(
            "needs the Samba/GVfs test bed: run through tests/support/sharebed.sh "
            "run");
    return {};
}

QString ShareBed::address(const QString& share) const
{
    // With port 1445 the host is followed by ":1445"; with 445 no port is written.
    if (m_port == QLatin1String("445"))
        return QStringLiteral("smb://%1/%2").arg(m_host, share);
    return QStringLiteral("smb://%1:%2/%3").arg(m_host, m_port, share);
}

bool ShareBed::control(const QString& command) const
{
    QProcess control;
    control.start(m_control, {command});
    // A control program that can't start makes waitForFinished() false too. The exit code means
    // something after a normal exit alone, so the status is tested first.
    return control.waitForFinished(30000) && control.exitStatus() == QProcess::NormalExit &&
           control.exitCode() == 0;
}

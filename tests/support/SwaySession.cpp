/*
 * Runs a headless sway under an account of its own and finds the sockets it makes. start() needs
 * root: it adds the account if it is missing, hands it a runtime folder with the configuration,
 * and launches sway through runuser. It then polls that folder until both the Wayland and the IPC
 * socket are there. A step that fails ends the start with its reason in m_error.
 */
#include "SwaySession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <pwd.h>
#include <unistd.h>

SwaySession::SwaySession(const QString& work) : m_work(work), m_runtime(work + "/sway") {}

SwaySession::~SwaySession()
{
    m_sway.stop();
}

bool SwaySession::fail(const QString& error)
{
    m_error = error;
    return false;
}

bool SwaySession::ensureUser(QString& error)
{
    if (getpwnam(qPrintable(user)))
        return true;
    GroupProcess add;
    if (!add.start(QStringLiteral("useradd"),
                   {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                    QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"), user},
                   QProcessEnvironment::systemEnvironment()) ||
        !add.finish(30000) || add.process().exitCode() != 0) {
        error = QStringLiteral("could not add the user %1 that the bed's shells run as").arg(user);
        return false;
    }
    return getpwnam(qPrintable(user)) != nullptr;
}

bool SwaySession::start(const QProcessEnvironment& environment)
{
    if (getuid() != 0)
        return fail(QStringLiteral("the Wayland bed runs sway as a user of its own: run as root"));
    if (!ensureUser(m_error))
        return false;
    const passwd* account = getpwnam(qPrintable(user));
    // The user passes through the work folder to its own runtime folder, and no further.
    QFile::setPermissions(m_work, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ExeGroup | QFile::ExeOther);
    QDir().mkpath(m_runtime);
    QFile config(m_runtime + "/config");
    if (!config.open(QIODevice::WriteOnly) ||
        config.write("output HEADLESS-1 resolution 1280x800\ndefault_border none\n") < 0)
        return fail(QStringLiteral("could not write sway's configuration"));
    config.close();
    // Root has made both, so they change owner; otherwise sway couldn't create its sockets in the
    // folder once mode 0700 is set.
    for (const QString& path : {m_runtime, config.fileName()})
        if (chown(qPrintable(path), account->pw_uid, account->pw_gid) != 0)
            return fail(QStringLiteral("could not hand %1 to %2").arg(path, user));
    QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    m_sway.process().setStandardOutputFile(QProcess::nullDevice());
    m_sway.process().setStandardErrorFile(m_work + "/sway.log");
    // "env -i" empties the environment, so sway sees just the variables listed here and not those
    // in `environment`, which reach runuser alone. The pixman renderer draws in software, so no
    // graphics card is needed.
    if (!m_sway.start(
            QStringLiteral("runuser"),
            {QStringLiteral("-u"), user, QStringLiteral("--"), QStringLiteral("env"),
             QStringLiteral("-i"), QStringLiteral("PATH=/usr/bin:/bin"), "HOME=" + m_runtime,
             "XDG_RUNTIME_DIR=" + m_runtime, QStringLiteral("WLR_BACKENDS=headless"),
             QStringLiteral("WLR_RENDERER=pixman"), QStringLiteral("WLR_LIBINPUT_NO_DEVICES=1"),
             QStringLiteral("sway"), QStringLiteral("-c"), config.fileName()},
            environment))
        return fail(QStringLiteral("sway did not start"));
    QDeadlineTimer deadline(20000);
    // Both sockets are needed, and they may appear in different rounds; a path once found is kept.
    while (m_wayland.isEmpty() || m_ipc.isEmpty()) {
        if (deadline.hasExpired() || !m_sway.isRunning())
            return fail(QStringLiteral("sway made no sockets within 20 s (see sway.log)"));
        QThread::msleep(50);
        // Sockets are listed under QDir::System and not among ordinary files. Of "wayland-1" and
        // "wayland-1.lock", the first is the socket that clients connect to.
        for (const QString& name : QDir(m_runtime).entryList(QDir::System)) {
            if (name.startsWith(QLatin1String("wayland-")) &&
                !name.endsWith(QLatin1String(".lock")))
                m_wayland = m_runtime + u'/' + name;
            if (name.startsWith(QLatin1String("sway-ipc.")))
                m_ipc = m_runtime + u'/' + name;
        }
    }
    return true;
}

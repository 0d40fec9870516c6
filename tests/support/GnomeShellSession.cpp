/*
 * Brings up a GNOME Shell under another user and drives it over D-Bus. start() lays out a home
 * folder with the extension and settings, hands it to that user, launches the shell through
 * runuser with a cleared environment, and polls with eval() until the desktop can be used. Later
 * requests go through call() to the extension's object on the bus given to start(), so start()
 * must come first. A step that fails leaves its reason in m_error and ends the start; a shell
 * already launched runs on until the destructor stops it.
 */
#include "GnomeShellSession.h"

#include "SupportLog.h"
#include "SwaySession.h"

#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <pwd.h>
#include <unistd.h>

namespace
{
const QString objectPath = QStringLiteral("/io/github/berthline/TestShell");
const QString appIndicatorId = QStringLiteral("ubuntu-appindicators@ubuntu.com");

// Hands a folder tree to the shell's user.
bool chownTree(const QString& root, const passwd* account)
{
    // The iterator lists what is below the root but not the root itself, so that is handed over
    // separately.
    if (chown(qPrintable(root), account->pw_uid, account->pw_gid) != 0)
        return false;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        if (chown(qPrintable(it.next()), account->pw_uid, account->pw_gid) != 0)
            return false;
    return true;
}
} // namespace

GnomeShellSession::GnomeShellSession(const QString& work, Display display, bool appIndicator)
    : m_work(work), m_home(work + QStringLiteral("/gnome")),
      m_runtime(work + QStringLiteral("/gnome/runtime")), m_display(display),
      m_appIndicator(appIndicator)
{
}

GnomeShellSession::~GnomeShellSession()
{
    m_shell.stop();
}

bool GnomeShellSession::fail(const QString& error)
{
    m_error = error;
    return false;
}

bool GnomeShellSession::writeHome()
{
    const QString extensions =
        m_home + QStringLiteral("/data/gnome-shell/extensions/") + extensionId;
    QDir().mkpath(extensions);
    QDir().mkpath(m_runtime);
    QDir().mkpath(m_home + QStringLiteral("/config/glib-2.0/settings"));
    for (const char* name : {"metadata.json", "extension.js"}) {
        const QString target = extensions + u'/' + QString::fromLatin1(name);
        // QFile::copy() does not overwrite, so a copy left by an earlier start has to go first.
        QFile::remove(target);
        if (!QFile::copy(QStringLiteral(GNOME_SHELL_TESTBED) + u'/' + QString::fromLatin1(name),
                         target))
            return fail(QStringLiteral("could not install the bed's shell extension"));
    }
    // The key-file back end of GSettings: no dconf service, and the settings are plain text.
    // The tour would cover the screen; the shell starts in the overview, which the first
    // ready check leaves.
    QStringList enabled{QStringLiteral("'%1'").arg(extensionId)};
    if (m_appIndicator)
        enabled.prepend(QStringLiteral("'%1'").arg(appIndicatorId));
    QFile settings(m_home + QStringLiteral("/config/glib-2.0/settings/keyfile"));
    const QByteArray text = "[org/gnome/shell]\n"
                            "disable-user-extensions=false\n"
                            "enabled-extensions=[" +
                            enabled.join(QStringLiteral(", ")).toUtf8() +
                            "]\n"
                            "welcome-dialog-last-shown-version='99'\n"
                            // Menus appear at once where the test reads and clicks them.
                            "[org/gnome/desktop/interface]\n"
                            "enable-animations=false\n";
    if (!settings.open(QIODevice::WriteOnly) || settings.write(text) < 0)
        return fail(QStringLiteral("could not write the shell's settings"));
    settings.close();
    // Comes after the last file is written: what root creates later in this tree would stay
    // root's. m_runtime lies inside m_home and is covered too.
    const passwd* account = getpwnam(qPrintable(SwaySession::user));
    if (!account || !chownTree(m_home, account))
        return fail(QStringLiteral("could not hand %1 to %2").arg(m_home, SwaySession::user));
    // XDG_RUNTIME_DIR is meant to be open to its owner alone (mode 0700).
    QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

bool GnomeShellSession::start(const QProcessEnvironment& environment, const QDBusConnection& bus)
{
    m_bus = bus;
    if (getuid() != 0)
        return fail(
            QStringLiteral("the GNOME bed runs the shell as a user of its own: run as root"));
    if (!SwaySession::ensureUser(m_error))
        return false;
    // The user passes through the work folder to its own home there, and no further.
    QFile::setPermissions(m_work, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ExeGroup | QFile::ExeOther);
    if (!writeHome())
        return false;
    m_environment = environment;

    const QString address = environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // env -i drops the inherited variables, so the shell starts with just the assignments listed
    // here; `environment` reaches only runuser and env.
    QStringList command{
        QStringLiteral("-u"), SwaySession::user, QStringLiteral("--"), QStringLiteral("env"),
        QStringLiteral("-i"), QStringLiteral("PATH=/usr/bin:/bin"), "HOME=" + m_home,
        "XDG_RUNTIME_DIR=" + m_runtime, "XDG_CONFIG_HOME=" + m_home + QStringLiteral("/config"),
        "XDG_DATA_HOME=" + m_home + QStringLiteral("/data"),
        "XDG_CACHE_HOME=" + m_home + QStringLiteral("/cache"),
        QStringLiteral("GSETTINGS_BACKEND=keyfile"), "DBUS_SESSION_BUS_ADDRESS=" + address,
        // login1, polkit, accounts and the rest are simply missing there.
        "DBUS_SYSTEM_BUS_ADDRESS=" + address, QStringLiteral("NO_AT_BRIDGE=1")};
    if (m_display == Display::wayland) {
        command << QStringLiteral("gnome-shell") << QStringLiteral("--wayland")
                << QStringLiteral("--headless") << QStringLiteral("--no-x11")
                << QStringLiteral("--virtual-monitor") << QStringLiteral("1280x800")
                << QStringLiteral("--wayland-display=wayland-berthline");
    } else {
        // Index 5 is the place right after "-i" (0 to 4 are -u, the user, --, env and -i), so
        // DISPLAY lands among the assignments, which must stand before the program's name.
        command.insert(5, "DISPLAY=" + environment.value(QStringLiteral("DISPLAY")));
        command << QStringLiteral("gnome-shell") << QStringLiteral("--x11")
                << QStringLiteral("--replace");
    }

    QElapsedTimer clock;
    clock.start();
    m_shell.process().setStandardOutputFile(QProcess::nullDevice());
    m_shell.process().setStandardErrorFile(m_work + QStringLiteral("/gnome-shell.log"));
    // Success here means only that runuser was launched; the loop below finds out whether the
    // shell works.
    if (!m_shell.start(QStringLiteral("runuser"), command, environment))
        return fail(QStringLiteral("gnome-shell did not start"));
    // Ready once the bed's extension answers, the shell has left its start-up and the overview,
    // and (with the AppIndicator extension) the tray's watcher is on the bus.
    const QString ready =
        QStringLiteral("(() => { if (Main.layoutManager._startingUp) return false;"
                       " if (Main.overview.visible) { Main.overview.hide(); return false; }"
                       " return %1; })()")
            .arg(m_appIndicator ? QStringLiteral("Main.extensionManager.lookup('%1')?.state"
                                                 " === 1")
                                      .arg(appIndicatorId)
                                : QStringLiteral("true"));
    QDeadlineTimer deadline(30000);
    // eval() gives none until the extension answers on the bus, and value_or() turns that into
    // "not ready yet" rather than a failure. The result is JSON text, hence the comparison with
    // the word true.
    while (eval(ready).value_or(QString()) != QLatin1String("true")) {
        if (deadline.hasExpired() || !m_shell.isRunning())
            return fail(
                QStringLiteral("gnome-shell was not ready within 30 s (see gnome-shell.log)"));
        QThread::msleep(100);
    }
    // The name matches --wayland-display above. The full path lets a client with another
    // XDG_RUNTIME_DIR find the socket.
    if (m_display == Display::wayland)
        m_wayland = m_runtime + QStringLiteral("/wayland-berthline");
    m_startMs = clock.elapsed();
    qCInfo(lcSupport).noquote() << "GNOME Shell ready in" << m_startMs << "ms";
    return true;
}

// Blocks for at most 20 s. A timeout or a refused call comes back as an error message, so callers
// check the reply's type. The one name serves as both bus name and interface.
QDBusMessage GnomeShellSession::call(const QString& method, const QVariantList& arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, objectPath, service, method);
    message.setArguments(arguments);
    return m_bus.call(message, QDBus::Block, 20000);
}

// The reply carries a success flag and the value as text. An error, another shape or a false flag
// all become none, so a caller cannot tell a script that threw from a silent shell.
std::optional<QString> GnomeShellSession::eval(const QString& code) const
{
    const QDBusMessage reply = call(QStringLiteral("Eval"), {code});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2 ||
        !reply.arguments().at(0).toBool())
        return std::nullopt;
    return reply.arguments().at(1).toString();
}

bool GnomeShellSession::screenshot(const QString& path) const
{
    // The shell writes where its user may: its own home; the test copies the picture out.
    const QString own = m_home + QStringLiteral("/screenshot.png");
    // Removed up front because QFile::copy() refuses an existing target, and so that a failed call
    // leaves no older picture behind.
    QFile::remove(path);
    const QDBusMessage reply = call(QStringLiteral("Screenshot"), {own});
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().at(0).toBool() && QFile::copy(own, path);
}

bool GnomeShellSession::movePointer(double x, double y) const
{
    return call(QStringLiteral("PointerMove"), {x, y}).type() == QDBusMessage::ReplyMessage;
}

// Sends the press (true), then the release (false); the && skips the release when the press
// failed. The uint cast matters because the variant's type sets the D-Bus argument type.
bool GnomeShellSession::clickButton(int button) const
{
    return call(QStringLiteral("PointerButton"), {uint(button), true}).type() ==
               QDBusMessage::ReplyMessage &&
           call(QStringLiteral("PointerButton"), {uint(button), false}).type() ==
               QDBusMessage::ReplyMessage;
}

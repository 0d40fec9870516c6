/*
 * Brings up a desktop from separate processes, one after the other, and then drives and inspects
 * it for a test. start() merges the caller's environment into m_environment, startKWin() adapts
 * that to the display, and the programs started afterwards inherit the result, so KWin has to come
 * first. A daemon counts as ready once its name is on the bus, plasmashell once a tray host is.
 * Most failures leave their reason in m_error through fail(), while windows() just returns
 * nothing. KWin's log is also the channel through which windows() gets its answer.
 */
#include "PlasmaSession.h"

#include "SupportLog.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>
#include <algorithm>

namespace
{
const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
// Debian keeps the activity manager out of PATH.
const QString activityManager =
    QStringLiteral("/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd");
} // namespace

PlasmaSession::PlasmaSession(const QString& work, Display display)
    : m_work(work), m_display(display)
{
}

PlasmaSession::~PlasmaSession()
{
    // The shell and its daemons before the compositor they draw on.
    m_plasma.stop();
    m_shortcuts.stop();
    m_kded.stop();
    m_activities.stop();
    m_kwin.stop();
}

// Returns false so that a caller can report and leave in one statement. A later reason replaces
// the earlier one, and success does not clear it.
bool PlasmaSession::fail(const QString& error)
{
    m_error = error;
    return false;
}

// Launches `program` with m_environment as it stands and polls until `name` has an owner. A
// process that exits early ends the wait at once, with the same message as the time-out. Who owns
// the name is not checked, so an earlier owner must be gone before the call.
bool PlasmaSession::startDaemon(GroupProcess& process, const QString& program,
                                const QStringList& arguments, const QString& name,
                                const QString& log)
{
    process.process().setStandardOutputFile(QProcess::nullDevice());
    process.process().setStandardErrorFile(m_work + u'/' + log);
    if (!process.start(program, arguments, m_environment))
        return fail(program + QStringLiteral(" did not start"));
    QDeadlineTimer deadline(20000);
    while (!m_bus.interface()->isServiceRegistered(name)) {
        if (deadline.hasExpired() || !process.isRunning())
            return fail(
                QStringLiteral("%1 did not take %2 within 20 s (see %3)").arg(program, name, log));
        QThread::msleep(50);
    }
    return true;
}

bool PlasmaSession::startKWin()
{
    // On X11 the caller's environment already names the display, so it stays as it is; --replace
    // takes over from a window manager already running there.
    if (m_display == Display::x11)
        return startDaemon(m_kwin, QStringLiteral("kwin_x11"), {QStringLiteral("--replace")},
                           QStringLiteral("org.kde.KWin"), QStringLiteral("kwin.log"));
    // The installed binary carries a file capability (CAP_SYS_NICE) that this kind of container
    // refuses to execute: a plain copy of it runs.
    const QString copy = m_work + QStringLiteral("/kwin_wayland");
    // QFile::copy() refuses to overwrite, so a copy left from an earlier start in the same folder
    // has to go first.
    QFile::remove(copy);
    if (!QFile::copy(QStringLiteral("/usr/bin/kwin_wayland"), copy) ||
        !QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner))
        return fail(QStringLiteral("could not copy kwin_wayland"));
    if (!startDaemon(m_kwin, copy,
                     {QStringLiteral("--virtual"), QStringLiteral("--width"),
                      QStringLiteral("1280"), QStringLiteral("--height"), QStringLiteral("800"),
                      QStringLiteral("--socket"), QStringLiteral("wayland-berthline")},
                     QStringLiteral("org.kde.KWin"), QStringLiteral("kwin.log")))
        return false;
#ifdef FAKE_INPUT_CLIENT
    // KWin hands its fake-input protocol only to an executable whose desktop file asks for it,
    // looked up in the session's data folders when the client first binds it.
    const QString applications =
        m_environment.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/applications");
    // Exec gets the canonical path, links resolved, because KWin compares it with the executable
    // that is really running. The file is flushed when it goes out of scope at the end of this
    // function, before pointer() can start the client.
    QFile desktopFile(applications + QStringLiteral("/berthline-fake-input.desktop"));
    if (!QDir().mkpath(applications) || !desktopFile.open(QIODevice::WriteOnly) ||
        desktopFile.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Berthline test "
                                         "input\nExec=%1\nNoDisplay=true\n"
                                         "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n")
                              .arg(QFileInfo(QStringLiteral(FAKE_INPUT_CLIENT)).canonicalFilePath())
                              .toUtf8()) < 0)
        return fail(QStringLiteral("could not write the fake-input client's desktop file"));
#endif
    // For KWin's clients, hence set only once KWin is up. With XDG_RUNTIME_DIR=/run/user/1000 the
    // value is /run/user/1000/wayland-berthline, the socket named on KWin's command line. DISPLAY
    // is removed so that no client turns to an X server instead.
    m_environment.insert(QStringLiteral("WAYLAND_DISPLAY"),
                         m_environment.value(QStringLiteral("XDG_RUNTIME_DIR")) +
                             QStringLiteral("/wayland-berthline"));
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    m_environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    m_environment.remove(QStringLiteral("DISPLAY"));
    return true;
}

bool PlasmaSession::start(const QProcessEnvironment& environment, const QDBusConnection& bus)
{
    // KWin scripts' print() goes to KWin's log ("js: ..."), where windows() reads it.
    m_environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                         QStringLiteral("kwin_scripting.debug=true"));
    if (!QFile::exists(activityManager))
        return fail(QStringLiteral("kactivitymanagerd is not installed (scripts/deps.sh test)"));
    // The caller's variables overwrite those already there: a QT_LOGGING_RULES of its own must
    // keep kwin_scripting.debug on, or windows() finds no line to read.
    m_environment.insert(environment);
    m_bus = bus;
    QElapsedTimer clock;
    clock.start();
    // plasmashell gives up ("Aborting shell load") when the activity manager is not there yet.
    if (!startKWin() ||
        !startDaemon(m_activities, activityManager, {}, QStringLiteral("org.kde.ActivityManager"),
                     QStringLiteral("kactivitymanagerd.log")) ||
        !startDaemon(m_kded, QStringLiteral("kded5"), {}, watcher, QStringLiteral("kded5.log")) ||
        !startDaemon(m_shortcuts, QStringLiteral("kglobalaccel5"), {},
                     QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("kglobalaccel5.log")))
        return false;
    // Not started through startDaemon(), which waits for one exact name: the host's name has a
    // varying end and can only be matched by its prefix.
    m_plasma.process().setStandardOutputFile(QProcess::nullDevice());
    m_plasma.process().setStandardErrorFile(m_work + QStringLiteral("/plasmashell.log"));
    if (!m_plasma.start(QStringLiteral("plasmashell"), {QStringLiteral("--no-respawn")},
                        m_environment))
        return fail(QStringLiteral("plasmashell did not start"));
    // The panel's tray is there once its host is on the bus (the watcher alone says a host is
    // registered as soon as anything asked it).
    QDeadlineTimer deadline(60000);
    for (;;) {
        // A failed reply yields an empty list here and is simply asked again in the next round.
        const QStringList names = m_bus.interface()->registeredServiceNames().value();
        if (std::any_of(names.begin(), names.end(), [](const QString& name) {
                return name.startsWith(QLatin1String("org.kde.StatusNotifierHost-"));
            }))
            break;
        if (deadline.hasExpired() || !m_plasma.isRunning())
            return fail(QStringLiteral("plasmashell registered no tray within 60 s (see "
                                       "plasmashell.log)"));
        QThread::msleep(100);
    }
    // Measured from before KWin's start to the tray's host on the bus; left untouched when start()
    // fails.
    m_startMs = clock.elapsed();
    qCInfo(lcSupport).noquote() << "Plasma ready in" << m_startMs << "ms";
    return true;
}

bool PlasmaSession::restartWatcher()
{
    m_kded.stop();
    // The old name has to be off the bus first: startDaemon() would take it for the new kded's and
    // report success too early.
    QDeadlineTimer deadline(10000);
    while (m_bus.interface()->isServiceRegistered(watcher)) {
        if (deadline.hasExpired())
            return fail(QStringLiteral("the watcher did not leave the bus"));
        QThread::msleep(50);
    }
    // A log of its own, since opening the standard error file truncates it and would wipe what the
    // first kded wrote.
    return startDaemon(m_kded, QStringLiteral("kded5"), {}, watcher,
                       QStringLiteral("kded5-again.log"));
}

bool PlasmaSession::pointer(const QStringList& commands)
{
#ifdef FAKE_INPUT_CLIENT
    QProcess client;
    // This environment leads the client to KWin's socket, so start() must have succeeded before.
    client.setProcessEnvironment(m_environment);
    client.start(QStringLiteral(FAKE_INPUT_CLIENT), commands);
    // The 15 s cover the client's whole run, so the waits among `commands` must add up to less. A
    // client that could not be started fails here too, and the exit code only means something
    // after a normal exit.
    if (!client.waitForFinished(15000) || client.exitStatus() != QProcess::NormalExit ||
        client.exitCode() != 0)
        return fail(QStringLiteral("berthline-fake-input %1: %2")
                        .arg(commands.join(u' '),
                             QString::fromUtf8(client.readAllStandardError()).trimmed()));
    return true;
#else
    Q_UNUSED(commands)
    return fail(QStringLiteral("the fake-input client is not built (Wayland's client library and "
                               "plasma-wayland-protocols: scripts/deps.sh test)"));
#endif
}

// A KWin script cannot hand a result back over D-Bus, so the answer takes a detour: the script
// prints one marked line, KWin logs it, and the log is polled for that line.
std::optional<QStringList> PlasmaSession::windows()
{
    // New for each call: the first gives "berthline-windows-1", the next "berthline-windows-2". It
    // tells this answer from older ones in the log and is also the name the script is loaded and
    // unloaded under.
    const QString marker = QStringLiteral("berthline-windows-%1").arg(++m_scripts);
    QFile script(m_work + QStringLiteral("/kwin-windows.js"));
    if (!script.open(QIODevice::WriteOnly) ||
        script.write(QStringLiteral("print('%1 ' + JSON.stringify(workspace.clientList()"
                                    ".filter(c => c.normalWindow || c.dialog)"
                                    ".map(c => [c.resourceClass, c.caption,"
                                    " c === workspace.activeClient ? 1 : 0].join('|'))));")
                         .arg(marker)
                         .toUtf8()) < 0)
        return std::nullopt;
    // Flushes the text to disk, where KWin reads it by path.
    script.close();
    const QString kwin = QStringLiteral("org.kde.KWin");
    QDBusMessage load = QDBusMessage::createMethodCall(kwin, QStringLiteral("/Scripting"),
                                                       QStringLiteral("org.kde.kwin.Scripting"),
                                                       QStringLiteral("loadScript"));
    load << script.fileName() << marker;
    const QDBusMessage loaded = m_bus.call(load, QDBus::Block, 5000);
    // loadScript answers with the script's id; a negative one means that it was not loaded, as
    // happens for a name that is loaded already.
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().isEmpty() ||
        loaded.arguments().at(0).toInt() < 0)
        return std::nullopt;
    // start() runs the scripts loaded and not yet running: this one.
    const QDBusMessage run =
        m_bus.call(QDBusMessage::createMethodCall(kwin, QStringLiteral("/Scripting"),
                                                  QStringLiteral("org.kde.kwin.Scripting"),
                                                  QStringLiteral("start")),
                   QDBus::Block, 5000);
    QDBusMessage unload = QDBusMessage::createMethodCall(kwin, QStringLiteral("/Scripting"),
                                                         QStringLiteral("org.kde.kwin.Scripting"),
                                                         QStringLiteral("unloadScript"));
    unload << marker;
    if (run.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    // The line appears in the log once the script has run.
    QDeadlineTimer deadline(5000);
    do {
        QFile log(m_work + QStringLiteral("/kwin.log"));
        if (log.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(log.readAll());
            // The space ends the number, so that "berthline-windows-1" does not match inside
            // "berthline-windows-12".
            const qsizetype at = text.lastIndexOf(marker + u' ');
            if (at >= 0) {
                m_bus.call(unload, QDBus::Block, 5000);
                // From "js: berthline-windows-1 [...]" this skips the 19 characters of the marker
                // and the space, and keeps the JSON array up to the end of the line. With no
                // windows the array is empty and so is the list returned, which differs from
                // nullopt.
                const QString json = text.mid(at + marker.size() + 1).section(u'\n', 0, 0);
                QStringList windows;
                for (const QJsonValue window :
                     QJsonDocument::fromJson(json.trimmed().toUtf8()).array())
                    windows.append(window.toString());
                return windows;
            }
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    m_bus.call(unload, QDBus::Block, 5000);
    return std::nullopt;
}

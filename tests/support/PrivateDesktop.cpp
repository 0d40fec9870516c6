/*
 * Builds a private desktop for a test step by step: environment, X server where the panel needs
 * one, session bus, mock notification server, then panel or shell. The steps are chained, so the
 * first that fails ends the start and leaves its reason in m_error. They share m_environment: a
 * step adds the display, bus address or socket it has just learned, and programs started later
 * inherit it, so their order matters. Once start() has succeeded, the other methods launch
 * programs in that environment or ask the session bus. The destructor takes everything down,
 * clients before the servers they depend on.
 */
#include "PrivateDesktop.h"

#include "MockCalls.h"
#include "SupportLog.h"
#include "XWindowTree.h"
#include "app/AppId.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>

namespace
{

const QString notificationService = QStringLiteral("org.freedesktop.Notifications");

// Reads one line that `process` prints on standard output, at most `timeoutMs`.
QByteArray firstLine(QProcess& process, int timeoutMs)
{
    // The wait is cut into slices of 100 ms, so a process that has died ends the loop long before
    // the deadline.
    QDeadlineTimer deadline(timeoutMs);
    while (!process.canReadLine() && !deadline.hasExpired() && process.state() == QProcess::Running)
        process.waitForReadyRead(100);
    // A line may have come in with the last slice or just before the process ended, so this asks
    // again. Output without a line end counts as nothing, and a blank line comes back empty as
    // well; the caller takes empty for failure.
    return process.canReadLine() ? process.readLine().trimmed() : QByteArray();
}

} // namespace

PrivateDesktop::PrivateDesktop(const QString& work, Panel panel) : m_work(work), m_panel(panel) {}

PrivateDesktop::~PrivateDesktop()
{
    // The programs of the session first, the display server last.
    m_plasma.reset();
    m_gnome.reset();
    m_trayer.stop();
    m_windowManager.stop();
    m_notifications.stop();
    m_bus.stop();
    m_x.stop();
    // For the waybar desktop m_trayer holds waybar, a client of sway, so sway goes after it. Left
    // to the members' own destruction, which runs in reverse order of declaration, sway would end
    // first.
    m_sway.reset();
}

bool PrivateDesktop::fail(const QString& error)
{
    // The fixed result lets a step record its reason and leave in one statement, "return
    // fail(...)".
    m_error = error;
    return false;
}

bool PrivateDesktop::start()
{
    // The tools are looked up before anything is started, so a missing package is reported by its
    // name at once and not as a time-out of some later step.
    QStringList tools{QStringLiteral("dbus-daemon")};
    switch (m_panel) {
    case Panel::trayer:
        tools << QStringLiteral("trayer");
        // trayer needs what the bare X11 desktop needs plus its own program, so it goes on into
        // the next case.
        [[fallthrough]];
    case Panel::none:
        tools << QStringLiteral("Xvfb") << QStringLiteral("xdotool") << QStringLiteral("import");
        break;
    case Panel::xfce:
        tools << QStringLiteral("Xvfb") << QStringLiteral("xdotool") << QStringLiteral("import")
              << QStringLiteral("xfwm4") << QStringLiteral("xfce4-panel");
        break;
    case Panel::waybar:
        // grim plays no part in starting the desktop; screenshot() runs it later. runuser is what
        // SwaySession starts sway through.
        tools << QStringLiteral("sway") << QStringLiteral("swaymsg") << QStringLiteral("waybar")
              << QStringLiteral("grim") << QStringLiteral("runuser");
        break;
    case Panel::gnome:
    case Panel::gnomeBare:
    case Panel::gnomeX11:
        tools << QStringLiteral("gnome-shell") << QStringLiteral("runuser");
        if (m_panel == Panel::gnomeX11)
            tools << QStringLiteral("Xvfb") << QStringLiteral("xdotool");
        // The extension is a folder and not a program, so the search for executables below can't
        // find it. gnomeBare does without it on purpose and skips the check.
        if (m_panel != Panel::gnomeBare &&
            !QFileInfo::exists(QStringLiteral(
                "/usr/share/gnome-shell/extensions/ubuntu-appindicators@ubuntu.com")))
            return fail(QStringLiteral("gnome-shell-extension-appindicator is not installed "
                                       "(scripts/deps.sh test)"));
        break;
    case Panel::plasmaX11:
    case Panel::plasmaWayland:
        tools << QStringLiteral("plasmashell") << QStringLiteral("kded5")
              << QStringLiteral("kglobalaccel5") << QStringLiteral("spectacle")
              << QString::fromLatin1(m_panel == Panel::plasmaX11 ? "kwin_x11" : "kwin_wayland");
        if (m_panel == Panel::plasmaX11)
            tools << QStringLiteral("Xvfb") << QStringLiteral("xdotool");
        break;
    }
    for (const QString& tool : tools)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return fail(QStringLiteral("%1 is not installed (scripts/deps.sh test)").arg(tool));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // All six folders get mode 0700. The XDG rules demand that of the runtime folder, and programs
    // may complain about or refuse one that others can enter.
    for (const char* folder : {"home", "config", "state", "data", "cache", "runtime"}) {
        const QString path = m_work + u'/' + QString::fromLatin1(folder);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    environment.insert(QStringLiteral("HOME"), m_work + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_work + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), m_work + QStringLiteral("/state"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_work + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_work + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_work + QStringLiteral("/runtime"));
    // Programs run on this X server, whatever the test itself was told.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // GVfs's volume monitors would start on the session bus and report the test bed's drives.
    environment.insert(QStringLiteral("GVFS_REMOTE_VOLUME_MONITOR_IGNORE"), QStringLiteral("1"));
    // The system bus is the machine's default one, where the UDisks2 test bed runs.
    for (const char* name : {"DBUS_SYSTEM_BUS_ADDRESS", "WAYLAND_DISPLAY", "SESSION_MANAGER",
                             "XDG_SESSION_TYPE", "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"})
        environment.remove(QString::fromLatin1(name));
    // The member has to be complete before the first step runs, since the steps start their
    // programs from it and add to it.
    m_environment = environment;

    // && stops at the first step that returns false, so no step runs without what it builds on.
    // The Wayland desktops leave out startX(), because sway or the shell is the display server
    // there.
    switch (m_panel) {
    case Panel::trayer:
        return startX() && startBus() && startNotifications() && startTray();
    case Panel::none:
        return startX() && startBus() && startNotifications();
    case Panel::xfce:
        return startX() && startBus() && startNotifications() && startXfce();
    case Panel::waybar:
        return startBus() && startNotifications() && startWaybar();
    case Panel::gnome:
    case Panel::gnomeBare:
        return startBus() && startNotifications() && startGnome();
    case Panel::gnomeX11:
    case Panel::plasmaX11:
        // The notification server before the shell, which would take its name otherwise: the
        // test reads what the program announced.
        return startX() && startBus() && startNotifications() &&
               (m_panel == Panel::gnomeX11 ? startGnome() : startPlasma());
    case Panel::plasmaWayland:
        return startBus() && startNotifications() && startPlasma();
    }
    // Each enumerator returns above, so this is reached just for a value outside the enumeration.
    return false;
}

bool PrivateDesktop::startX()
{
    // Xvfb picks a free display number and writes it to the given descriptor: its standard output.
    m_x.process().setStandardErrorFile(m_work + QStringLiteral("/xvfb.log"));
    if (!m_x.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1280x800x24")},
                   m_environment))
        return fail(QStringLiteral("Xvfb did not start"));
    // The server writes the number once it is ready for clients, so this read also serves as the
    // wait for it.
    const QByteArray number = firstLine(m_x.process(), 20000);
    if (number.isEmpty())
        return fail(QStringLiteral("Xvfb gave no display number within 20 s"));
    // A server that reports 99 becomes ":99", the form that DISPLAY and XWindowTree take.
    m_display = ':' + number;
    // This comes before the bus and the other programs start, since a process gets its environment
    // at launch and would miss a later change.
    m_environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    return true;
}

bool PrivateDesktop::isWayland() const
{
    // The answer rests on the panel given to the constructor, so it holds before start() as well.
    return m_panel == Panel::waybar || m_panel == Panel::gnome || m_panel == Panel::gnomeBare ||
           m_panel == Panel::plasmaWayland;
}

bool PrivateDesktop::startBus()
{
    // GNOME Shell runs as the bed's own user, and starts nothing on demand: the services a
    // real session would start are missing, as if not installed.
    const bool gnome =
        m_panel == Panel::gnome || m_panel == Panel::gnomeBare || m_panel == Panel::gnomeX11;
    // ensureUser() writes its reason straight into m_error, so there is no call of fail() here.
    if (gnome && !SwaySession::ensureUser(m_error))
        return false;
    if (!m_bus.start(m_environment, m_work + QStringLiteral("/bus.log"),
                     gnome ? PrivateBus::Activation::sharedNone : PrivateBus::Activation::session,
                     SwaySession::user))
        return fail(QStringLiteral("dbus-daemon did not start or gave no address within 10 s"));
    // The address is known once the daemon runs. Programs started from here on find the private
    // bus through this variable, and not the one the test itself was started under.
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    // A daemon that gave an address may still refuse the connection. fail() returns false, so the
    // whole expression is false with the reason recorded.
    return bus().isConnected() || fail(QStringLiteral("the session bus does not answer"));
}

QString PrivateDesktop::configFile() const
{
    // The folder comes from m_environment, which start() fills, so the path is right after start()
    // and not before.
    return m_environment.value(QStringLiteral("XDG_CONFIG_HOME")) +
           QStringLiteral("/Berthline/config.json");
}

bool PrivateDesktop::writeConfig(const QJsonObject& config) const
{
    // Opening a file doesn't create its folder, so that is made first. Even an empty object is
    // written as a pair of braces, so a count of 0 or -1 means that the write failed.
    QFile file(configFile());
    return QDir().mkpath(QFileInfo(file).path()) &&
           file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(QJsonDocument(config).toJson()) > 0;
}

bool PrivateDesktop::startApp(GroupProcess& app, const QString& logFile,
                              const QStringList& arguments, const QProcessEnvironment& extra) const
{
    app.process().setStandardOutputFile(QProcess::nullDevice());
    app.process().setStandardErrorFile(logFile);
    // The additions go into a copy, so they last for this one program. `extra` is inserted last
    // and wins over a session variable of the same name.
    QProcessEnvironment environment = m_environment;
    environment.insert(extra);
    return app.start(QStringLiteral(BERTHLINE_BINARY), arguments, environment);
}

qint64 PrivateDesktop::appOwner() const
{
    // The bus daemon answers with an error when nobody owns the name, which makes the reply
    // invalid and the result 0.
    const QDBusReply<uint> pid = bus().interface()->servicePid(AppId::name());
    return pid.isValid() ? pid.value() : 0;
}

void PrivateDesktop::printLog(const QString& logFile)
{
    // A log that can't be opened prints nothing. noquote() keeps the line breaks of the log, which
    // would otherwise come out escaped.
    QFile log(logFile);
    if (log.open(QIODevice::ReadOnly))
        qCInfo(lcSupport).noquote() << "The program's log:\n" + QString::fromUtf8(log.readAll());
}

std::optional<QString> PrivateDesktop::run(const QString& program,
                                           const QStringList& arguments) const
{
    // A tool that can't start, runs too long or exits with a code other than 0 gives no value. One
    // that succeeds without output gives an empty string, so callers must test has_value() and not
    // the text.
    GroupProcess tool;
    if (!tool.start(program, arguments, m_environment) || !tool.finish(30000) ||
        tool.process().exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.process().readAllStandardOutput()).trimmed();
}

bool PrivateDesktop::startNotifications()
{
    m_notifications.process().setStandardOutputFile(QProcess::nullDevice());
    m_notifications.process().setStandardErrorFile(m_work + QStringLiteral("/notifications.log"));
    // Debian's interpreter: it has the dbus bindings that dbusmock needs.
    if (!m_notifications.start(QStringLiteral("/usr/bin/python3"),
                               {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                                QStringLiteral("--template"),
                                QStringLiteral("notification_daemon")},
                               m_environment))
        return fail(QStringLiteral("python3-dbusmock did not start"));
    const QDBusConnection session = bus();
    QDeadlineTimer deadline(15000);
    // A started process doesn't own its bus name yet. Going on too early would let a shell take
    // the name or lose the first notifications. The loop also ends when the server dies, without
    // using up the 15 s.
    while (!session.interface()->isServiceRegistered(notificationService)) {
        if (deadline.hasExpired() || !m_notifications.isRunning())
            return fail(QStringLiteral("the notification server did not start (python3-dbusmock; "
                                       "see notifications.log)"));
        QThread::msleep(50);
    }
    return true;
}

bool PrivateDesktop::startTray()
{
    m_trayer.process().setStandardOutputFile(QProcess::nullDevice());
    m_trayer.process().setStandardErrorFile(m_work + QStringLiteral("/trayer.log"));
    if (!m_trayer.start(QStringLiteral("trayer"),
                        {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                         QStringLiteral("right"), QStringLiteral("--widthtype"),
                         QStringLiteral("request"), QStringLiteral("--height"),
                         QStringLiteral("24"), QStringLiteral("--SetDockType"),
                         QStringLiteral("true")},
                        m_environment))
        return fail(QStringLiteral("trayer did not start"));
    // A tray host is there once it owns the tray selection of the screen.
    XWindowTree x(m_display);
    QDeadlineTimer deadline(15000);
    // The suffix S0 stands for screen 0, the one startX() sets up. Until trayer takes the
    // selection it has no owner, and an icon would find no tray to dock in.
    while (x.selectionOwner("_NET_SYSTEM_TRAY_S0") == XCB_NONE) {
        if (deadline.hasExpired() || !m_trayer.isRunning())
            return fail(QStringLiteral("trayer did not take the tray selection within 15 s"));
        QThread::msleep(50);
    }
    return true;
}

bool PrivateDesktop::startXfce()
{
    // The window manager keeps the panel's strip out of the work area, as on an editor's desktop.
    m_windowManager.process().setStandardOutputFile(QProcess::nullDevice());
    m_windowManager.process().setStandardErrorFile(m_work + QStringLiteral("/xfwm4.log"));
    if (!m_windowManager.start(QStringLiteral("xfwm4"), {}, m_environment))
        return fail(QStringLiteral("xfwm4 did not start"));
    // The panel is kept in m_trayer like the trayer program itself, so trayHost() and the
    // destructor treat either tray host alike.
    return waitForStatusNotifierHost(m_trayer, QStringLiteral("xfce4-panel"));
}

bool PrivateDesktop::startWaybar()
{
    m_sway = std::make_unique<SwaySession>(m_work);
    if (!m_sway->start(m_environment))
        return fail(m_sway->error());
    // The socket names are known once sway has made them. waybar and the tested program start
    // later and get them from here.
    m_environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_sway->waylandSocket());
    m_environment.insert(QStringLiteral("SWAYSOCK"), m_sway->ipcSocket());
    // This replaces the "xcb" that start() set for X11.
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    // startX() didn't run for this desktop, so a DISPLAY here would be the one inherited from the
    // test's surroundings and would lead programs out of the private session.
    m_environment.remove(QStringLiteral("DISPLAY"));
    QFile config(m_work + QStringLiteral("/waybar.json"));
    if (!config.open(QIODevice::WriteOnly) ||
        config.write(R"({"layer": "top", "position": "top", "height": 28,)"
                     R"( "modules-right": ["tray", "clock"], "tray": {"spacing": 4}})") < 0)
        return fail(QStringLiteral("could not write waybar's configuration"));
    // Closing flushes the text to disk; waybar, started next, could otherwise read an empty file.
    config.close();
    return waitForStatusNotifierHost(m_trayer, QStringLiteral("waybar"));
}

bool PrivateDesktop::startGnome()
{
    m_environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    // The last argument is false for gnomeBare alone, the desktop without the tray extension.
    m_gnome = std::make_unique<GnomeShellSession>(m_work,
                                                  m_panel == Panel::gnomeX11
                                                      ? GnomeShellSession::Display::x11
                                                      : GnomeShellSession::Display::wayland,
                                                  m_panel != Panel::gnomeBare);
    if (!m_gnome->start(m_environment, bus()))
        return fail(m_gnome->error());
    // On X11 the variables are already right: DISPLAY comes from startX() and the "xcb" platform
    // from start().
    if (m_panel == Panel::gnomeX11)
        return true;
    // start() took WAYLAND_DISPLAY and XDG_SESSION_TYPE out so that nothing of the outer session
    // shows through; now they describe this shell. DISPLAY goes because no X server was started
    // here.
    m_environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_gnome->waylandSocket());
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    m_environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    m_environment.remove(QStringLiteral("DISPLAY"));
    return true;
}

bool PrivateDesktop::startPlasma()
{
    m_environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    m_environment.insert(QStringLiteral("KDE_FULL_SESSION"), QStringLiteral("true"));
    m_environment.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
    m_plasma = std::make_unique<PlasmaSession>(m_work, m_panel == Panel::plasmaX11
                                                           ? PlasmaSession::Display::x11
                                                           : PlasmaSession::Display::wayland);
    if (!m_plasma->start(m_environment, bus()))
        return fail(m_plasma->error());
    // The session's environment replaces the member as a whole, so programs started later run with
    // what PlasmaSession reports.
    m_environment = m_plasma->environment();
    return true;
}

bool PrivateDesktop::waitForStatusNotifierHost(GroupProcess& host, const QString& name)
{
    host.process().setStandardOutputFile(QProcess::nullDevice());
    host.process().setStandardErrorFile(m_work + u'/' + name + QStringLiteral(".log"));
    QStringList arguments;
    // waybar reads the file that startWaybar() has written, so that must happen first. xfce4-panel
    // runs without arguments.
    if (name == QLatin1String("waybar"))
        arguments = {QStringLiteral("-c"), m_work + QStringLiteral("/waybar.json")};
    if (!host.start(name, arguments, m_environment))
        return fail(name + QStringLiteral(" did not start"));
    // The tray is there once its watcher has a host registered: items can show from then on.
    const QDBusConnection session = bus();
    QDeadlineTimer deadline(20000);
    // The watcher is asked before the deadline is checked, so a host that registers at the last
    // moment still counts.
    for (;;) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.StatusNotifierWatcher"),
            QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierWatcher")
            << QStringLiteral("IsStatusNotifierHostRegistered");
        // While no watcher is on the bus the call returns an error, which counts as "not yet". Its
        // limit of 1000 ms keeps a silent watcher from holding up the loop: a round takes about
        // 1.1 s at most.
        const QDBusReply<QDBusVariant> registered = session.call(get, QDBus::Block, 1000);
        if (registered.isValid() && registered.value().variant().toBool())
            return true;
        if (deadline.hasExpired() || !host.isRunning())
            return fail(name + QStringLiteral(" registered no tray within 20 s (see ") + name +
                        QStringLiteral(".log)"));
        QThread::msleep(100);
    }
}

bool PrivateDesktop::screenshot(const QString& path) const
{
    // Each kind of display needs its own tool: grim speaks to sway, and import at the end reads
    // the root window of the X server, which the trayer, none and xfce desktops have.
    if (m_panel == Panel::waybar)
        return run(QStringLiteral("grim"), {path}).has_value();
    if (m_gnome)
        return m_gnome->screenshot(path);
    // A missing file has size 0, so the last condition turns down a run of spectacle that ended
    // well but left no picture.
    if (m_plasma)
        return run(QStringLiteral("spectacle"), {QStringLiteral("-b"), QStringLiteral("-n"),
                                                 QStringLiteral("-f"), QStringLiteral("-o"), path})
                   .has_value() &&
               QFileInfo(path).size() > 0;
    return run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path})
        .has_value();
}

QStringList PrivateDesktop::notificationTitles() const
{
    // When the calls can't be fetched the list stays empty, just as when nothing was announced, so
    // a test can't tell the two apart here.
    QStringList titles;
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    const QList<QVariantList> calls =
        MockCalls::of(bus(), notificationService, QStringLiteral("/org/freedesktop/Notifications"),
                      QStringLiteral("Notify"))
            .value_or(QList<QVariantList>());
    // The program's name is argument 0 and the title argument 3, so a call needs at least four.
    // Notify("Berthline", 0, "", "Copy done", ...) adds "Copy done"; calls from other programs are
    // passed over.
    for (const QVariantList& arguments : calls)
        if (arguments.size() > 3 && arguments.at(0).toString() == QLatin1String("Berthline"))
            titles.append(arguments.at(3).toString());
    return titles;
}

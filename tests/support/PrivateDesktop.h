#pragma once

#include "GnomeShellSession.h"
#include "GroupProcess.h"
#include "PlasmaSession.h"
#include "PrivateBus.h"
#include "SwaySession.h"

#include <QDBusConnection>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>

// A desktop session of the test's own: a display server, a session bus, dbusmock's notification
// server on that bus, and a panel with the tray. Home and XDG folders live in `work`, so nothing
// reaches the machine's own session or the user's files.
class PrivateDesktop
{
public:
    // The desktops editors have, as far as this machine can run them.
    enum class Panel {
        trayer,    // X11 (Xvfb) with trayer, an XEmbed tray
        none,      // X11 whose panel shows no tray
        xfce,      // X11 with Xfce's window manager and panel, whose tray is a StatusNotifier host
        waybar,    // Wayland (sway, headless) with waybar, a StatusNotifier host over D-Bus
        gnome,     // GNOME Shell, headless Wayland, with the AppIndicator extension (Ubuntu's)
        gnomeBare, // GNOME Shell, headless Wayland, without it: no tray at all (Fedora's)
        gnomeX11,  // GNOME Shell on X11 (Xvfb) with the AppIndicator extension
        plasmaX11, // KDE Plasma 5 on X11 (Xvfb, kwin_x11)
        plasmaWayland, // KDE Plasma 5 on Wayland (kwin_wayland's virtual back end)
    };

    explicit PrivateDesktop(const QString& work, Panel panel = Panel::trayer);
    ~PrivateDesktop();

    // Starts everything; on failure error() says what is missing.
    bool start();
    QString error() const { return m_error; }

    // The environment of a program run in this session.
    QProcessEnvironment environment() const { return m_environment; }
    QByteArray display() const { return m_display; }
    Panel panel() const { return m_panel; }
    QDBusConnection bus() const { return m_bus.connection(); }
    qint64 trayHost() { return m_trayer.pid(); }

    // The program's configuration file in this session, and writing it for the next start.
    QString configFile() const;
    bool writeConfig(const QJsonObject& config) const;

    // Starts the program in this session with `arguments` and the session's environment plus
    // `extra`; its standard error goes to `logFile`, for a failed test to print.
    bool startApp(GroupProcess& app, const QString& logFile,
                  const QStringList& arguments = {QStringLiteral("--background")},
                  const QProcessEnvironment& extra = {}) const;
    // The process that owns the program's application id on this session's bus; 0 when none.
    qint64 appOwner() const;
    // Prints a log of the program, under a heading.
    static void printLog(const QString& logFile);

    // Runs a tool in the session to its end: its standard output (trimmed), or none when it
    // failed or did not end within 30 seconds.
    std::optional<QString> run(const QString& program, const QStringList& arguments) const;

    // Ends the session bus, as a session that is torn down ends it.
    void stopBus() { m_bus.stop(); }

    // The shell of a GNOME or Plasma desktop; null on the others.
    GnomeShellSession* gnome() const { return m_gnome.get(); }
    PlasmaSession* plasma() const { return m_plasma.get(); }
    bool isWayland() const;

    // A picture of the whole screen, as the user sees it.
    bool screenshot(const QString& path) const;

    // The summaries (titles) of the notifications the server has received, in order.
    QStringList notificationTitles() const;

private:
    bool fail(const QString& error);
    bool startX();
    bool startBus();
    bool startNotifications();
    bool startTray();
    bool startXfce();
    bool startWaybar();
    bool startGnome();
    bool startPlasma();
    bool waitForStatusNotifierHost(GroupProcess& host, const QString& name);

    QString m_work;
    Panel m_panel = Panel::trayer;
    QString m_error;
    QProcessEnvironment m_environment;
    QByteArray m_display;
    GroupProcess m_x;
    PrivateBus m_bus;
    GroupProcess m_notifications;
    GroupProcess m_trayer;
    GroupProcess m_windowManager;
    std::unique_ptr<SwaySession> m_sway;
    std::unique_ptr<GnomeShellSession> m_gnome;
    std::unique_ptr<PlasmaSession> m_plasma;
};

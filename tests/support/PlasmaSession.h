#pragma once

#include "GroupProcess.h"

#include <QDBusConnection>
#include <QProcessEnvironment>
#include <QString>
#include <optional>

// A real KDE Plasma 5 desktop of the test's own: KWin (on the session's Xvfb, or its own
// virtual Wayland back end), the activity manager plasmashell needs to load at all, kded (whose
// module is the tray's StatusNotifierWatcher), the global shortcuts daemon and plasmashell with
// its panel and tray.
class PlasmaSession
{
public:
    enum class Display { wayland, x11 };

    PlasmaSession(const QString& work, Display display);
    ~PlasmaSession();

    // Starts the desktop in `environment` (the session's, with its bus and, on X11, its display)
    // and waits until the panel's tray has registered its host; on failure error() says why.
    bool start(const QProcessEnvironment& environment, const QDBusConnection& bus);
    QString error() const { return m_error; }
    qint64 startMs() const { return m_startMs; }

    // The session's environment as the desktop's programs see it (on Wayland: the socket).
    QProcessEnvironment environment() const { return m_environment; }

    // Ends the tray's watcher (kded) and starts it again, as a crash and restart of it would.
    bool restartWatcher();

    // The windows KWin manages, as "class|caption|active" (active: 1 or 0), read by a KWin
    // script of the test's; none when KWin did not answer.
    std::optional<QStringList> windows();

    // Real pointer input on Wayland, through KWin's fake-input protocol: the commands of
    // berthline-fake-input ("move X Y", "click 3", "wait MS", ...). False, with error() saying
    // why, where the client was not built or KWin refused it.
    bool pointer(const QStringList& commands);

private:
    bool fail(const QString& error);
    bool startKWin();
    bool startDaemon(GroupProcess& process, const QString& program, const QStringList& arguments,
                     const QString& name, const QString& log);

    QString m_work;
    Display m_display;
    QString m_error;
    QProcessEnvironment m_environment;
    QDBusConnection m_bus{QString()};
    qint64 m_startMs = 0;
    int m_scripts = 0;
    GroupProcess m_kwin;
    GroupProcess m_activities;
    GroupProcess m_kded;
    GroupProcess m_shortcuts;
    GroupProcess m_plasma;
};

#pragma once

#include "GroupProcess.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcessEnvironment>
#include <QString>
#include <optional>

// A real GNOME Shell of the test's own: Wayland on its headless back end with a virtual monitor,
// or an X11 window manager and shell on the session's Xvfb. Like sway it runs as the bed's
// unprivileged user (as root it warns on the screen), with a home of its own under the work
// folder, its settings in a key file and the session bus as its system bus too, so that it never
// reaches the machine's services nor the UDisks2 bed. GNOME 43 refuses its own Eval and
// Screenshot to other programs, so the bed's own extension (gnome-shell-testbed/) offers them
// and a virtual pointer on the session bus.
class GnomeShellSession
{
public:
    enum class Display { wayland, x11 };

    // `appIndicator`: with the AppIndicator extension, as Ubuntu ships the shell, or without it,
    // as Fedora does (no tray at all).
    GnomeShellSession(const QString& work, Display display, bool appIndicator);
    ~GnomeShellSession();

    // Starts the shell in `environment` (the session's, with its bus and, on X11, its display)
    // and waits until it is ready for the user; on failure error() says why.
    bool start(const QProcessEnvironment& environment, const QDBusConnection& bus);
    QString error() const { return m_error; }
    // How long the shell took to be ready.
    qint64 startMs() const { return m_startMs; }

    // The Wayland socket, for WAYLAND_DISPLAY (empty on X11).
    QString waylandSocket() const { return m_wayland; }

    // Runs JavaScript in the shell (on the session's `bus`): its value as JSON, or none when it
    // threw or the shell did not answer.
    std::optional<QString> eval(const QString& code) const;
    // A picture of the whole screen as the shell composes it.
    bool screenshot(const QString& path) const;
    // The virtual pointer: a move to a point of the screen, a press and release of a button
    // (1 left, 2 middle, 3 right) where it is.
    bool movePointer(double x, double y) const;
    bool clickButton(int button) const;

    static inline const QString extensionId = QStringLiteral("testbed@berthline.test");
    static inline const QString service = QStringLiteral("io.github.berthline.TestShell");

private:
    bool fail(const QString& error);
    bool writeHome();
    QDBusMessage call(const QString& method, const QVariantList& arguments) const;

    QString m_work;
    QString m_home;
    QString m_runtime;
    Display m_display;
    bool m_appIndicator;
    QString m_error;
    QString m_wayland;
    QProcessEnvironment m_environment;
    QDBusConnection m_bus{QString()};
    qint64 m_startMs = 0;
    GroupProcess m_shell;
};

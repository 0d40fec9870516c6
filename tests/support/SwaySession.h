#pragma once

#include "GroupProcess.h"

#include <QProcessEnvironment>
#include <QString>

// A Wayland compositor of the test's own: sway on its headless back end, drawn in software. Sway
// refuses to run as root, so it runs as an unprivileged user of the test bed's (made when
// missing) with a runtime folder of its own; the test's programs, which run as root, reach it by
// the absolute path of its socket.
class SwaySession
{
public:
    explicit SwaySession(const QString& work);
    ~SwaySession();

    // Starts sway and waits for its sockets; on failure error() says why.
    bool start(const QProcessEnvironment& environment);
    QString error() const { return m_error; }

    // The Wayland socket (for WAYLAND_DISPLAY) and sway's IPC socket (for SWAYSOCK).
    QString waylandSocket() const { return m_wayland; }
    QString ipcSocket() const { return m_ipc; }

    static inline const QString user = QStringLiteral("berthline-bed");
    // Adds that user when missing (the other shells of the bed run as it too); on failure,
    // `error` says why.
    static bool ensureUser(QString& error);

private:
    bool fail(const QString& error);

    QString m_work;
    QString m_runtime;
    QString m_error;
    QString m_wayland;
    QString m_ipc;
    GroupProcess m_sway;
};

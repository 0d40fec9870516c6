#pragma once

#include <QByteArray>
#include <QStandardPaths>
#include <QString>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// A private X server for one test program (the X11 hot-key tests, the tray menu on a small
// screen). It chooses a free display number and writes it to fd 3.
class Xvfb
{
public:
    ~Xvfb()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // `screen`: the size of the screen as Xvfb takes it ("1024x768x24"); none for its default.
    bool start(const char* screen = nullptr)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty()) {
            m_error = QStringLiteral("Xvfb is not installed (Debian package xvfb)");
            return false;
        }
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            m_error = QStringLiteral("no pipe for Xvfb");
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const QByteArray path = program.toLocal8Bit();
        // -terminate: the server ends with its last client, so a test killed at its time-out
        // leaves no X server behind.
        const char* argv[] = {path.constData(), "-displayfd", "3", "-nolisten", "tcp",
                              "-terminate",     "-screen",    "0", screen,      nullptr};
        if (!screen)
            argv[6] = nullptr;
        const int spawned = posix_spawn(&m_pid, path.constData(), &actions, nullptr,
                                        const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) {
            m_pid = 0;
            ::close(fds[0]);
            m_error = QStringLiteral("Xvfb did not start: %1").arg(qt_error_string(spawned));
            return false;
        }
        QByteArray number;
        pollfd wait{fds[0], POLLIN, 0};
        while (!number.endsWith('\n') && ::poll(&wait, 1, 20000) > 0) {
            char c;
            if (::read(fds[0], &c, 1) != 1)
                break;
            number.append(c);
        }
        ::close(fds[0]);
        if (!number.endsWith('\n')) {
            m_error = QStringLiteral("Xvfb gave no display number within 20 s");
            return false;
        }
        m_display = ':' + number.trimmed();
        return true;
    }

    QByteArray display() const { return m_display; }
    QString error() const { return m_error; }

private:
    pid_t m_pid = 0;
    QByteArray m_display;
    QString m_error;
};

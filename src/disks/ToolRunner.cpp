#include "disks/ToolRunner.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

// Longest pause between checks while a tool that has closed its output has not exited yet.
constexpr int maxExitCheckPauseMs = 100;

ToolRunner::Result launchFailure(const QString& path, int error)
{
    return {-1, QStringLiteral("%1: %2").arg(path, qt_error_string(error))};
}

QDeadlineTimer deadlineAfter(double seconds)
{
    if (!(seconds > 0)) // also a NaN: a nonsense time-out must not mean "wait forever"
        return QDeadlineTimer(0);
    // Far beyond any tool's life; keeps infinity and huge values from overflowing milliseconds.
    if (seconds >= 1e9)
        return QDeadlineTimer(QDeadlineTimer::Forever);
    return QDeadlineTimer(qint64(seconds * 1000.0 + 0.5), Qt::PreciseTimer);
}

// poll() time-out: what is left of the deadline, at most `cap` (-1: no cap, and what a deadline
// that never expires reports).
int pollTimeout(const QDeadlineTimer& deadline, int cap = -1)
{
    const qint64 left = deadline.remainingTime();
    if (left < 0)
        return cap;
    return int(std::min<qint64>(left, cap < 0 ? INT_MAX : cap));
}

int statusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return WTERMSIG(waitStatus);
    return -1;
}

// The tool's status once it has ended (nullopt while it runs with WNOHANG).
std::optional<int> reap(pid_t pid, int options)
{
    int waitStatus = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(pid, &waitStatus, options);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == 0)
        return std::nullopt;
    return reaped == pid ? statusOf(waitStatus) : -1;
}

int killAndReap(pid_t pid)
{
    // Safe even when the tool has just exited: it stays a zombie until reaped below, so the
    // process id cannot have been handed to anyone else.
    ::kill(pid, SIGKILL);
    return *reap(pid, 0);
}

// Reads one chunk. Returns false at end of file (or when the pipe cannot be read any more).
bool readChunk(int fd, QByteArray& collected)
{
    char buffer[64 * 1024];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
        collected.append(buffer, count);
        return true;
    }
    return count < 0 && (errno == EINTR || errno == EAGAIN);
}

// Takes what already sits in the pipe without waiting for more: after a kill, a process the tool
// started may still hold the pipe open and keep end of file away for as long as it likes.
void readBuffered(int fd, QByteArray& collected)
{
    int pending = 0;
    if (::ioctl(fd, FIONREAD, &pending) != 0 || pending <= 0)
        return;
    const qsizetype start = collected.size();
    collected.resize(start + pending);
    ssize_t count;
    do {
        count = ::read(fd, collected.data() + start, pending);
    } while (count < 0 && errno == EINTR);
    collected.resize(start + std::max<ssize_t>(count, 0));
}

// Collects output until end of file (true) or the deadline (false).
bool readUntilEnd(int fd, const QDeadlineTimer& deadline, QByteArray& collected)
{
    for (;;) {
        pollfd watched{fd, POLLIN, 0};
        const int ready = ::poll(&watched, 1, pollTimeout(deadline));
        if (ready < 0 && errno != EINTR)
            return true; // cannot watch the pipe: stop reading, the deadline still applies
        if (ready > 0 && !readChunk(fd, collected))
            return true;
        if (deadline.hasExpired())
            return false;
    }
}

// A tool can close its output before it exits; the deadline holds until it really has.
int waitUntilEnded(pid_t pid, const QDeadlineTimer& deadline)
{
    for (int pauseMs = 1;; pauseMs = std::min(pauseMs * 2, maxExitCheckPauseMs)) {
        if (const std::optional<int> status = reap(pid, WNOHANG))
            return *status;
        if (deadline.hasExpired())
            return killAndReap(pid);
        ::poll(nullptr, 0, pollTimeout(deadline, pauseMs));
    }
}

QString decodedOrEmpty(const QByteArray& bytes)
{
    // Stateless, so that a sequence cut off at the end counts as an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

} // namespace

ToolRunner::Result ToolRunner::run(const QString& path, const QStringList& arguments,
                                   double timeoutSeconds)
{
    const QByteArray file = QFile::encodeName(path);
    QList<QByteArray> encoded{file};
    for (const QString& argument : arguments)
        encoded.append(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Close-on-exec from the start, so that a tool another thread starts meanwhile cannot inherit
    // our write end and hold our end of file away.
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return launchFailure(path, errno);
    const int readEnd = pipeEnds[0];
    const int writeEnd = pipeEnds[1];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, writeEnd, STDERR_FILENO);
    // Descriptors opened elsewhere in the process without close-on-exec stay out of the tool too.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    // Signals we ignore or block (GLib ignores SIGPIPE, for one) must not change how a tool runs.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigset_t allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int launchError =
        ::posix_spawn(&pid, file.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(writeEnd);
    if (launchError != 0) {
        ::close(readEnd);
        return launchFailure(path, launchError);
    }

    const QDeadlineTimer deadline = deadlineAfter(timeoutSeconds);
    QByteArray collected;
    int status;
    if (readUntilEnd(readEnd, deadline, collected)) {
        status = waitUntilEnded(pid, deadline);
    } else {
        status = killAndReap(pid);
        readBuffered(readEnd, collected);
    }
    ::close(readEnd);
    return {status, decodedOrEmpty(collected)};
}

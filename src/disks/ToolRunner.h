#pragma once

#include <QString>
#include <QStringList>

// The one place where a system tool is started, its output collected and a hung tool stopped.
namespace ToolRunner
{

struct Result {
    int status = -1; // exit code; the signal number when a signal ended the tool; -1: no launch
    QString output;  // standard output and standard error interleaved as written

    friend bool operator==(const Result&, const Result&) = default;
};

// Runs the executable at `path` directly (no shell: each argument reaches the tool unchanged) with
// the caller's environment, working directory and standard input. Both output streams go into one
// pipe. A tool still running `timeoutSeconds` after launch is sent SIGKILL; the result then holds
// what it printed so far and status 9.
//
// A tool that cannot be started gives status -1 and the launch error's description as output.
// Output that is not valid UTF-8 gives an empty output; the status is still returned.
//
// Blocks the calling thread until the tool has ended and its output has been read: never call it
// on the main thread. Calls on different threads are independent.
Result run(const QString& path, const QStringList& arguments, double timeoutSeconds);

} // namespace ToolRunner

#pragma once

#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class Workspace;

// Which programs keep a volume busy, found with lsof. Blocks for up to `timeoutSeconds`: never call
// it on the main thread.
namespace AppsUsing
{

// The application name of a process id, or none to keep the command name.
using NameOf = std::function<std::optional<QString>(qint32 pid)>;

constexpr double timeoutSeconds = 8.0;

// Names of the programs holding files open under `volume` (a mount point, or any folder), each
// once, in the order lsof reports them: the desktop name of the program where it has one, else its
// command name. Empty when the volume is not a local path, lsof is not installed, or it finds
// nothing.
QStringList appsUsing(const QUrl& volume, const Workspace& workspace);

// The same with a given lsof and time-out (an lsof that hangs is stopped, and what it printed
// until then still counts).
QStringList appsUsing(const QUrl& volume, const QString& lsofPath, double timeout,
                      const NameOf& nameOf);

// Reads lsof's field output ("-F pc": lines "p<pid>" and "c<command>"). With `within`, it also
// needs the file names ("-F pcn": lines "n<path>"), and a process counts only when it has
// `within` or something inside it open.
QStringList parse(const QString& output, const NameOf& nameOf, const QString& within = {});

// lsof's path: on PATH, else where Debian and others install it; empty when absent.
QString lsofPath();

} // namespace AppsUsing

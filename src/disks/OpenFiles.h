#pragma once

#include "disks/AppsUsing.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Which programs hold something under a folder, read from /proc without running a tool: open
// files and folders, working and root folders, the program file and mapped files. Only the
// kernel's names of those files are read, never the files themselves, so a folder on a server
// that stopped answering costs no more than one on a local disk. Processes of other users are
// not readable and do not count, as with an unprivileged lsof. Blocks on the process table: not
// on the main thread.
namespace OpenFiles
{

// Names of the programs holding `folder` or anything inside it, each once, in process-id order:
// the desktop name where `nameOf` gives one, else the command name. `procRoot` is the process
// table (tests give a folder of their own).
QStringList programsUnder(const QString& folder, const AppsUsing::NameOf& nameOf,
                          const QString& procRoot = QStringLiteral("/proc"));

// Whether `path` (as the kernel names it) is `folder` or inside it; a deleted file's
// " (deleted)" suffix does not change where it was.
bool isUnder(const QString& path, const QString& folder);
// The same for names in the file system's own bytes.
bool isUnder(QByteArrayView path, QByteArrayView folder);

// The file names of a maps file's lines that map a file.
QStringList mappedFiles(const QByteArray& maps);

} // namespace OpenFiles

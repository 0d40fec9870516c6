#pragma once

#include <QList>
#include <QString>

// The kernel's table of mounts as this process sees it (/proc/self/mountinfo). Reading it never
// touches a mounted file system, so it cannot wait for a slow device or a server that is gone.
namespace MountTable
{

struct Entry {
    QString majorMinor; // the file system's device number
    QString mountPoint;
    QString source;        // what was mounted: a device, a server's address, a FUSE daemon's name
    bool readOnly = false; // mounted "ro", or its file system is
};

// The mounts in the order they were made. `procRoot` stands in for /proc (tests give their own).
QList<Entry> read(const QString& procRoot = QStringLiteral("/proc"));

// The entries of a mountinfo text; lines that do not have its shape are skipped.
QList<Entry> parse(const QByteArray& mountinfo);

// The mount point of the file system holding `path`, found by name alone: the longest mount
// point that is `path` or a folder above it. Empty when there is none (a relative path).
QString mountPointOf(const QString& path, const QList<Entry>& entries);

// The kernel writes blanks, tabs, line feeds and backslashes in paths as octal escapes.
QString unescape(const QString& field);

} // namespace MountTable

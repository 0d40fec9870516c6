#pragma once

#include <QString>
#include <sys/types.h>

// The folders the helper mounts on: /media/<login>/<name>, as UDisks2 makes them. Both levels are
// made and opened without following links, and the login's folder must belong to root and be
// writable by nobody else, so no user can swap a part of the path between the check and the
// mount; the caller may enter it through an ACL (owner and mode where the file system has none).
namespace MediaFolder
{

struct Made {
    QString path;  // empty when it could not be made
    QString error; // why not
};

// Makes a new empty folder for `name` (" 2", " 3", … when taken, by anything, even a link),
// owned by uid/gid: its path, or the message why it could not be made safely.
Made create(const QString& root, const QString& login, uid_t uid, gid_t gid, const QString& name);

// Removes the empty folder `path` made by create(), without following links.
void remove(const QString& path);

} // namespace MediaFolder

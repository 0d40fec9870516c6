/*
 * Makes and removes the folders that shares are mounted on, one level at a time. create() opens
 * the root, then the login's folder relative to it, and makes the mount folder relative to that,
 * so a check made on an open descriptor holds for the folder used next. The login's folder stays
 * root's and the caller may only enter it, while the new folder inside is handed to the caller.
 * Failures come back as text in `Made::error`; remove() reports nothing.
 */
#include "helper/MediaFolder.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace MediaFolder
{
namespace
{

// Closes a descriptor when it goes.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QString systemError(const char* what, const QString& path)
{
    return QStringLiteral("%1 %2: %3")
        .arg(QString::fromUtf8(what), path, QString::fromLocal8Bit(std::strerror(errno)));
}

// O_NOFOLLOW covers the last component alone, so `name` must be a single one, without a slash.
int openFolder(int at, const QByteArray& name)
{
    return ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Root's own and writable by nobody else: nobody but root can change what is in it.
bool isRootsOwn(int fd)
{
    struct stat st {
    };
    // On a folder with an ACL the group bits show the ACL's mask. grantEntry() sets that to 5
    // (r-x), so a login folder it has already treated passes here on the next create().
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// rwx for root, r-x for `uid`, nothing for anyone else: the POSIX ACL in the kernel's xattr form.
bool grantEntry(int fd, uid_t uid, gid_t gid)
{
    struct Entry {
        quint16 tag;
        quint16 perm;
        quint32 id;
    };
    struct Acl {
        quint32 version;
        Entry entries[5];
    } acl = {2,
             {{0x01, 7, quint32(-1)},
              {0x02, 5, quint32(uid)},
              {0x04, 0, quint32(-1)},
              {0x10, 5, quint32(-1)},
              {0x20, 0, quint32(-1)}}};
    // The first call also finds out whether the file system takes ACLs. fchmod() rewrites the mask
    // of an ACL, so the whole list is set once more at the end. It replaces any earlier list,
    // entries for other users included.
    if (::fsetxattr(fd, "system.posix_acl_access", &acl, sizeof acl, 0) == 0)
        return ::fchown(fd, 0, 0) == 0 && ::fchmod(fd, 0750) == 0 &&
               ::fsetxattr(fd, "system.posix_acl_access", &acl, sizeof acl, 0) == 0;
    if (errno != ENOTSUP && errno != EOPNOTSUPP)
        return false;
    // No ACLs here: the caller's group may enter too.
    return ::fchown(fd, 0, gid) == 0 && ::fchmod(fd, 0750) == 0;
}

} // namespace

Made create(const QString& root, const QString& login, uid_t uid, gid_t gid, const QString& name)
{
    const QByteArray rootPath = QFile::encodeName(root);
    ::mkdir(rootPath.constData(), 0755);
    Fd rootFd{::open(rootPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (rootFd.fd < 0)
        return Made{{}, systemError("Cannot open", root)};
    if (!isRootsOwn(rootFd.fd))
        return Made{{}, QStringLiteral("%1 is not root's own folder.").arg(root)};

    const QString loginPath = root + u'/' + login;
    const QByteArray loginName = QFile::encodeName(login);
    // EEXIST is fine, as what is there is opened and checked below. A new folder starts at 0700,
    // closed to the user until grantEntry().
    if (::mkdirat(rootFd.fd, loginName.constData(), 0700) != 0 && errno != EEXIST)
        return Made{{}, systemError("Cannot make", loginPath)};
    Fd loginFd{openFolder(rootFd.fd, loginName)};
    if (loginFd.fd < 0)
        return Made{{},
                    errno == ELOOP || errno == ENOTDIR
                        ? QStringLiteral("%1 is not a folder (a link?); nothing was mounted.")
                              .arg(loginPath)
                        : systemError("Cannot open", loginPath)};
    if (!isRootsOwn(loginFd.fd))
        return Made{{},
                    QStringLiteral("%1 does not belong to root alone; nothing was mounted.")
                        .arg(loginPath)};
    if (!grantEntry(loginFd.fd, uid, gid))
        return Made{{}, systemError("Cannot let the user into", loginPath)};

    // mkdirat() tests and takes a name in one step, so an existing folder is never reused. With
    // "data" and "data 2" taken, n = 3 gives "data 3"; after "data 100" it gives up.
    for (int n = 1; n <= 100; ++n) {
        const QString folder = n == 1 ? name : QStringLiteral("%1 %2").arg(name).arg(n);
        const QByteArray folderName = QFile::encodeName(folder);
        if (::mkdirat(loginFd.fd, folderName.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return Made{{}, systemError("Cannot make", loginPath + u'/' + folder)};
        }
        Fd folderFd{openFolder(loginFd.fd, folderName)};
        if (folderFd.fd < 0 || ::fchown(folderFd.fd, uid, gid) != 0) {
            // The message is built first because unlinkat() can change errno.
            const QString why = systemError("Cannot hand over", loginPath + u'/' + folder);
            ::unlinkat(loginFd.fd, folderName.constData(), AT_REMOVEDIR);
            return Made{{}, why};
        }
        return Made{loginPath + u'/' + folder, {}};
    }
    return Made{{}, QStringLiteral("%1 has too many folders named %2.").arg(loginPath, name)};
}

void remove(const QString& path)
{
    const QFileInfo info(path);
    Fd parent{::open(QFile::encodeName(info.path()).constData(),
                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    // AT_REMOVEDIR removes only an empty folder, so one that holds files or is still mounted on
    // stays.
    if (parent.fd >= 0 && isRootsOwn(parent.fd))
        ::unlinkat(parent.fd, QFile::encodeName(info.fileName()).constData(), AT_REMOVEDIR);
}

} // namespace MediaFolder

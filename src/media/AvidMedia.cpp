#include "media/AvidMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace AvidMedia
{
namespace
{

const QString folderNames[] = {avidFolder, omfiFolder};

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

struct Entry {
    QByteArray native; // the name as stored, so that names that are not UTF-8 can still be moved
    QString name;
};

// The open mount point and its visible subfolders in the directory's own order. Renames go
// through the same handle, so they act on the folder that was listed.
struct Listing {
    DirHandle dir;
    QList<Entry> folders;
};

std::optional<Listing> list(const QUrl& mountPoint)
{
    const QByteArray path = QFile::encodeName(mountPoint.toLocalFile());
    if (path.isEmpty())
        return std::nullopt;
    Listing listing{DirHandle(::opendir(path.constData())), {}};
    if (!listing.dir)
        return std::nullopt;
    const int fd = ::dirfd(listing.dir.get());
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing.dir.get());
        if (!entry) {
            if (errno != 0)
                return std::nullopt; // a listing cut short would misread the state
            break;
        }
        if (entry->d_name[0] == '.') // hidden, and "." and ".."
            continue;
        // Not followed: a link is never the media folder itself. An entry that cannot be
        // examined is skipped like a file.
        struct stat info;
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode))
            continue;
        const QByteArray native(entry->d_name);
        listing.folders.append({native, QFile::decodeName(native)});
    }
    return listing;
}

bool isFolderName(const QString& entry, const QString& folder)
{
    return entry.compare(folder, Qt::CaseInsensitive) == 0;
}

bool isSwitchedOff(const QString& entry, const QString& folder)
{
    return !isFolderName(entry, folder) && entry.toLower().startsWith(folder.toLower());
}

QString volumeName(const QUrl& mountPoint)
{
    return QFileInfo(QDir::cleanPath(mountPoint.toLocalFile())).fileName();
}

// Moves `entry` to `target` in the listed folder without ever replacing what is there.
std::optional<QString> move(int fd, const Entry& entry, const QString& target,
                            const QString& volume)
{
    const QString exists = QStringLiteral("%1 already exists on %2").arg(target, volume);
    const QByteArray destination = QFile::encodeName(target);
    struct stat info;
    if (::fstatat(fd, destination.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return exists;
    int result =
        ::renameat2(fd, entry.native.constData(), fd, destination.constData(), RENAME_NOREPLACE);
    // File systems that cannot refuse to replace: the check above has to do.
    if (result != 0 && errno == EINVAL)
        result = ::renameat(fd, entry.native.constData(), fd, destination.constData());
    if (result == 0)
        return std::nullopt;
    if (errno == EEXIST)
        return exists; // created since the check
    return QStringLiteral("%1: %2").arg(entry.name, qt_error_string(errno));
}

} // namespace

State state(const QUrl& mountPoint)
{
    const std::optional<Listing> listing = list(mountPoint);
    if (!listing)
        return State::none();
    bool active = false;
    std::optional<QString> switchedOff;
    for (const Entry& entry : listing->folders) {
        for (const QString& folder : folderNames) {
            if (isFolderName(entry.name, folder))
                active = true;
            else if (!switchedOff && isSwitchedOff(entry.name, folder))
                switchedOff = entry.name;
        }
    }
    if (active)
        return switchedOff ? State::conflict() : State::active();
    return switchedOff ? State::inactive(*switchedOff) : State::none();
}

std::optional<QString> set(bool active, const QUrl& mountPoint)
{
    const std::optional<Listing> listing = list(mountPoint);
    if (!listing)
        return QStringLiteral("Couldn't read the drive.");
    const int fd = ::dirfd(listing->dir.get());
    const QString volume = volumeName(mountPoint);
    QStringList errors;
    for (const Entry& entry : listing->folders) {
        for (const QString& folder : folderNames) {
            std::optional<QString> target;
            if (isFolderName(entry.name, folder)) {
                if (!active)
                    target = folder + offSuffix; // the standard capitalisation, not the entry's
            } else if (active && isSwitchedOff(entry.name, folder)) {
                target = folder;
            }
            if (!target)
                continue;
            if (const std::optional<QString> error = move(fd, entry, *target, volume))
                errors << *error;
        }
    }
    if (errors.isEmpty())
        return std::nullopt;
    return errors.join(u'\n');
}

} // namespace AvidMedia

/*
 * Builds a throwaway volume folder from "kind:name" entries and reads its top level back in the
 * same notation, so a test can compare before and after. Entries have to be created before
 * freeze(), which takes away the right to change the folder. The destructor lifts that block again
 * so the temporary directory can be deleted.
 */
#include "VolumeFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Reads the flags before writing them, so that only the immutable bit changes. False when the
// folder can't be opened or either ioctl is refused.
bool setImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// NewOnly fails on an existing file, so a duplicate entry is reported instead of overwritten.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::NewOnly) && file.write(bytes) == bytes.size();
}

} // namespace

VolumeFixture::VolumeFixture()
{
    QDir(m_root.path()).mkdir(QStringLiteral("Media"));
}

VolumeFixture::~VolumeFixture()
{
    // The flag goes first, since an immutable folder also refuses a permission change. m_root is
    // destroyed after this body, when the folder is writable again.
    if (m_immutable)
        setImmutable(path(), false);
    QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool VolumeFixture::create(const QStringList& entries)
{
    const QDir volume(path());
    for (const QString& entry : entries) {
        const QStringList parts = entry.split(u':');
        const QString kind = parts.value(0);
        const QString name = parts.value(1);
        const QString full = volume.filePath(name);
        // Stays false for an unknown kind, which is then reported like a failed creation.
        bool done = false;
        if (kind == u"d")
            done = volume.mkdir(name) && writeFile(full + QStringLiteral("/clip.mxf"), "frames");
        else if (kind == u"e")
            done = volume.mkdir(name);
        else if (kind == u"f")
            done = writeFile(full, "data");
        else if (kind == u"z")
            done = writeFile(full, {});
        else if (kind == u"l")
            done = QFile::link(parts.value(2), full);
        if (!done) {
            qWarning() << "could not create" << entry;
            return false;
        }
    }
    return true;
}

QStringList VolumeFixture::snapshot() const
{
    QStringList entries;
    const QDir volume(path());
    const QFileInfoList infos = volume.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& info : infos) {
        QString kind;
        // Links are tested first because isDir() follows them: a link to a folder would read back
        // as "d" or "e".
        if (info.isSymLink())
            kind = QStringLiteral("l");
        else if (info.isDir())
            kind = QDir(info.filePath()).isEmpty() ? QStringLiteral("e") : QStringLiteral("d");
        else
            kind = info.size() > 0 ? QStringLiteral("f") : QStringLiteral("z");
        entries << kind + u':' + info.fileName();
    }
    entries.sort();
    return entries;
}

int VolumeFixture::freeze()
{
    // The result depends on the user: missing write permission gives EACCES, the immutable flag
    // gives EPERM.
    if (::geteuid() != 0)
        return QFile::setPermissions(path(), QFile::ReadOwner | QFile::ExeOwner) ? EACCES : 0;
    m_immutable = setImmutable(path(), true);
    return m_immutable ? EPERM : 0;
}

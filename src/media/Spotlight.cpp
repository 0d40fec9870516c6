#include "media/Spotlight.h"

#include <QFile>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Spotlight
{
namespace
{

// The volume's root, opened so that both markers land in the same folder.
class Root
{
public:
    explicit Root(const QUrl& mountPoint)
    {
        const QByteArray path = QFile::encodeName(mountPoint.toLocalFile());
        if (path.isEmpty())
            m_error = ENOENT;
        else if ((m_fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0)
            m_error = errno;
    }
    ~Root()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

    int fd() const { return m_fd; }
    int error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

// 0 when something (a file, a folder, a link) is at `name`, else the error.
int lookUp(int fd, const QByteArray& name)
{
    struct stat info;
    return ::fstatat(fd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// An existing entry of any kind already does its job as a marker. A new one is created without
// following links, so that a link planted on the volume cannot make us create a file elsewhere.
int create(int fd, const QByteArray& name)
{
    if (lookUp(fd, name) == 0)
        return 0;
    const int file =
        ::openat(fd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0)
        return errno == EEXIST ? 0 : errno;
    return ::close(file) == 0 ? 0 : errno;
}

int remove(int fd, const QByteArray& name)
{
    return ::unlinkat(fd, name.constData(), 0) == 0 || errno == ENOENT ? 0 : errno;
}

} // namespace

std::optional<bool> isEnabled(const QUrl& mountPoint)
{
    const Root root(mountPoint);
    if (root.fd() < 0)
        return std::nullopt;
    switch (lookUp(root.fd(), QFile::encodeName(ignoreMarker))) {
    case 0:
        return false;
    case ENOENT:
        return true;
    default:
        return std::nullopt;
    }
}

std::optional<QString> set(bool enabled, const QUrl& mountPoint)
{
    const Root root(mountPoint);
    if (root.fd() < 0)
        return qt_error_string(root.error());
    QStringList errors;
    for (const QString& marker : {ignoreMarker, macMarker}) {
        const QByteArray name = QFile::encodeName(marker);
        if (const int error = enabled ? remove(root.fd(), name) : create(root.fd(), name))
            errors << QStringLiteral("%1: %2").arg(marker, qt_error_string(error));
    }
    if (errors.isEmpty())
        return std::nullopt;
    return errors.join(u'\n');
}

} // namespace Spotlight

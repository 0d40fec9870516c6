#include "disks/OpenFiles.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// Threads reading the process table at once: past a few, they mostly wait on each other in the
// kernel.
constexpr size_t maxReaders = 4;

// A file descriptor closed when it goes out of scope.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int fd) : fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using Directory = std::unique_ptr<DIR, DirectoryCloser>;

// Whether the link `name` in the folder `at` points at or into `folder`. Only the link itself is
// read (never stat()ed), so what it points at, maybe a file on a server that stopped answering,
// is never touched.
bool linkUnder(int at, const char* name, QByteArrayView folder)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlinkat(at, name, buffer, sizeof buffer);
    if (length <= 0 || size_t(length) >= sizeof buffer)
        return false;
    return OpenFiles::isUnder(QByteArrayView(buffer, length), folder);
}

QByteArray readAll(int at, const char* name)
{
    const Descriptor file(::openat(at, name, O_RDONLY | O_CLOEXEC));
    if (file.fd < 0)
        return {};
    // The kernel writes these files out afresh at each read: few large reads cost less than
    // many small ones.
    QByteArray data;
    qsizetype used = 0;
    for (;;) {
        if (data.size() - used < 65536)
            data.resize(used + 131072);
        const ssize_t length = ::read(file.fd, data.data() + used, size_t(data.size() - used));
        if (length <= 0)
            break;
        used += length;
    }
    data.truncate(used);
    return data;
}

bool holds(int process, QByteArrayView folder)
{
    for (const char* link : {"cwd", "root", "exe"})
        if (linkUnder(process, link, folder))
            return true;
    const int fds = ::openat(process, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fds >= 0) {
        const Directory entries(::fdopendir(fds));
        if (!entries) {
            ::close(fds);
        } else {
            while (const dirent* entry = ::readdir(entries.get()))
                if (entry->d_name[0] != '.' && linkUnder(fds, entry->d_name, folder))
                    return true;
        }
    }
    // Most processes map nothing of the folder: its name is looked for before any line is read.
    const QByteArray maps = readAll(process, "maps");
    if (!QByteArrayView(maps).contains(folder))
        return false;
    const QStringList mapped = OpenFiles::mappedFiles(maps);
    return std::any_of(mapped.cbegin(), mapped.cend(), [&](const QString& path) {
        return OpenFiles::isUnder(QByteArrayView(QFile::encodeName(path)), folder);
    });
}

} // namespace

namespace OpenFiles
{

bool isUnder(const QString& path, const QString& folder)
{
    return isUnder(QByteArrayView(QFile::encodeName(path)),
                   QByteArrayView(QFile::encodeName(folder)));
}

bool isUnder(QByteArrayView path, QByteArrayView folder)
{
    if (path.isEmpty() || folder.isEmpty() || !path.startsWith(folder))
        return false;
    if (path.size() == folder.size() || folder.endsWith('/'))
        return true;
    return path[folder.size()] == '/' || path.sliced(folder.size()) == " (deleted)";
}

QStringList mappedFiles(const QByteArray& maps)
{
    // "address perms offset dev inode path": the path is what follows the fifth field, and may
    // hold blanks; anonymous mappings have none, kernel ones a bracketed name.
    QStringList files;
    for (const QByteArray& line : maps.split('\n')) {
        int at = 0;
        for (int field = 0; field < 5 && at >= 0; ++field) {
            while (at < line.size() && line[at] == ' ')
                ++at;
            at = line.indexOf(' ', at);
        }
        if (at < 0)
            continue;
        while (at < line.size() && line[at] == ' ')
            ++at;
        if (at < line.size() && line[at] == '/') {
            const QString file = QFile::decodeName(line.mid(at));
            if (files.isEmpty() || files.last() != file)
                files.append(file);
        }
    }
    return files;
}

QStringList programsUnder(const QString& folder, const AppsUsing::NameOf& nameOf,
                          const QString& procRoot)
{
    const QByteArray clean = QFile::encodeName(QDir::cleanPath(folder));
    const Directory table(::opendir(QFile::encodeName(procRoot).constData()));
    if (!table)
        return {};
    QList<qint32> pids;
    while (const dirent* entry = ::readdir(table.get())) {
        bool ok = false;
        const qint32 pid = QByteArrayView(entry->d_name).toInt(&ok);
        if (ok && pid > 0)
            pids.append(pid);
    }
    std::sort(pids.begin(), pids.end());

    // The kernel writes every link and map out afresh for each reader, which is most of the
    // time spent here: the table is read in parallel slices, one per core up to a few.
    std::vector<char> holding(size_t(pids.size()), 0);
    const int tableFd = ::dirfd(table.get());
    const auto readSlice = [&](size_t first, size_t step) {
        for (size_t i = first; i < holding.size(); i += step) {
            const QByteArray number = QByteArray::number(pids.at(qsizetype(i)));
            // A process that ended meanwhile simply reads as holding nothing.
            const Descriptor process(
                ::openat(tableFd, number.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            holding[i] = process.fd >= 0 && holds(process.fd, clean);
        }
    };
    const size_t slices = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, maxReaders);
    std::vector<std::thread> readers;
    size_t started = 1;
    try {
        for (; started < slices; ++started)
            readers.emplace_back(readSlice, started, slices);
    } catch (const std::system_error&) {
        // No thread to be had: the slices nobody took are read here.
    }
    for (size_t slice = started; slice < slices; ++slice)
        readSlice(slice, slices);
    readSlice(0, slices);
    for (std::thread& reader : readers)
        reader.join();

    QStringList names;
    for (size_t i = 0; i < holding.size(); ++i) {
        if (!holding[i])
            continue;
        const qint32 pid = pids.at(qsizetype(i));
        const QByteArray number = QByteArray::number(pid);
        const Descriptor process(
            ::openat(tableFd, number.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        QString name =
            process.fd < 0 ? QString() : QString::fromUtf8(readAll(process.fd, "comm")).trimmed();
        if (const std::optional<QString> appName = nameOf(pid); appName && !appName->isEmpty())
            name = *appName;
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

} // namespace OpenFiles

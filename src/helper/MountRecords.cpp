#include "helper/MountRecords.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A mountinfo field with its octal escapes (\040 for a space) decoded.
QString unescaped(const QByteArray& field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(value);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return QString::fromUtf8(out);
}

// Tabs and newlines never occur in the helper's mount points or sources (its rules refuse
// control characters), so one record is one line of tab-separated fields.
QByteArray line(const MountRecords::Record& record)
{
    return QByteArray::number(record.uid) + '\t' + record.mountPoint.toUtf8() + '\t' +
           record.source.toUtf8() + '\n';
}

} // namespace

MountRecords::MountRecords(QString file) : m_file(std::move(file)) {}

void MountRecords::load()
{
    m_records.clear();
    const QByteArray path = QFile::encodeName(m_file);
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    QFile file;
    struct stat st {
    };
    if (::fstat(fd, &st) != 0 || st.st_uid != 0 || !S_ISREG(st.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
        ::close(fd);
        return;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    bool dropped = false;
    for (const QByteArray& text : lines) {
        const QList<QByteArray> fields = text.split('\t');
        if (fields.size() != 3)
            continue;
        bool ok = false;
        const Record record{uid_t(fields[0].toUInt(&ok)), QString::fromUtf8(fields[1]),
                            QString::fromUtf8(fields[2])};
        if (ok && isMounted(record.mountPoint))
            m_records << record;
        else
            dropped = true;
    }
    if (dropped)
        save();
}

void MountRecords::add(const Record& record)
{
    remove(record.mountPoint);
    m_records << record;
    save();
}

void MountRecords::remove(const QString& mountPoint)
{
    if (m_records.removeIf([&](const Record& r) { return r.mountPoint == mountPoint; }) > 0)
        save();
}

const MountRecords::Record* MountRecords::find(uid_t uid, const QString& mountPoint) const
{
    for (const Record& record : m_records)
        if (record.uid == uid && record.mountPoint == mountPoint)
            return &record;
    return nullptr;
}

QStringList MountRecords::mountPointsOf(uid_t uid) const
{
    QStringList out;
    for (const Record& record : m_records)
        if (record.uid == uid)
            out << record.mountPoint;
    return out;
}

bool MountRecords::isMounted(const QString& path)
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& text : file.readAll().split('\n')) {
        const QList<QByteArray> fields = text.split(' ');
        if (fields.size() > 4 && unescaped(fields[4]) == path)
            return true;
    }
    return false;
}

// Written whole to a new file that replaces the old one, so a helper that dies mid-write
// leaves the last complete list.
void MountRecords::save() const
{
    const QString folder = QFileInfo(m_file).path();
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    QByteArray text;
    for (const Record& record : m_records)
        text += line(record);
    const QByteArray temporary = QFile::encodeName(m_file + QStringLiteral(".new"));
    ::unlink(temporary.constData());
    const int fd =
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::fsync(fd);
    ::close(fd);
    if (written)
        ::rename(temporary.constData(), QFile::encodeName(m_file).constData());
}

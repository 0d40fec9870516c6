/*
 * Turns the text of mountinfo into entries and finds which mount holds a path by comparing
 * strings. read() fetches the text and parse() splits it, decoding names through unescape().
 */
#include "platform/MountTable.h"

#include <QFile>

namespace MountTable
{

QList<Entry> read(const QString& procRoot)
{
    QFile file(procRoot + QStringLiteral("/self/mountinfo"));
    // An unreadable table looks the same to callers as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll());
}

QList<Entry> parse(const QByteArray& mountinfo)
{
    // id parent major:minor root mount-point options [tags…] - type source options
    QList<Entry> entries;
    for (const QString& line : QString::fromUtf8(mountinfo).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u' ');
        // Optional tags vary in number, so later fields are counted from the "-". In `40 28 8:17 /
        // /media/My\040Disk rw shared:5 - ext4 /dev/sdb1 ro` it is field 7, the source is field 9,
        // and the "ro" in field 10 makes the entry read-only.
        const qsizetype separator = fields.indexOf(QStringLiteral("-"), 6);
        if (fields.size() < 5 || separator < 0 || separator + 2 >= fields.size())
            continue;
        // Read-only where the mount is, or where the file system itself is (the kernel opened it
        // read-only on its own: a journaled HFS+ volume, ext4 after an error).
        const auto hasReadOnly = [](const QString& options) {
            return options.split(u',').contains(QStringLiteral("ro"));
        };
        const bool readOnly =
            hasReadOnly(fields.value(5)) ||
            (separator + 3 < fields.size() && hasReadOnly(fields.at(separator + 3)));
        entries.append(
            {fields.at(2), unescape(fields.at(4)), unescape(fields.at(separator + 2)), readOnly});
    }
    return entries;
}

QString mountPointOf(const QString& path, const QList<Entry>& entries)
{
    QString found;
    for (const Entry& entry : entries) {
        const QString& point = entry.mountPoint;
        // The added slash keeps "/media/a" from claiming "/media/ab/x"; the root already ends in
        // one.
        const bool holds =
            path == point || path.startsWith(point.endsWith(u'/') ? point : point + u'/');
        if (holds && point.size() > found.size())
            found = point;
    }
    return found;
}

QString unescape(const QString& field)
{
    QString result;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == u'\\' && i + 3 < field.size()) {
            bool ok = false;
            // "\040" is octal for 32, a blank. Decoded characters are not scanned again, so
            // "\134040" yields the text "\040".
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                result.append(QChar(code));
                i += 3;
                continue;
            }
        }
        result.append(field.at(i));
    }
    return result;
}

} // namespace MountTable

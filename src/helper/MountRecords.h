#pragma once

#include <QList>
#include <QString>
#include <sys/types.h>

// What the helper mounted for whom, kept in a root-only file so that a helper started again
// (it ends when idle) still knows. Only a mount recorded here for the caller may be unmounted by
// the caller; records of mounts that are gone from the kernel's table are dropped.
class MountRecords
{
public:
    struct Record {
        uid_t uid = 0;
        QString mountPoint;
        QString source;
        friend bool operator==(const Record&, const Record&) = default;
    };

    // `file` lives in a folder of root's own that the helper makes.
    explicit MountRecords(QString file);

    // Reads the file and drops records whose mount point is no longer mounted.
    void load();
    void add(const Record& record);
    void remove(const QString& mountPoint);
    // The caller's record for `mountPoint`, matched exactly.
    const Record* find(uid_t uid, const QString& mountPoint) const;
    QStringList mountPointsOf(uid_t uid) const;

    // Whether `path` is a mount point in the kernel's table now.
    static bool isMounted(const QString& path);

private:
    void save() const;

    QString m_file;
    QList<Record> m_records;
};

#pragma once

#include "helper/MountRecords.h"

#include <QDBusContext>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

// The helper's object on the system bus. Every call names its caller by the bus (the peer's
// uid), never by its arguments. Mount checks the request against MountRules, asks polkit, makes
// the mount point under /media/<login>/, runs the mount tool and records the mount for the
// caller; Unmount undoes only a mount recorded for the same caller. The helper ends itself
// after a while with nothing to do (the bus starts it again on the next call).
class MountHelper final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.berthline.MountHelper")
public:
    // Fixed when the helper is built: the tools it runs, where it mounts and where it keeps its
    // records.
    struct Paths {
        QString mountCifs;
        QString mountNfs;
        QString mediaRoot;
        QString records;
    };
    MountHelper(Paths paths, QObject* parent = nullptr);

public Q_SLOTS:
    // Mounts `url` (smb:// or nfs://) for the caller and answers its mount point. `password` is
    // read by the mount tool (SMB with a user name); options are those MountRules accepts.
    Q_SCRIPTABLE QString Mount(const QString& url, const QString& user,
                               const QDBusUnixFileDescriptor& password, const QVariantMap& options);
    // Unmounts a mount the helper made for the caller; "lazy" (a boolean) detaches it at once
    // (for a server that has gone away). A mount that does not answer within ten seconds is
    // detached too.
    Q_SCRIPTABLE void Unmount(const QString& mountPoint, const QVariantMap& options);
    // The caller's mounts made by the helper.
    Q_SCRIPTABLE QStringList MountPoints();

private:
    struct Caller {
        uid_t uid = 0;
        gid_t gid = 0;
        QString login;
    };
    std::optional<Caller> caller(QString* error);
    void busy();
    void idle();

    Paths m_paths;
    MountRecords m_records;
    QTimer m_idle;
    int m_inFlight = 0;
};

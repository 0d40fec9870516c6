// berthline-mount-helper: mounts SMB and NFS shares for the user who calls it on the system bus.
// Started by the bus on demand, as root. The tools it runs, where it mounts and where it keeps
// its records are fixed when it is built (HELPER_* below); nothing a caller sends changes them.
#include "helper/MountHelper.h"
#include "helper/MountHelperNames.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    ::umask(077);
    QCoreApplication app(argc, argv);
    if (::geteuid() != 0) {
        std::fprintf(stderr, "berthline-mount-helper: must run as root (the bus starts it)\n");
        return 1;
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "berthline-mount-helper: no system bus\n");
        return 1;
    }
    MountHelper helper({QStringLiteral(HELPER_MOUNT_CIFS), QStringLiteral(HELPER_MOUNT_NFS),
                        QStringLiteral(HELPER_MEDIA_ROOT), QStringLiteral(HELPER_RECORDS)});
    if (!bus.registerObject(MountHelperNames::objectPath(), &helper,
                            QDBusConnection::ExportScriptableSlots) ||
        !bus.registerService(MountHelperNames::service())) {
        std::fprintf(stderr, "berthline-mount-helper: cannot take the bus name\n");
        return 1;
    }
    return app.exec();
}

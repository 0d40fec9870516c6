#include "network/MountStatus.h"

#include <cerrno>
#include <glib.h>

namespace MountStatus
{

QString describe(qint32 status)
{
    switch (status) {
    case ENOENT:
        return QStringLiteral("Share not found on the server.");
    case EACCES:
        return QStringLiteral("Authentication failed.");
    case ETIMEDOUT:
        return QStringLiteral("The server didn't respond.");
    case ECANCELED:
        return QStringLiteral("Cancelled.");
    default:
        return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(g_strerror(status))).arg(status);
    }
}

} // namespace MountStatus

/*
 * Turns an errno-style number into the sentence the user reads, with fixed texts for four known
 * causes.
 */
#include "network/MountStatus.h"

#include <cerrno>
#include <cstring>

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
    default: {
        // The GNU strerror_r: thread-safe, answers a text for any number.
        char buffer[256];
        // The result may point to a constant string instead of `buffer`, so only `text` is read.
        const char* text = strerror_r(status, buffer, sizeof buffer);
        return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(text)).arg(status);
    }
    }
}

} // namespace MountStatus

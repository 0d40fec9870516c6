// GIO's errors, kept apart from the errno texts so that a program that never meets GIO does not
// link it.
#include "network/MountStatus.h"

#include <cerrno>
#include <gio/gio.h>
#include <optional>

namespace
{

// The errno whose system text ends the message, if any. The mount service runs in the same
// session and language as we do, so its strerror texts are ours.
std::optional<int> trailingErrno(const QString& message)
{
    for (int code = 1; code < 256; ++code) {
        const QString text = QString::fromUtf8(g_strerror(code));
        if (text.startsWith(QLatin1String("Unknown error")))
            continue;
        if (message == text || message.endsWith(QLatin1String(": ") + text))
            return code;
    }
    return std::nullopt;
}

} // namespace

namespace MountStatus
{

QString describe(const GError* error)
{
    const QString message = QString::fromUtf8(error->message);
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_NOT_FOUND:
            return describe(ENOENT);
        case G_IO_ERROR_PERMISSION_DENIED:
            return describe(EACCES);
        case G_IO_ERROR_TIMED_OUT:
            return describe(ETIMEDOUT);
        case G_IO_ERROR_CANCELLED:
        case G_IO_ERROR_FAILED_HANDLED:
            return describe(ECANCELED);
        case G_IO_ERROR_FAILED:
            if (const std::optional<int> code = trailingErrno(message))
                return describe(*code);
            break;
        default:
            break;
        }
    }
    return QStringLiteral("%1 (%2)").arg(message).arg(error->code);
}

} // namespace MountStatus

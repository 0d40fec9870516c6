#pragma once

#include <QString>

// The names of the privileged mount helper on the system bus, its polkit action and its errors.
// The helper and Berthline's kernel share service both read them from here.
namespace MountHelperNames
{
inline QString service()
{
    return QStringLiteral("io.github.berthline.MountHelper");
}
inline QString objectPath()
{
    return QStringLiteral("/io/github/berthline/MountHelper");
}
inline QString interface()
{
    return QStringLiteral("io.github.berthline.MountHelper");
}
// The polkit action every mount is authorised against.
inline QString mountAction()
{
    return QStringLiteral("io.github.berthline.mount-share");
}

// Errors (the message says what was wrong, for the user to read).
inline QString errorInvalid() // the request broke one of the helper's rules
{
    return QStringLiteral("io.github.berthline.MountHelper.Error.Invalid");
}
inline QString errorNotAuthorized()
{
    return QStringLiteral("io.github.berthline.MountHelper.Error.NotAuthorized");
}
inline QString errorMountPoint() // the folder under /media could not be made safely
{
    return QStringLiteral("io.github.berthline.MountHelper.Error.MountPoint");
}
inline QString errorLogonFailed() // the server refused the user name or password
{
    return QStringLiteral("io.github.berthline.MountHelper.Error.LogonFailed");
}
inline QString errorFailed() // the mount tool failed; the message is its own
{
    return QStringLiteral("io.github.berthline.MountHelper.Error.Failed");
}
inline QString errorNotMine() // not a mount this helper made for the caller
{
    return QStringLiteral("io.github.berthline.MountHelper.Error.NotMine");
}
inline QString errorBusy()
{
    return QStringLiteral("io.github.berthline.MountHelper.Error.Busy");
}
} // namespace MountHelperNames

#pragma once

#include <QString>

// One reverse-DNS name for the bus name, the .desktop file and the icon, so that desktop
// launchers find the running instance through the file that launched it.
namespace AppId
{
inline QString name()
{
    return QStringLiteral("io.github.berthline.Berthline");
}
inline QString objectPath()
{
    return QStringLiteral("/io/github/berthline/Berthline");
}
inline QString applicationInterface()
{
    return QStringLiteral("org.freedesktop.Application");
}
// Our own interface beside the desktop's: commands whose caller waits for the outcome.
inline QString commandsInterface()
{
    return QStringLiteral("io.github.berthline.Berthline.Commands");
}
} // namespace AppId

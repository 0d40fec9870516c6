#pragma once

#include <QString>

// The names of the desktop's tray over D-Bus: the StatusNotifierItem protocol (KDE's, which
// GNOME's AppIndicator extension, waybar and Xfce's tray speak too) and its menu, dbusmenu.
namespace StatusNotifierNames
{
inline const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
inline const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
inline const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
inline const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
inline const QString itemPath = QStringLiteral("/StatusNotifierItem");
inline const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
inline const QString menuPath = QStringLiteral("/MenuBar");
} // namespace StatusNotifierNames

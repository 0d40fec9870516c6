#pragma once

#include "ui/settings/SettingsWindow.h"

#include <QDBusConnection>
#include <QUrl>

// The desktop's side of the settings window: the XDG autostart entry as the login item, and the
// file manager that shows the settings file.
namespace DesktopSettingsServices
{

// `setUpNewDrive` opens the drive setup sheet on the window it is given.
SettingsWindow::Services make(std::function<void(QWidget* window)> setUpNewDrive);

// Asks the file manager on `bus` to show `path` selected (org.freedesktop.FileManager1); where
// no file manager answers, `openFolder` opens the folder holding it instead.
void showInFileManager(const QString& path, const QDBusConnection& bus,
                       std::function<void(const QUrl& folder)> openFolder);

} // namespace DesktopSettingsServices

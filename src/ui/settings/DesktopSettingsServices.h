#pragma once

#include "ui/settings/SettingsWindow.h"

#include <QDBusConnection>
#include <QUrl>

// The desktop's side of the settings window: the XDG autostart entry as the login item, the
// file manager that shows the settings file, and the global shortcuts as registered.
namespace DesktopSettingsServices
{

// `setUpNewDrive` opens the drive setup sheet on the window it is given; `hotKeys` (which must
// outlive the window) tells what the desktop made of the shortcuts.
SettingsWindow::Services make(std::function<void(QWidget* window)> setUpNewDrive,
                              const HotKeyManager* hotKeys);

// Asks the file manager on `bus` to show `path` selected (org.freedesktop.FileManager1); where
// no file manager answers, `openFolder` opens the folder holding it instead.
void showInFileManager(const QString& path, const QDBusConnection& bus,
                       std::function<void(const QUrl& folder)> openFolder);

} // namespace DesktopSettingsServices

#pragma once

#include "ui/settings/SettingsWindow.h"

// The desktop's side of the settings window: the XDG autostart entry as the login item, and the
// file manager that shows the settings file.
namespace DesktopSettingsServices
{

SettingsWindow::Services make();

// Asks the file manager to show `path` selected (org.freedesktop.FileManager1); where no file
// manager answers, the folder holding it is opened instead.
void showInFileManager(const QString& path);

} // namespace DesktopSettingsServices

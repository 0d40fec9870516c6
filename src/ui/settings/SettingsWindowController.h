#pragma once

#include "ui/settings/SettingsWindow.h"

#include <memory>

class ShortcutRecording;

// Creates the settings window on first use and brings it forward on every show.
class SettingsWindowController
{
public:
    // `suspendShortcuts(true)` drops the global shortcuts while one is recorded, `false` brings
    // them back. `created` runs once with the new window (the application adds its keys).
    SettingsWindowController(const SettingsWindow::Sources& sources,
                             SettingsWindow::Services services,
                             std::function<void(bool)> suspendShortcuts,
                             std::function<void(QWidget*)> created = {});
    ~SettingsWindowController();

    void show();
    // None until the first show.
    SettingsWindow* window() const { return m_window.get(); }

private:
    SettingsWindow::Sources m_sources;
    SettingsWindow::Services m_services;
    std::function<void(QWidget*)> m_created;
    // Declared first, so destroyed last: the window's recorders report to it as they go.
    std::unique_ptr<ShortcutRecording> m_recording;
    std::unique_ptr<SettingsWindow> m_window;
};

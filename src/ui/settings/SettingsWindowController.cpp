/*
 * Creates the settings window at the first show() and presents that same window at every later
 * one. Sources and services are kept from construction until then.
 */
#include "ui/settings/SettingsWindowController.h"

#include "ui/IconTheme.h"
#include "ui/WindowCommands.h"
#include "ui/settings/ShortcutRecording.h"

#include <QGuiApplication>
#include <QScreen>

SettingsWindowController::SettingsWindowController(const SettingsWindow::Sources& sources,
                                                   SettingsWindow::Services services,
                                                   std::function<void(bool)> suspendShortcuts,
                                                   std::function<void(QWidget*)> created)
    : m_sources(sources), m_services(std::move(services)), m_created(std::move(created)),
      m_recording(std::make_unique<ShortcutRecording>(std::move(suspendShortcuts)))
{
}

// Defined here, where ShortcutRecording is a complete type; the header only declares it, and its
// unique_ptr needs the full type to delete it.
SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::show()
{
    if (!m_window) {
        // This comes before the window is built, because tabs look up theme icons in their
        // constructors.
        IconTheme::ensure();
        m_window = std::make_unique<SettingsWindow>(m_sources, *m_recording, m_services);
        // On an available area of 1920 by 1040 at the origin, a 720 by 480 frame lands at 600,
        // 280. Without a primary screen the window is left where it is. Later shows never move it
        // back.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = m_window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
        if (m_created)
            m_created(m_window.get());
    }
    present(m_window.get());
}

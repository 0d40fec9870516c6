#pragma once

#include "app/CapturingAlerts.h"
#include "app/Engine.h"
#include "app/SingleInstance.h"
#include "app/StartMode.h"
#include "app/UrlCommands.h"
#include "disks/SecretKeyring.h"
#include "disks/UDisks2Repairs.h"
#include "disks/UDisks2Service.h"
#include "hotkeys/HotKeyBackendFactory.h"
#include "hotkeys/HotKeyManager.h"
#include "hotkeys/HotKeyReregistration.h"
#include "platform/DesktopNotifier.h"
#include "platform/LogindSleep.h"
#include "platform/MessageBoxAlerts.h"
#include "platform/SystemScheduler.h"
#include "platform/SystemWorkspace.h"
#include "setup/UDisks2SetupDisks.h"
#include "ui/PassphraseDialog.h"
#include "ui/PasswordDialog.h"
#include "ui/WindowCommands.h"
#include "ui/control/ControlWindowController.h"
#include "ui/tray/StatusMenu.h"
#include "ui/tray/TrayIcon.h"

#include <memory>

class SettingsWindowController;

// The tray application of the main instance: builds the engine with the desktop's services,
// claims the application id on the session bus and takes commands from later starts, shows the
// tray icon, the windows and the global shortcuts. Lives inside the QApplication of the main
// instance.
class Application final : public QObject
{
    Q_OBJECT
public:
    explicit Application(const StartMode& mode, QObject* parent = nullptr);
    ~Application() override;

    // Starts everything in order; returns an exit status when this start is not to run (another
    // instance took the name meanwhile, or the session bus cannot be used).
    std::optional<int> start();

private:
    void showControlWindow();
    void toggleControlWindow();
    void trayActivated(const QString& activationToken);
    void showSettings();
    void activateWithTrayToken(QWidget* window);
    void refreshLook();
    void registerHotKeys();
    int handOver();

    StartMode m_mode;
    SystemScheduler m_scheduler;
    Background m_background{m_scheduler};
    UDisks2Service m_disks;
    UDisks2Repairs m_repairs{m_disks};
    MessageBoxAlerts m_shownAlerts;
    CapturingAlerts m_alerts{m_shownAlerts};
    DesktopNotifier m_notifier;
    SystemWorkspace m_workspace{m_background};
    UDisks2SetupDisks m_setupDisks{m_disks};
    PasswordDialog m_passwords;
    SecretKeyring m_keyring;
    PassphraseDialog m_passphrases;
    LogindSleep m_sleep{QDBusConnection::systemBus()};
    Engine m_engine;
    UrlCommands m_urls;
    SingleInstance m_instance;
    WindowCommands m_windowCommands;
    StatusMenu m_statusMenu;
    TrayIcon m_tray;
    ControlWindowController m_control;
    std::unique_ptr<SettingsWindowController> m_settings;
    HotKeyBackendFactory::Choice m_hotKeyBackend;
    std::unique_ptr<HotKeyManager> m_hotKeys;
    std::unique_ptr<HotKeyReregistration> m_reregistration;
};

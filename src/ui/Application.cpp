#include "ui/Application.h"

#include "app/BusLossWatch.h"
#include "app/InstanceClient.h"
#include "app/NoTrayNotice.h"
#include "control/WindowFrameStore.h"
#include "hotkeys/HotKeyRegistration.h"
#include "network/GioShareService.h"
#include "network/KernelShareService.h"
#include "network/SecretNetworkPasswords.h"
#include "network/ShareServiceSwitch.h"
#include "network/TcpProbe.h"
#include "ui/UiLog.h"
#include "ui/WindowActivation.h"
#include "ui/control/ControlPanel.h"
#include "ui/settings/DesktopSettingsServices.h"
#include "ui/settings/SettingsWindowController.h"
#include "ui/settings/SetupSheet.h"

#include <QApplication>
#include <QDBusConnection>
#include <QProcessEnvironment>
#include <cstdio>
#include <cstdlib>
#include <gio/gio.h>

namespace
{
// How long a login start waits for a panel that starts after it before it says there is none.
constexpr std::chrono::seconds noTrayGrace{5};

// Each share through GVfs or as a kernel mount by the mount helper, as its settings and the
// installed tools decide.
std::unique_ptr<ShareService> shareService(Background& background, PasswordPrompt& prompt)
{
    auto desktop = std::make_unique<GioShareService>(background);
    desktop->setPasswordPrompt(&prompt);
    auto kernel = std::make_unique<KernelShareService>(QDBusConnection::systemBus(),
                                                       std::make_unique<SecretNetworkPasswords>());
    kernel->setPasswordPrompt(&prompt);
    return std::make_unique<ShareServiceSwitch>(std::move(desktop), std::move(kernel),
                                                KernelMountChoice::installed());
}
} // namespace

Application::Application(const StartMode& mode, QObject* parent)
    : QObject(parent), m_mode(mode),
      m_engine({m_scheduler,
                m_background,
                m_disks,
                shareService(m_background, m_passwords),
                TcpProbe::prober(m_scheduler),
                m_alerts,
                m_notifier,
                m_workspace,
                ConfigStore::defaultFolder(),
                &m_setupDisks,
                &VolumeSpace::read,
                {[this] { showControlWindow(); }, [this] { toggleControlWindow(); },
                 [this] { showSettings(); }, [] { QApplication::quit(); }},
                &m_sleep,
                ConfigStore::studioFolders(),
                WindowFrameStore::defaultFolder(),
                &m_keyring,
                &m_passphrases,
                &m_repairs}),
      m_urls(m_engine.actions, m_engine.state, m_engine.commands, m_scheduler, m_alerts),
      m_instance(QDBusConnection::sessionBus()), m_windowCommands{[this] { showSettings(); },
                                                                  [this] { showControlWindow(); },
                                                                  [] { QApplication::quit(); }},
      m_statusMenu(m_engine.state, m_engine.commands),
      m_tray(m_statusMenu, [this](const QString& token) { trayActivated(token); }),
      m_control(m_engine.state, m_scheduler, m_engine.commands, m_windowCommands)
{
    // Every alert of the drive actions first closes the open menu, which would sit above it.
    m_engine.actions.dismissMenu = [this] { m_statusMenu.close(); };
}

Application::~Application() = default;

std::optional<int> Application::start()
{
    // One instance per session: a start that lost the race to another hands over to it.
    switch (m_instance.claim()) {
    case SingleInstance::Claim::owned:
        break;
    case SingleInstance::Claim::taken:
        return handOver();
    case SingleInstance::Claim::failed:
        qCCritical(lcUi).noquote()
            << "berthline: the session bus cannot be used:" << m_instance.errorText();
        return 1;
    }
    // Disk tracking first, before anything else is set up: at login the drives present are
    // mounted as soon as UDisks2 has listed them. URL commands look drives up by name: they
    // wait until the drives present are known (or known to be none); so does the menu's
    // warm-up, which would otherwise hold up the mounts.
    const auto ready = [this] {
        m_scheduler.postFor(this, [this] {
            m_urls.setReady();
            m_statusMenu.warmUp();
        });
    };
    connect(&m_disks, &DiskService::enumerated, this, ready);
    connect(&m_disks, &DiskService::unavailable, this, ready);
    if (!m_engine.start()) {
        qCWarning(lcUi) << "UDisks2 cannot be reached: the system bus is not there.";
        ready();
    }
    // Drives and shares are put away before the machine sleeps.
    m_sleep.start();
    // Without its session bus no later start, launcher or script can reach this instance: it
    // ends with one line rather than run on unreachable.
    // GIO's shared connection to the same bus (GVfs works through it) would end the program
    // with SIGTERM when the bus closes; it is kept, with that turned off, for the program's life.
    static GDBusConnection* const gioSessionBus =
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (gioSessionBus)
        g_dbus_connection_set_exit_on_close(gioSessionBus, false);
    // It ends at once, as libdbus ends a program whose bus closed: Qt's own users of the session
    // bus (the accessibility bridge, the tray icon's host) are left without it, and running on
    // to an orderly teardown crashed while drive rows of the control window were being deleted.
    // Nothing is lost: the configuration is written as each change is made.
    connect(new BusLossWatch(QDBusConnection::sessionBus(), this), &BusLossWatch::lost, this, [] {
        std::fputs("berthline: the session bus went away (the session ended or its bus daemon "
                   "died); quitting.\n",
                   stderr);
        std::fflush(stderr);
        std::_Exit(1);
    });

    connect(&m_engine.disks, &DiskManager::drivesChanged, this, &Application::refreshLook);
    connect(&m_engine.actions, &DriveActions::inFlightChanged, this, &Application::refreshLook);
    refreshLook();
    if (!TrayIcon::hostAvailable())
        qCWarning(lcUi) << "The desktop shows no tray: the control window is the way in "
                           "(start berthline again to open it).";
    // A login start opens no window; where no tray shows the icon either, the user is told once
    // where Berthline is. The panel may start after the program at login: it is given a moment.
    if (m_mode.background && !m_mode.wait && m_mode.urls.isEmpty())
        m_scheduler.scheduleFor(this, noTrayGrace, [this] {
            if (!m_tray.inHost() && NoTrayNotice(WindowFrameStore::defaultFolder()).takeFirst())
                m_notifier.notify(NoTrayNotice::title(), NoTrayNotice::body());
        });

    // Without a tray the window is the only way in, but only a user's own start opens it: a
    // script's URL, a --wait or the login item must not put a window on the editor's screen.
    if (m_mode.opensControlWindow())
        showControlWindow();

    // Later starts: a plain one shows the control window, one with URLs hands them over.
    connect(&m_instance, &SingleInstance::activateRequested, this,
            [this](const QVariantMap& platformData) {
                showControlWindow();
                WindowActivation::activate(m_control.window(),
                                           LaunchActivation::fromPlatformData(platformData));
            });
    connect(&m_instance, &SingleInstance::openRequested, this,
            [this](const QStringList& urls) { m_urls.open(urls); });
    m_instance.setRunner([this](const QStringList& urls, SingleInstance::Done done) {
        m_urls.run(urls, std::move(done));
    });

    // Global shortcuts follow the configuration, re-registered 250 ms after the last change
    // that touched one of them, and registered right away.
    m_hotKeyBackend = HotKeyBackendFactory::create();
    m_hotKeys = std::make_unique<HotKeyManager>(m_hotKeyBackend.backend.get(), m_scheduler);
    m_hotKeys->setUnavailable(m_hotKeyBackend.unavailable);
    m_reregistration =
        std::make_unique<HotKeyReregistration>(m_scheduler, [this] { registerHotKeys(); });
    connect(&m_engine.store, &ConfigStore::configChanged, this,
            [this](const AppConfig& config) { m_reregistration->configChanged(config); });
    m_reregistration->configChanged(m_engine.store.config());
    registerHotKeys();

    if (!m_mode.urls.isEmpty())
        m_urls.open(m_mode.urls);
    return std::nullopt;
}

int Application::handOver()
{
    InstanceClient client(QDBusConnection::sessionBus(), {});
    InstanceClient::Result result;
    // (Qt's X11 platform has taken DESKTOP_STARTUP_ID from the environment by now; a Wayland
    // token is still there.)
    const QVariantMap platformData =
        LaunchActivation::fromEnvironment(QProcessEnvironment::systemEnvironment()).platformData();
    if (m_mode.handOver() == StartMode::HandOver::open)
        result = client.open(m_mode.urls, platformData);
    else if (m_mode.handOver() == StartMode::HandOver::activate)
        result = client.activate(platformData);
    if (!result.problem.isEmpty())
        qCWarning(lcUi).noquote() << "berthline:" << result.problem;
    return result.status;
}

void Application::refreshLook()
{
    const StatusIcon::Look look =
        StatusIcon::look(m_engine.disks.drives(), m_engine.actions.inFlight());
    m_tray.show(look);
}

// Every window a command shows takes the focus with the tray host's newest activation token: an
// entry of the menu the host draws ("Open Berthline Window", "Settings…") is a click in the host,
// which gave the token before it opened the menu, and without it the compositor keeps the window
// behind the one on top.
void Application::showControlWindow()
{
    m_control.show();
    activateWithTrayToken(m_control.window());
}

void Application::toggleControlWindow()
{
    m_control.toggle();
    if (ControlPanel* window = m_control.window(); window && window->isVisible())
        activateWithTrayToken(window);
}

void Application::activateWithTrayToken(QWidget* window)
{
    const QString token = m_tray.takeActivationToken();
    if (window && !token.isEmpty())
        WindowActivation::activate(window, LaunchActivation{token, {}});
}

// A left click on the icon where the tray host draws the menu: the window, brought forward under
// the desktop's focus rules with the host's token.
void Application::trayActivated(const QString& activationToken)
{
    m_engine.commands.run(DriveCommand::of(DriveCommand::Verb::toggleWindow),
                          CommandOrigin::trayMenu);
    if (ControlPanel* window = m_control.window(); window && window->isVisible())
        WindowActivation::activate(window, LaunchActivation{activationToken, {}});
}

void Application::showSettings()
{
    // While a shortcut is recorded the global ones are let go, so that a taken combination
    // reaches the recorder instead of running.
    if (!m_settings)
        m_settings = std::make_unique<SettingsWindowController>(
            SettingsWindow::Sources{m_engine.state, m_engine.store, m_engine.disks, m_engine.media,
                                    m_engine.network, m_engine.commands, m_engine.actions},
            DesktopSettingsServices::make(
                [this](QWidget* window) {
                    SetupSheet::open(m_engine.setup.get(), m_engine.actions, m_workspace, window);
                },
                m_hotKeys.get()),
            [this](bool suspended) {
                if (!m_hotKeys)
                    return;
                m_hotKeys->setPaused(suspended);
                m_hotKeys->apply();
            },
            [this](QWidget* window) { m_windowCommands.install(window); });
    m_settings->show();
    activateWithTrayToken(m_settings->window());
}

void Application::registerHotKeys()
{
    m_hotKeys->set(
        HotKeyRegistration::bindings(HotKeyRegistration::fromConfig(m_engine.store.config()),
                                     m_engine.commands.sender(CommandOrigin::hotKey)));
}

#include "moc_Application.cpp"

#include "hotkeys/HotKeyBackendFactory.h"

#include "hotkeys/HotKeyLog.h"
#include "hotkeys/PortalHotKeyBackend.h"
#include "hotkeys/X11HotKeyBackend.h"

#include <QDBusConnection>
#include <QGuiApplication>

HotKeyBackendFactory::Choice HotKeyBackendFactory::create()
{
    Choice choice;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb"))
        choice.backend = X11HotKeyBackend::create();
    // Wayland lets no client grab keys: the desktop portal binds them, if the desktop offers
    // it. Whether it does is learnt without waiting; the back end says so itself if not.
    else if (platform.startsWith(QLatin1String("wayland")) &&
             QDBusConnection::sessionBus().isConnected())
        choice.backend = std::make_unique<PortalHotKeyBackend>(QDBusConnection::sessionBus());
    if (!choice.backend) {
        choice.unavailable =
            QStringLiteral("the display (Qt platform \"%1\") offers no way to register them")
                .arg(platform);
        qCWarning(lcHotKeys).noquote()
            << QStringLiteral("Global shortcuts are unavailable: %1.").arg(choice.unavailable);
    }
    return choice;
}

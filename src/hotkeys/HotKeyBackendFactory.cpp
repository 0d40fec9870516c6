#include "hotkeys/HotKeyBackendFactory.h"

#include "hotkeys/HotKeyLog.h"
#include "hotkeys/X11HotKeyBackend.h"

#include <QGuiApplication>

HotKeyBackendFactory::Choice HotKeyBackendFactory::create()
{
    Choice choice;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb"))
        choice.backend = X11HotKeyBackend::create();
    if (!choice.backend) {
        choice.unavailable =
            QStringLiteral("Global shortcuts are unavailable: the display (Qt platform \"%1\") "
                           "offers no way to register them.")
                .arg(platform);
        qCWarning(lcHotKeys).noquote() << choice.unavailable;
    }
    return choice;
}

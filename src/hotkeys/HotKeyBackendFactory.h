#pragma once

#include "hotkeys/HotKeyBackend.h"

#include <QString>
#include <memory>

// Picks the global-shortcut service of the running desktop.
class HotKeyBackendFactory
{
public:
    struct Choice {
        std::unique_ptr<HotKeyBackend> backend; // null when the desktop offers none
        // Why there is none, as a clause the settings window completes; empty when there is one.
        QString unavailable;

        bool available() const { return backend != nullptr; }
    };

    // X11 key grabs when the application runs on the xcb platform; the desktop portal's global
    // shortcuts on Wayland while a session bus is there (the portal back end logs it once when
    // the desktop turns out to offer none). Otherwise there are no global shortcuts: that is
    // logged once here, and the reason is returned for the application to show. Call once,
    // after the QGuiApplication exists.
    static Choice create();
};

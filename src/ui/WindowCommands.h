#pragma once

#include <functional>

class QWidget;

// The commands every window of the program answers with the desktop's own keys: settings
// (Ctrl+,), close (Ctrl+W), minimise (Ctrl+M), quit (Ctrl+Q) and the control window (Ctrl+0).
struct WindowCommands {
    std::function<void()> showSettings;
    std::function<void()> showControlWindow;
    std::function<void()> quit;

    // Adds the keys to `window`.
    void install(QWidget* window) const;
};

// Brings `window` to the front and gives it the focus, the way the user expects after choosing it
// in the tray menu while working in another program.
void present(QWidget* window);

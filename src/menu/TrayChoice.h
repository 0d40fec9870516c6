#pragma once

#include <QString>

// Which kind of tray icon a session gets, from what the session offers. Hosts differ in what
// reaches the program: an XEmbed icon gets the pointer's clicks itself, a StatusNotifier item gets
// what the host chooses to call.
namespace TrayChoice
{

enum class Icon {
    // X11 without a StatusNotifier watcher: an XEmbed tray (trayer), Qt's own icon.
    qtXEmbed,
    // X11 with a StatusNotifier host that reports a click as Activate (Xfce, Plasma): our item,
    // the rich menu popped up where the host says the click was.
    itemPopsUp,
    // Wayland: our item; the host draws the exported menu, a left click shows the window.
    itemShowsWindow,
    // GNOME Shell on X11 with its AppIndicator extension, which calls an item's Activate only on a
    // double click but hands an XEmbed icon every click: an XEmbed icon of our own, whose single
    // click pops up the rich menu. (Qt's XEmbed icon cannot be had there: Qt makes a D-Bus item
    // wherever a watcher is on the bus.)
    ownXEmbed,
};

struct Session {
    bool wayland = false;
    bool watcher = false;    // a StatusNotifierWatcher on the session bus
    QString watcherProgram;  // the name of the watcher's process, empty when not known
    QString currentDesktop;  // XDG_CURRENT_DESKTOP: names separated by colons
    bool xembedTray = false; // an XEmbed tray manager holds the screen's selection
};

Icon choose(const Session& session);

} // namespace TrayChoice

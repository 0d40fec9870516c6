#pragma once

#include "menu/StatusIcon.h"

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <optional>

class DBusMenuExporter;
class StatusMenu;
class StatusNotifierItem;
class XEmbedTrayIcon;

// The program's place in the desktop's tray: the icon says whether a drive is mounted and whether
// an operation is running, the tool tip says how many drives are mounted or what is being done.
// Wherever the desktop has a StatusNotifier host (a watcher on the session bus: GNOME's
// AppIndicator extension, Plasma, Xfce's panel, waybar), the icon is a StatusNotifierItem of our
// own, the same item on X11 and Wayland, with the plain form of the status menu exported beside
// it for the host to draw. On X11 a left click (the host's Activate) pops up the rich status menu
// where the host says the click was; on Wayland, where no popup can be placed, it shows the
// control window (or hides it when it is the active window). On GNOME Shell on X11, whose
// extension calls an item's Activate only on a double click, the icon is an XEmbed one of our
// own instead, whose single click opens the rich menu. An X11 desktop without a watcher (an
// XEmbed tray such as trayer) gets Qt's tray icon, whose click opens the rich menu.
class TrayIcon final : public QObject
{
    Q_OBJECT
public:
    // `activate` answers a left click where the host draws the menu, with the host's activation
    // token for the window it brings up (empty when the host gave none).
    using Activate = std::function<void(const QString& activationToken)>;
    TrayIcon(StatusMenu& menu, Activate activate, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Shows the icon (once a tray host is there) in the given look.
    void show(const StatusIcon::Look& look);
    // The newest activation token the tray host gave that no window has used (Plasma gives one
    // before it opens the menu it draws); empty where the host gives none.
    QString takeActivationToken();
    // Whether a tray host shows the icon now.
    bool inHost() const;
    // Whether the desktop has a tray to show the icon in.
    static bool hostAvailable();

private:
    const QIcon& sent(StatusIcon::Picture picture) const;
    // `popsUp`: the rich menu answers the host's clicks (X11); else the control window does.
    void makeItem(bool popsUp);
    void makeQtIcon();
    void makeXEmbedIcon();
    void apply(const StatusIcon::Look& look, bool newPicture);

    StatusMenu& m_menu;
    Activate m_activate;
    // Made once: every new icon object has renderings of its own in Qt's pixmap cache, so an
    // icon made for each change of look filled that cache with copies of the same three pictures.
    const QIcon m_busy;
    const QIcon m_mounted;
    const QIcon m_none;
    // One of them once the kind of tray is known: Qt's icon for an XEmbed tray, our XEmbed icon
    // on GNOME Shell on X11, our item for other StatusNotifier hosts.
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<DBusMenuExporter> m_exported;
    std::unique_ptr<StatusNotifierItem> m_item;
    std::unique_ptr<XEmbedTrayIcon> m_xembed;
    std::optional<StatusIcon::Look> m_look;
};

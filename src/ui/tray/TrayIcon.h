#pragma once

#include "menu/StatusIcon.h"

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

class DBusMenuExporter;
class StatusMenu;
class StatusNotifierItem;

// The program's place in the desktop's tray: the icon says whether a drive is mounted and whether
// an operation is running, the tool tip says how many drives are mounted or what is being done,
// and a click opens the status menu. Where the program cannot pop up its own menu (Wayland), the
// icon is a StatusNotifierItem of our own: the host draws the exported menu on a right click,
// and a left click shows the control window (or hides it when it is the active window).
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
    const QIcon& picture(StatusIcon::Picture picture) const;

    // Made once: every new icon object has renderings of its own in Qt's pixmap cache, so an
    // icon made for each change of look filled that cache with copies of the same three pictures.
    const QIcon m_busy{QStringLiteral(":/icons/io.github.berthline.Berthline-busy.svg")};
    const QIcon m_mounted{QStringLiteral(":/icons/io.github.berthline.Berthline-mounted.svg")};
    const QIcon m_none{QStringLiteral(":/icons/io.github.berthline.Berthline-none.svg")};
    // One of the two: Qt's icon where the program pops up its own menu, ours where the host
    // draws the menu.
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<DBusMenuExporter> m_exported;
    std::unique_ptr<StatusNotifierItem> m_item;
    std::optional<StatusIcon::Look> m_look;
};

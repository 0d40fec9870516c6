#pragma once

#include "menu/StatusIcon.h"

#include <QObject>
#include <QSystemTrayIcon>

class StatusMenu;

// The program's place in the desktop's tray: the icon says whether a drive is mounted and whether
// an operation is running, the tool tip says how many drives are mounted or what is being done,
// and a click opens the status menu.
class TrayIcon final : public QObject
{
    Q_OBJECT
public:
    explicit TrayIcon(StatusMenu& menu, QObject* parent = nullptr);

    // Shows the icon (once a tray host is there) in the given look.
    void show(const StatusIcon::Look& look);
    // Whether the desktop has a tray to show the icon in.
    static bool hostAvailable();

private:
    static QIcon picture(StatusIcon::Picture picture);

    QSystemTrayIcon m_icon;
    std::optional<StatusIcon::Look> m_look;
};

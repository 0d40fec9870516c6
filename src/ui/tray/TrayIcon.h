#pragma once

#include "menu/StatusIcon.h"

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>

// The program's place in the desktop's tray: the icon says whether a drive is mounted and whether
// an operation is running, the tool tip says how many drives are mounted or what is being done,
// and the menu leads to the windows and to quitting.
class TrayIcon final : public QObject
{
    Q_OBJECT
public:
    struct Commands {
        std::function<void()> showControlWindow;
        std::function<void()> showSettings;
        std::function<void()> quit;
    };

    explicit TrayIcon(Commands commands, QObject* parent = nullptr);

    // Shows the icon (once a tray host is there) in the given look.
    void show(const StatusIcon::Look& look);
    // Whether the desktop has a tray to show the icon in.
    static bool hostAvailable();

private:
    static QIcon picture(StatusIcon::Picture picture);

    Commands m_commands;
    QMenu m_menu;
    QSystemTrayIcon m_icon;
    std::optional<StatusIcon::Look> m_look;
};

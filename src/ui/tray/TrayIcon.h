#pragma once

#include "commands/DriveCommand.h"
#include "menu/StatusIcon.h"

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

class StatusMenu;

// The program's place in the desktop's tray: the icon says whether a drive is mounted and whether
// an operation is running, the tool tip says how many drives are mounted or what is being done,
// and a click opens the status menu. Where the program cannot pop up its own menu (Wayland), the
// host draws the exported one on a right click, and a left click shows the control window (or
// hides it when it is the active window).
class TrayIcon final : public QObject
{
    Q_OBJECT
public:
    TrayIcon(StatusMenu& menu, DriveCommand::Send commands, QObject* parent = nullptr);

    // Shows the icon (once a tray host is there) in the given look.
    void show(const StatusIcon::Look& look);
    // Whether the desktop has a tray to show the icon in.
    static bool hostAvailable();

private:
    const QIcon& picture(StatusIcon::Picture picture) const;

    // Made once: every new icon object has renderings of its own in Qt's pixmap cache, so an
    // icon made for each change of look filled that cache with copies of the same three pictures.
    const QIcon m_busy{QStringLiteral(":/icons/io.github.berthline.Berthline-busy.svg")};
    const QIcon m_mounted{QStringLiteral(":/icons/io.github.berthline.Berthline-mounted.svg")};
    const QIcon m_none{QStringLiteral(":/icons/io.github.berthline.Berthline-none.svg")};
    QSystemTrayIcon m_icon;
    std::optional<StatusIcon::Look> m_look;
};

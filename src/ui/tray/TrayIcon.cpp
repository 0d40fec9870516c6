#include "ui/tray/TrayIcon.h"

#include "ui/tray/StatusMenu.h"

#include <QCursor>

TrayIcon::TrayIcon(StatusMenu& menu, DriveCommand::Send commands, QObject* parent) : QObject(parent)
{
    // The status menu's rows are widgets of our own, which only a menu we pop up ourselves can
    // show; where no popup can be placed, the tray host shows the plain form of the same menu.
    if (!StatusMenu::canPopUp()) {
        m_icon.setContextMenu(&menu.plainMenu());
        connect(&m_icon, &QSystemTrayIcon::activated, this,
                [commands = std::move(commands)](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger)
                        commands(DriveCommand::of(DriveCommand::Verb::toggleWindow));
                });
        return;
    }
    // Either button opens the menu: tray hosts differ in which one they report. It opens beside
    // the icon where the host tells where the icon is (XEmbed trays), else at the pointer.
    connect(&m_icon, &QSystemTrayIcon::activated, this,
            [this, &menu](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
                    menu.popup(m_icon.geometry(), QCursor::pos());
            });
}

bool TrayIcon::hostAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

const QIcon& TrayIcon::picture(StatusIcon::Picture picture) const
{
    switch (picture) {
    case StatusIcon::Picture::busy:
        return m_busy;
    case StatusIcon::Picture::mounted:
        return m_mounted;
    case StatusIcon::Picture::none:
        break;
    }
    return m_none;
}

void TrayIcon::show(const StatusIcon::Look& look)
{
    if (m_look && m_look->picture == look.picture && m_look->toolTip == look.toolTip)
        return;
    if (!m_look || m_look->picture != look.picture)
        m_icon.setIcon(picture(look.picture));
    m_icon.setToolTip(look.toolTip);
    m_look = look;
    m_icon.show();
}

#include "moc_TrayIcon.cpp"

#include "ui/tray/TrayIcon.h"

#include <QCursor>

TrayIcon::TrayIcon(Commands commands, QObject* parent)
    : QObject(parent), m_commands(std::move(commands))
{
    m_menu.addAction(QStringLiteral("Open Berthline"), this,
                     [this] { m_commands.showControlWindow(); });
    m_menu.addAction(QStringLiteral("Settings\u2026"), this, [this] { m_commands.showSettings(); });
    m_menu.addSeparator();
    m_menu.addAction(QStringLiteral("Quit Berthline"), this, [this] { m_commands.quit(); });
    m_icon.setContextMenu(&m_menu);
    // A plain click opens the same menu: most tray hosts only pop up the context menu on the
    // other button.
    connect(&m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    m_menu.popup(QCursor::pos());
            });
}

bool TrayIcon::hostAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QIcon TrayIcon::picture(StatusIcon::Picture picture)
{
    switch (picture) {
    case StatusIcon::Picture::busy:
        return QIcon(QStringLiteral(":/icons/io.github.berthline.Berthline-busy.svg"));
    case StatusIcon::Picture::mounted:
        return QIcon(QStringLiteral(":/icons/io.github.berthline.Berthline-mounted.svg"));
    case StatusIcon::Picture::none:
        break;
    }
    return QIcon(QStringLiteral(":/icons/io.github.berthline.Berthline-none.svg"));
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

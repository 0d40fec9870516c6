#include "ui/tray/TrayIcon.h"

#include "ui/tray/DBusMenuExporter.h"
#include "ui/tray/StatusMenu.h"
#include "ui/tray/StatusNotifierItem.h"

#include <QCursor>
#include <QDBusConnection>

TrayIcon::TrayIcon(StatusMenu& menu, Activate activate, QObject* parent) : QObject(parent)
{
    // The status menu's rows are widgets of our own, which only a menu we pop up ourselves can
    // show; where no popup can be placed, the tray host shows the plain form of the same menu.
    if (!StatusMenu::canPopUp()) {
        m_exported = std::make_unique<DBusMenuExporter>(
            [&menu](const DriveCommand& command) { menu.choose(command); });
        m_item = std::make_unique<StatusNotifierItem>(QDBusConnection::sessionBus(),
                                                      m_exported.get(), std::move(activate));
        menu.exportTo([this](const QList<ExportedEntry>& entries) { m_exported->show(entries); });
        return;
    }
    m_icon = std::make_unique<QSystemTrayIcon>();
    // Either button opens the menu: tray hosts differ in which one they report. It opens beside
    // the icon where the host tells where the icon is (XEmbed trays), else at the pointer.
    connect(m_icon.get(), &QSystemTrayIcon::activated, this,
            [this, &menu](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
                    menu.popup(m_icon->geometry(), QCursor::pos());
            });
}

TrayIcon::~TrayIcon() = default;

QString TrayIcon::takeActivationToken()
{
    return m_item ? m_item->takeActivationToken() : QString();
}

bool TrayIcon::inHost() const
{
    return m_item ? m_item->isRegistered() : hostAvailable();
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
    const bool newPicture = !m_look || m_look->picture != look.picture;
    m_look = look;
    if (m_item) {
        if (newPicture)
            m_item->setIcon(picture(look.picture));
        m_item->setToolTip(look.status); // the host shows the item's title above it
        m_item->show();
        return;
    }
    if (newPicture)
        m_icon->setIcon(picture(look.picture));
    m_icon->setToolTip(look.toolTip);
    m_icon->show();
}

#include "moc_TrayIcon.cpp"

#include "ui/tray/TrayIcon.h"

#include "menu/TrayChoice.h"
#include "ui/tray/DBusMenuExporter.h"
#include "ui/tray/StatusMenu.h"
#include "ui/tray/StatusNotifierItem.h"
#include "ui/tray/StatusNotifierNames.h"
#include "ui/tray/TrayPicture.h"
#include "ui/tray/XEmbedTrayIcon.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>

namespace
{
// What a screen reader says of the icon.
QString description(StatusIcon::Picture picture)
{
    switch (picture) {
    case StatusIcon::Picture::busy:
        return QStringLiteral("Berthline: a drive operation is running");
    case StatusIcon::Picture::mounted:
        return QStringLiteral("Berthline: drives mounted");
    case StatusIcon::Picture::none:
        break;
    }
    return QStringLiteral("Berthline: no drive mounted");
}

// The name of a process, as the kernel keeps it; empty when it cannot be read.
QString programOf(uint pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
}
} // namespace

TrayIcon::TrayIcon(StatusMenu& menu, Activate activate, QObject* parent)
    : QObject(parent), m_menu(menu), m_activate(std::move(activate)),
      m_busy(TrayPicture::sentIcon(StatusIcon::Picture::busy)),
      m_mounted(TrayPicture::sentIcon(StatusIcon::Picture::mounted)),
      m_none(TrayPicture::sentIcon(StatusIcon::Picture::none))
{
    // The status menu's rows are widgets of our own, which only a menu we pop up ourselves can
    // show; where no popup can be placed, the tray host shows the plain form of the same menu.
    if (!StatusMenu::canPopUp()) {
        makeItem(false);
        return;
    }
    // On X11 the kind of icon depends on the tray host (TrayChoice): a StatusNotifier host is
    // asked for before Qt's icon is chosen, as Qt's own item there offers no menu. The watcher's
    // process tells GNOME Shell's extension from other hosts: it opens an item's menu on a single
    // click and calls Activate only on a double one, so there the icon is an XEmbed one of ours,
    // which gets every click. Asked without waiting: the icon shows its look once the answer is
    // in.
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    ask << StatusNotifierNames::watcherService;
    auto* pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* done) {
                const QDBusPendingReply<uint> watcher = *done;
                done->deleteLater();
                TrayChoice::Session session;
                session.watcher = watcher.isValid();
                if (session.watcher)
                    session.watcherProgram = programOf(watcher.value());
                session.currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
                session.xembedTray = XEmbedTrayIcon::trayPresent();
                switch (TrayChoice::choose(session)) {
                case TrayChoice::Icon::ownXEmbed:
                    makeXEmbedIcon();
                    break;
                case TrayChoice::Icon::itemPopsUp:
                case TrayChoice::Icon::itemShowsWindow:
                    makeItem(true);
                    break;
                case TrayChoice::Icon::qtXEmbed:
                    makeQtIcon();
                    break;
                }
                if (m_look)
                    apply(*m_look, true);
            });
}

void TrayIcon::makeItem(bool popsUp)
{
    m_exported = std::make_unique<DBusMenuExporter>(
        [this](const DriveCommand& command) { m_menu.choose(command); });
    // Hosts that give no place for a click send 0, 0: the menu opens at the pointer then.
    const auto popUp = [this](QPoint at) { m_menu.popup({}, at.isNull() ? QCursor::pos() : at); };
    StatusNotifierItem::OnActivate activate;
    StatusNotifierItem::OnContextMenu contextMenu;
    if (popsUp) {
        activate = [popUp](const QString&, QPoint at) { popUp(at); };
        contextMenu = popUp;
    } else {
        activate = [this](const QString& token, QPoint) { m_activate(token); };
    }
    m_item = std::make_unique<StatusNotifierItem>(QDBusConnection::sessionBus(), m_exported.get(),
                                                  std::move(activate), std::move(contextMenu),
                                                  TrayPicture::themeFolder());
    m_menu.exportTo([this](const QList<ExportedEntry>& entries) { m_exported->show(entries); });
}

void TrayIcon::makeXEmbedIcon()
{
    m_xembed = std::make_unique<XEmbedTrayIcon>(
        [this](const QRect& icon, QPoint at) { m_menu.popup(icon, at); });
}

void TrayIcon::makeQtIcon()
{
    m_icon = std::make_unique<QSystemTrayIcon>();
    // Either button opens the menu: tray hosts differ in which one they report. It opens beside
    // the icon where the host tells where the icon is (XEmbed trays), else at the pointer.
    connect(m_icon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
                    m_menu.popup(m_icon->geometry(), QCursor::pos());
            });
}

TrayIcon::~TrayIcon() = default;

QString TrayIcon::takeActivationToken()
{
    return m_item ? m_item->takeActivationToken() : QString();
}

bool TrayIcon::inHost() const
{
    if (m_xembed)
        return m_xembed->isDocked();
    return m_item ? m_item->isRegistered() : hostAvailable();
}

bool TrayIcon::hostAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

const QIcon& TrayIcon::sent(StatusIcon::Picture picture) const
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
    if (m_look && *m_look == look)
        return;
    const bool newPicture = !m_look || m_look->picture != look.picture;
    m_look = look;
    apply(look, newPicture);
}

void TrayIcon::apply(const StatusIcon::Look& look, bool newPicture)
{
    if (m_item) {
        if (newPicture)
            m_item->setIcon(TrayPicture::iconName(look.picture), sent(look.picture),
                            description(look.picture));
        m_item->setToolTip(look.status); // the host shows the item's title above it
        m_item->show();
    } else if (m_xembed) {
        if (newPicture)
            m_xembed->setPicture(look.picture, description(look.picture));
        m_xembed->setToolTip(look.toolTip);
    } else if (m_icon) {
        if (newPicture)
            m_icon->setIcon(sent(look.picture));
        m_icon->setToolTip(look.toolTip);
        m_icon->show();
    }
}

#include "moc_TrayIcon.cpp"

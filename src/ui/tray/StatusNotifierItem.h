#pragma once

#include "ui/tray/DBusMenuTypes.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <functional>
#include <utility>

class QDBusServiceWatcher;

// The program's icon in a tray host that reaches items over D-Bus (org.kde.StatusNotifierItem):
// the host draws the icon, the tool tip and the menu exported beside it, and reports a left click
// as Activate, with the place of the click. It registers with the desktop's watcher, and again
// whenever a watcher (a panel) starts anew or comes back.
class StatusNotifierItem final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category CONSTANT)
    Q_PROPERTY(QString Id READ id CONSTANT)
    Q_PROPERTY(QString Title READ title CONSTANT)
    Q_PROPERTY(QString Status READ status CONSTANT)
    Q_PROPERTY(int WindowId READ windowId CONSTANT)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(QString IconThemePath READ iconThemePath CONSTANT)
    Q_PROPERTY(StatusNotifierPixmapList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString IconAccessibleDesc READ iconAccessibleDesc)
    Q_PROPERTY(QString OverlayIconName READ noName CONSTANT)
    Q_PROPERTY(StatusNotifierPixmapList OverlayIconPixmap READ noPixmap CONSTANT)
    Q_PROPERTY(QString AttentionIconName READ noName CONSTANT)
    Q_PROPERTY(StatusNotifierPixmapList AttentionIconPixmap READ noPixmap CONSTANT)
    Q_PROPERTY(QString AttentionAccessibleDesc READ iconAccessibleDesc)
    Q_PROPERTY(QString AttentionMovieName READ noName CONSTANT)
    Q_PROPERTY(StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu CONSTANT)
    Q_PROPERTY(QDBusObjectPath Menu READ menu CONSTANT)

public:
    // A left click, with the activation token the host gave for it (Wayland's focus rules let
    // a window take the focus with one), or none, and where on the screen it was (null where the
    // host does not say).
    using OnActivate = std::function<void(const QString& activationToken, QPoint at)>;
    // A host that asks the item for its menu (ContextMenu) instead of drawing the exported one.
    using OnContextMenu = std::function<void(QPoint at)>;

    // `menu` is the object of the exported menu, registered at its path by this item.
    // `themePath`: a folder holding the icons set by name (empty: the desktop's theme).
    StatusNotifierItem(QDBusConnection bus, QObject* menu, OnActivate activate,
                       OnContextMenu contextMenu = {}, const QString& themePath = {},
                       QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // Shows the icon: registered once a watcher is there.
    void show();
    // The icon by name, found in `themePath` (or the desktop's theme) and drawn by the host in
    // the panel's colours; `pictures` for hosts that draw what they are sent; what a screen
    // reader says of it.
    void setIcon(const QString& name, const QIcon& pictures, const QString& description);
    void setToolTip(const QString& text);
    // Whether a watcher has taken the item (and has not left since).
    bool isRegistered() const { return !m_registeredWith.isEmpty(); }

    QString category() const { return QStringLiteral("Hardware"); }
    QString id() const { return QStringLiteral("berthline"); }
    QString title() const { return QStringLiteral("Berthline"); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString iconName() const { return m_iconName; }
    QString iconThemePath() const { return m_themePath; }
    StatusNotifierPixmapList iconPixmap() const { return m_pixmaps; }
    QString iconAccessibleDesc() const { return m_description; }
    QString noName() const { return {}; }
    StatusNotifierPixmapList noPixmap() const { return {}; }
    StatusNotifierToolTip toolTip() const;
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const;

    // The newest activation token the host gave and no window has used yet (empty when none):
    // a window that an entry of the exported menu shows takes the focus with it.
    QString takeActivationToken() { return std::exchange(m_activationToken, {}); }

    // The pictures of `icon` in the sizes hosts draw, as the protocol sends them.
    static StatusNotifierPixmapList pixmapsOf(const QIcon& icon);

public Q_SLOTS:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);
    // Sent by hosts (KDE's) just before Activate and before they open the exported menu.
    void ProvideXdgActivationToken(const QString& token);

Q_SIGNALS:
    void NewIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void NewTitle();

private:
    void registerWithWatcher();

    QDBusConnection m_bus;
    OnActivate m_activate;
    OnContextMenu m_contextMenu;
    QString m_service;
    QDBusServiceWatcher* m_watcher;
    QString m_themePath;
    QString m_iconName;
    QString m_description;
    StatusNotifierPixmapList m_pixmaps;
    QString m_toolTip;
    QString m_activationToken; // the newest, until a window takes it
    QString m_registeredWith;  // the unique name of the watcher that took the item
    QString m_ownerSince;      // a watcher that appeared while a registration was under way
    bool m_registering = false;
    bool m_shown = false;
};

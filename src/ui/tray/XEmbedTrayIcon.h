#pragma once

#include "menu/StatusIcon.h"

#include <QAbstractNativeEventFilter>
#include <QColor>
#include <QWidget>
#include <functional>

// A tray icon of our own in an X11 system tray (the freedesktop system tray protocol over
// XEmbed): a small window docked into the tray manager's, drawn as a symbolic icon in the
// panel's text colour, that answers a click itself. It is for GNOME Shell on X11, whose
// AppIndicator extension hosts XEmbed icons and hands them every click, where Qt's own XEmbed icon
// cannot be had (Qt makes a D-Bus item wherever a StatusNotifier watcher is on the bus). When the
// tray goes (the extension is turned off while the screen is locked) the window leaves the
// screen; when a tray manager comes back it docks again.
class XEmbedTrayIcon final : public QWidget, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // `clicked` gets the icon's frame on the screen, as the tray shows it, and the click's place.
    using Clicked = std::function<void(const QRect& icon, QPoint at)>;
    explicit XEmbedTrayIcon(Clicked clicked);
    ~XEmbedTrayIcon() override;

    // Whether a tray manager holds the screen's system tray selection now.
    static bool trayPresent();

    void setPicture(StatusIcon::Picture picture, const QString& description);
    // Whether the icon sits in a tray now.
    bool isDocked() const { return m_docked; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void dock();
    void readColour();

    Clicked m_clicked;
    StatusIcon::Picture m_picture = StatusIcon::Picture::none;
    QColor m_colour; // the panel's text colour, invalid when the tray does not say
    // X11 ids, looked up once: the tray manager's window, the root window, the selection's atom
    // and that of the MANAGER message.
    unsigned m_manager = 0;
    unsigned m_root = 0;
    unsigned m_selection = 0;
    unsigned m_managerMessage = 0;
    bool m_docked = false;
};

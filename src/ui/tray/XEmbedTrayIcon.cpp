#include "ui/tray/XEmbedTrayIcon.h"

#include "ui/UiLog.h"
#include "ui/tray/TrayPicture.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace
{

// The system tray protocol's message to the manager.
constexpr uint32_t requestDock = 0;
// _XEMBED_INFO: protocol version 0, and the embedder maps the window.
constexpr uint32_t xembedMapped = 1;

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

template <typename T> struct FreeReply {
    void operator()(T* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply<T>>;

xcb_atom_t atom(xcb_connection_t* c, const QByteArray& name)
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, false, uint16_t(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The screen the display names (":0.1" is screen 1), whose tray selection is ours.
int screenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.lastIndexOf('.');
    return colon >= 0 && dot > colon ? display.mid(dot + 1).toInt() : 0;
}

xcb_atom_t selectionAtom(xcb_connection_t* c)
{
    return atom(c, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber()));
}

xcb_window_t rootWindow(xcb_connection_t* c)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = screenNumber(); i > 0 && screens.rem > 1; --i)
        xcb_screen_next(&screens);
    return screens.data ? screens.data->root : xcb_window_t(XCB_NONE);
}

xcb_window_t trayManager(xcb_connection_t* c)
{
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selectionAtom(c)), nullptr));
    return owner ? owner->owner : xcb_window_t(XCB_NONE);
}

} // namespace

XEmbedTrayIcon::XEmbedTrayIcon(Clicked clicked)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint),
      m_clicked(std::move(clicked))
{
    // Qt's xcb plugin gives a window of this name the visual the tray asks for (a translucent
    // one where the tray composites its icons), as it does for its own tray icon.
    setObjectName(QStringLiteral("QSystemTrayIconSys"));
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Berthline tray icon"));
    setAttribute(Qt::WA_QuitOnClose, false);
    // The tray sizes its socket from the window's least size (its size hints): GNOME's bar draws
    // icons 16 pixels high.
    setMinimumSize(16, 16);
    resize(16, 16);
    if (xcb_connection_t* c = connection()) {
        m_root = rootWindow(c);
        m_selection = selectionAtom(c);
        m_managerMessage = atom(c, "MANAGER");
    }
    qApp->installNativeEventFilter(this);
    dock();
}

XEmbedTrayIcon::~XEmbedTrayIcon()
{
    qApp->removeNativeEventFilter(this);
}

bool XEmbedTrayIcon::trayPresent()
{
    xcb_connection_t* c = connection();
    return c && trayManager(c) != XCB_NONE;
}

void XEmbedTrayIcon::setPicture(StatusIcon::Picture picture, const QString& description)
{
    m_picture = picture;
    setAccessibleName(description);
    update();
}

void XEmbedTrayIcon::dock()
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    m_manager = trayManager(c);
    if (m_manager == XCB_NONE) {
        qCInfo(lcUi) << "No system tray manager holds the tray selection: the icon waits for one";
        return;
    }
    readColour();
    const auto window = xcb_window_t(winId());
    const xcb_atom_t info = atom(c, "_XEMBED_INFO");
    const uint32_t infoData[] = {0, xembedMapped};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, info, info, 32, 2, infoData);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = m_manager;
    message.type = atom(c, "_NET_SYSTEM_TRAY_OPCODE");
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = requestDock;
    message.data.data32[2] = window;
    xcb_send_event(c, false, m_manager, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    // Qt draws only a window it shows; the manager maps it where it embeds it.
    show();
}

void XEmbedTrayIcon::readColour()
{
    // _NET_SYSTEM_TRAY_COLORS: foreground, error, warning and success, 16 bits a channel.
    xcb_connection_t* c = connection();
    const Reply<xcb_get_property_reply_t> colours(xcb_get_property_reply(
        c,
        xcb_get_property(c, false, m_manager, atom(c, "_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL,
                         0, 12),
        nullptr));
    if (colours && colours->format == 32 && xcb_get_property_value_length(colours.get()) >= 12) {
        const auto* value = static_cast<const uint32_t*>(xcb_get_property_value(colours.get()));
        m_colour = QColor::fromRgba64(quint16(value[0]), quint16(value[1]), quint16(value[2]));
    } else {
        m_colour = QColor();
    }
    update();
}

void XEmbedTrayIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const int side = std::min(width(), height());
    const qreal ratio = devicePixelRatioF();
    const int pixels = std::max(1, int(side * ratio));
    // In the panel's text colour, as the shell draws its own symbolic icons; where the tray
    // does not say its colour, the light drawing with a dark rim, plain on any panel.
    QImage image = m_colour.isValid() ? TrayPicture::symbolicImage(m_picture, pixels, m_colour)
                                      : TrayPicture::sentImage(m_picture, pixels);
    image.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF((width() - side) / 2.0, (height() - side) / 2.0), image);
}

void XEmbedTrayIcon::mousePressEvent(QMouseEvent* event)
{
    // The tray may show the window elsewhere than where it is (GNOME Shell draws a copy of it in
    // its bar and forwards the clicks with the bar's place): the click's own place tells where
    // the icon is drawn.
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return;
    const QPoint at = event->globalPosition().toPoint();
    m_clicked(QRect(at - event->position().toPoint(), size()), at);
}

bool XEmbedTrayIcon::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    case XCB_REPARENT_NOTIFY: {
        const auto* reparent = static_cast<const xcb_reparent_notify_event_t*>(message);
        if (reparent->window != xcb_window_t(internalWinId()))
            break;
        m_docked = reparent->parent != m_root;
        // Back on the root window: the tray went. The window leaves the screen until a tray
        // manager takes the selection again.
        if (!m_docked)
            QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
        break;
    }
    case XCB_CLIENT_MESSAGE: {
        // A new tray manager says so to every client on the root window.
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        if (client->format == 32 && client->type == m_managerMessage &&
            client->data.data32[1] == m_selection)
            QMetaObject::invokeMethod(this, &XEmbedTrayIcon::dock, Qt::QueuedConnection);
        break;
    }
    default:
        break;
    }
    return false;
}

#include "moc_XEmbedTrayIcon.cpp"

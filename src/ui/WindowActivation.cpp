/*
 * Hands a launcher's activation data to the window system on behalf of a window. activate()
 * chooses by Qt's platform name: on xcb the startup id is written to the window and the text from
 * removeMessage() is sent to the root window in pieces, while on Wayland the token sits in the
 * environment just for the length of one request. A platform without its matching value gets
 * nothing.
 */
#include "ui/WindowActivation.h"

#include "ui/UiLog.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <xcb/xcb.h>

namespace
{

// Waits for the X server's answer, one round trip per call. The false argument lets the server
// create an atom that does not exist yet; a failed request gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, false, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // The caller owns an xcb reply and must free it; a null reply is harmless here.
    std::free(reply);
    return value;
}

// Startup-notification messages travel to the root window in client messages of 20 bytes, the
// first of type _NET_STARTUP_INFO_BEGIN, the text ending with its NUL.
void sendStartupMessage(xcb_connection_t* connection, xcb_window_t from, const QByteArray& text)
{
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    QByteArray bytes = text;
    bytes.append('\0');
    // With its NUL, a text of 45 bytes goes out as 20, 20 and 5 bytes, and just the first piece
    // has the begin type.
    for (qsizetype offset = 0; offset < bytes.size(); offset += 20) {
        // Zeroed anew for each piece, so the unused end of a short last one holds zeros.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = from;
        event.type = offset == 0 ? begin : more;
        std::memcpy(event.data.data8, bytes.constData() + offset,
                    size_t(std::min<qsizetype>(20, bytes.size() - offset)));
        xcb_send_event(connection, false, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
}

void activateOnX11(QWidget* window, const QString& startupId)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    // winId() creates the native window if there is none yet, so the requests below have a real
    // target.
    const auto id = xcb_window_t(window->winId());
    const QByteArray value = startupId.toUtf8();
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom(connection, "_NET_STARTUP_ID"),
                        atom(connection, "UTF8_STRING"), 8, uint32_t(value.size()),
                        value.constData());
    sendStartupMessage(connection, id, WindowActivation::removeMessage(startupId));
    // xcb queues requests in a buffer; this pushes them out before activation is asked for.
    xcb_flush(connection);
    window->activateWindow();
}

void activateOnWayland(QWidget* window, const QString& token)
{
    // Null until the widget has a native window, which is why the window has to be shown first.
    QWindow* handle = window->windowHandle();
    if (!handle)
        return;
    qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    handle->requestActivate();
    qunsetenv("XDG_ACTIVATION_TOKEN");
}

} // namespace

namespace WindowActivation
{

void activate(QWidget* window, const LaunchActivation& launch)
{
    if (!window || launch.isEmpty())
        return;
    const QString platform = QGuiApplication::platformName();
    qCDebug(lcUi) << "activating" << window->objectName() << "on" << platform << "with token"
                  << launch.activationToken << "startup id" << launch.startupId;
    if (platform == QLatin1String("xcb") && !launch.startupId.isEmpty())
        activateOnX11(window, launch.startupId);
    else if (platform.startsWith(QLatin1String("wayland")) && !launch.activationToken.isEmpty())
        activateOnWayland(window, launch.activationToken);
}

QByteArray removeMessage(const QString& startupId)
{
    QByteArray value = startupId.toUtf8();
    if (value.contains(' ') || value.contains('"') || value.contains('\\')) {
        // Backslashes go first, or the ones put before quotes would be doubled too. For example, a
        // "b becomes "a \"b", while a plain abc stays unquoted.
        value.replace('\\', "\\\\");
        value.replace('"', "\\\"");
        value = '"' + value + '"';
    }
    return "remove: ID=" + value;
}

} // namespace WindowActivation

#include "hotkeys/X11HotKeyBackend.h"

#include "hotkeys/HotKeyLog.h"
#include "hotkeys/KeyTranslation.h"

#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

std::unique_ptr<X11HotKeyBackend> X11HotKeyBackend::create()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    xcb_connection_t* connection = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return nullptr;
    return std::unique_ptr<X11HotKeyBackend>(new X11HotKeyBackend(connection, screen->root));
}

X11HotKeyBackend::X11HotKeyBackend(xcb_connection_t* connection, quint32 root)
    : m_connection(connection), m_root(root)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotKeyBackend::~X11HotKeyBackend()
{
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        unregisterAll();
    } else if (m_keySymbols) {
        // The application has closed its X connection, and the server has dropped our grabs
        // with it: only our memory is left to free.
        xcb_key_symbols_free(m_keySymbols);
    }
}

bool X11HotKeyBackend::registerKey(quint32 id, const HotKeyCombo& combo)
{
    const std::optional<quint32> keysym = KeyTranslation::keysym(combo.keyCode);
    if (!keysym) {
        qCDebug(lcHotKeys) << "no X11 key for key code" << combo.keyCode;
        return false;
    }
    const QList<quint8> codes = keycodes(*keysym);
    if (codes.isEmpty()) {
        qCDebug(lcHotKeys) << "the keyboard has no key for keysym" << Qt::hex << *keysym;
        return false;
    }
    const quint16 modifiers = KeyTranslation::modifierMask(combo.modifiers);
    QList<Grab> grabs;
    for (quint8 code : codes) {
        const Grab wanted{code, modifiers};
        // The server would let us grab our own grab again and one press would have two ids:
        // the first registration keeps the shortcut.
        if (m_grabs.contains(wanted))
            return false;
        grabs.append(wanted);
    }
    if (!grab(grabs)) {
        qCDebug(lcHotKeys) << "another program holds" << combo.display;
        Q_EMIT taken(id);
        return false;
    }
    for (const Grab& held : grabs)
        m_grabs.insert(held, id);
    return true;
}

void X11HotKeyBackend::unregisterAll()
{
    for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it)
        ungrab(it.key());
    m_grabs.clear();
    m_held.clear();
    if (m_keySymbols) {
        xcb_key_symbols_free(m_keySymbols);
        m_keySymbols = nullptr;
    }
    xcb_flush(m_connection);
}

bool X11HotKeyBackend::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const quint8 type = event->response_type & ~0x80;
    if (type == XCB_KEY_RELEASE) {
        const auto* release = static_cast<const xcb_key_release_event_t*>(message);
        if (m_held.contains(release->detail))
            m_held.insert(release->detail, release->time);
        return false;
    }
    if (type != XCB_KEY_PRESS)
        return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    const auto found = m_grabs.constFind(
        Grab{press->detail, quint16(press->state & KeyTranslation::shortcutMask)});
    if (found == m_grabs.constEnd())
        return false;
    // A held key repeats its press, either alone or after a release of the same instant. A
    // shortcut fires once per press: held down, a project's shortcut would switch it on and
    // off again and again.
    const auto held = m_held.constFind(press->detail);
    const bool repeat = held != m_held.constEnd() && (!*held || **held == press->time);
    m_held.insert(press->detail, std::nullopt);
    if (!repeat)
        Q_EMIT pressed(*found);
    return true;
}

QList<quint8> X11HotKeyBackend::keycodes(quint32 keysym)
{
    if (!m_keySymbols)
        m_keySymbols = xcb_key_symbols_alloc(m_connection);
    QList<quint8> result;
    xcb_keycode_t* codes =
        m_keySymbols ? xcb_key_symbols_get_keycode(m_keySymbols, keysym) : nullptr;
    for (const xcb_keycode_t* code = codes; code && *code != XCB_NO_SYMBOL; ++code) {
        if (!result.contains(*code))
            result.append(*code);
    }
    std::free(codes);
    return result;
}

bool X11HotKeyBackend::grab(const QList<Grab>& grabs)
{
    // All requests first, then one round trip per answer: a refusal (BadAccess) comes back as
    // the error of its own request.
    QList<xcb_void_cookie_t> cookies;
    for (const Grab& wanted : grabs) {
        for (quint16 lock : KeyTranslation::lockVariants()) {
            // owner_events false: the press goes to the root window even when one of our own
            // windows has the focus, so it never reaches that window as a key press.
            cookies.append(xcb_grab_key_checked(m_connection, false, m_root,
                                                wanted.modifiers | lock, wanted.keycode,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    bool refused = false;
    for (const xcb_void_cookie_t& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    if (refused) {
        // Ungrabbing a combination that another client holds leaves that grab alone.
        for (const Grab& wanted : grabs)
            ungrab(wanted);
        xcb_flush(m_connection);
    }
    return !refused;
}

void X11HotKeyBackend::ungrab(const Grab& grab)
{
    for (quint16 lock : KeyTranslation::lockVariants())
        xcb_ungrab_key(m_connection, grab.keycode, m_root, grab.modifiers | lock);
}

#include "moc_X11HotKeyBackend.cpp"

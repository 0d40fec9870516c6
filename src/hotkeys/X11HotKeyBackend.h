#pragma once

#include "hotkeys/HotKeyBackend.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>
#include <memory>
#include <optional>

struct xcb_connection_t;
struct _XCBKeySymbols;

// Global shortcuts on X11: passive key grabs on the root window, made on the application's own
// xcb connection so that the presses arrive through Qt's event dispatch. A grab that another
// client holds already is refused by the server and reported as refused.
class X11HotKeyBackend final : public HotKeyBackend, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // The application must run on the xcb platform; null otherwise.
    static std::unique_ptr<X11HotKeyBackend> create();

    ~X11HotKeyBackend() override;

    bool registerKey(quint32 id, const HotKeyCombo& combo) override;
    void unregisterAll() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // One grabbed key: key code and the shortcut's modifiers (without lock bits).
    struct Grab {
        quint8 keycode;
        quint16 modifiers;
        friend bool operator==(const Grab&, const Grab&) = default;
        friend size_t qHash(const Grab& grab, size_t seed = 0)
        {
            return ::qHash((uint(grab.keycode) << 16) | grab.modifiers, seed);
        }
    };

    X11HotKeyBackend(xcb_connection_t* connection, quint32 root);
    QList<quint8> keycodes(quint32 keysym);
    // Grabs every lock variant of each grab; all or nothing.
    bool grab(const QList<Grab>& grabs);
    void ungrab(const Grab& grab);

    xcb_connection_t* m_connection;
    quint32 m_root;
    // Loaded on first use after each unregisterAll(), so that a new keyboard mapping is used.
    _XCBKeySymbols* m_keySymbols = nullptr;
    QHash<Grab, quint32> m_grabs; // -> id
    // Key codes of shortcuts pressed: none while held, else the time of their last release.
    QHash<quint8, std::optional<quint32>> m_held;
};

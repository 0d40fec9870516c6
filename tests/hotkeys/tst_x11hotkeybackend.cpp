#include "PrivateXServer.h"
#include "hotkeys/HotKeyBackendFactory.h"
#include "hotkeys/X11HotKeyBackend.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

namespace
{

// A second X client, as another program holding shortcuts would be.
class OtherClient
{
public:
    explicit OtherClient(const QByteArray& display)
        : m_connection(xcb_connect(display.constData(), nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_connection);
    }
    ~OtherClient()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }

    // Grabs the key with exactly these modifiers; false when the server refuses.
    bool grab(xcb_keysym_t keysym, quint16 modifiers)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : XCB_NO_SYMBOL;
        std::free(codes);
        xcb_generic_error_t* error = xcb_request_check(
            m_connection, xcb_grab_key_checked(m_connection, false, m_root, modifiers, code,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return code != XCB_NO_SYMBOL && !error;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    xcb_key_symbols_t* m_symbols;
};

// The shortcuts of the tests, in the configuration's encoding.
const HotKeyCombo shiftCommandM{46, 0x300, QStringLiteral("⇧⌘M")};
// Not ⌃⌥ with a function key: X servers keep those for switching consoles.
const HotKeyCombo controlOptionK{40, 0x1800, QStringLiteral("⌃⌥K")};
const HotKeyCombo commandLeft{123, 0x100, QStringLiteral("⌘←")};
const HotKeyCombo plainF5{96, 0, QStringLiteral("F5")};
// Pressed last in each test: once it has arrived, every earlier press has been handled.
const HotKeyCombo sentinel{38, 0x1900, QStringLiteral("⌃⌥⌘J")};
constexpr quint32 sentinelID = 99;
const char* const sentinelKeys = "ctrl+alt+super+j";

} // namespace

class TestX11HotKeyBackend : public QObject
{
    Q_OBJECT
public:
    TestX11HotKeyBackend(QString unavailable, QByteArray display)
        : m_unavailable(std::move(unavailable)), m_display(std::move(display))
    {
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (m_unavailable.startsWith(QStringLiteral("Xvfb is not installed")))
            QSKIP(qPrintable(m_unavailable));
        QVERIFY2(m_unavailable.isEmpty(), qPrintable(m_unavailable));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
                 "xdotool is not installed (Debian package xdotool)");
        m_backend = X11HotKeyBackend::create();
        QVERIFY(m_backend);
    }

    void init()
    {
        m_pressed = std::make_unique<QSignalSpy>(m_backend.get(), &HotKeyBackend::pressed);
    }

    void cleanup()
    {
        m_backend->unregisterAll();
        // Leave no lock switched on for the next test.
        for (const QByteArray& lock : std::exchange(m_locksOn, {}))
            press(lock);
    }

    // Each shortcut fires its own id, whatever Caps Lock and Num Lock are set to, and only with
    // its exact modifiers.
    void pressesReachTheirIDs_data()
    {
        QTest::addColumn<QByteArrayList>("locks");
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<QList<quint32>>("ids");
        const QList<std::pair<const char*, QByteArrayList>> lockStates = {
            {"no lock", {}},
            {"Caps Lock", {"Caps_Lock"}},
            {"Num Lock", {"Num_Lock"}},
            {"both locks", {"Caps_Lock", "Num_Lock"}}};
        for (const auto& [name, locks] : lockStates) {
            auto row = [&](const char* what, const char* keys, QList<quint32> ids) {
                QTest::addRow("%s, %s", what, name) << locks << QByteArray(keys) << ids;
            };
            row("⇧⌘M", "shift+super+m", {1});
            row("⌃⌥K", "ctrl+alt+k", {2});
            row("⌘←", "super+Left", {3});
            row("F5", "F5", {4});
            row("⌘M without shift", "super+m", {});
            row("⇧⌘M with control", "ctrl+shift+super+m", {});
            row("⌃⌥K without control", "alt+k", {});
            row("F5 with control", "ctrl+F5", {});
        }
    }

    void pressesReachTheirIDs()
    {
        QFETCH(QByteArrayList, locks);
        QFETCH(QByteArray, keys);
        QFETCH(QList<quint32>, ids);
        QVERIFY(m_backend->registerKey(1, shiftCommandM));
        QVERIFY(m_backend->registerKey(2, controlOptionK));
        QVERIFY(m_backend->registerKey(3, commandLeft));
        QVERIFY(m_backend->registerKey(4, plainF5));
        QVERIFY(m_backend->registerKey(sentinelID, sentinel));
        for (const QByteArray& lock : locks) {
            press(lock);
            m_locksOn.append(lock);
        }
        press(keys);
        QCOMPARE(pressedUntilSentinel(), ids);
    }

    // A shortcut that another program holds is refused, said to be taken, and leaves nothing
    // behind (not even its Caps Lock variant); the other shortcuts work.
    void heldByAnotherProgram()
    {
        OtherClient other(m_display);
        QVERIFY(other.grab(XK_k, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
        QSignalSpy taken(m_backend.get(), &HotKeyBackend::taken);

        QVERIFY(m_backend->registerKey(1, shiftCommandM));
        QVERIFY(!m_backend->registerKey(2, controlOptionK));
        QVERIFY(m_backend->registerKey(3, commandLeft));
        QVERIFY(m_backend->registerKey(sentinelID, sentinel));
        QCOMPARE(taken.size(), 1);
        QCOMPARE(taken.at(0).at(0).value<quint32>(), 2u);
        // The refused shortcut's lock variants were granted, then given back.
        QVERIFY(other.grab(XK_k, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK));

        press("ctrl+alt+k");
        press("super+Left");
        press("Caps_Lock");
        m_locksOn.append("Caps_Lock");
        press("ctrl+alt+k");
        press("shift+super+m");
        QCOMPARE(pressedUntilSentinel(), (QList<quint32>{3, 1}));
    }

    // After unregisterAll the keys are free for other programs and fire nothing here.
    void unregisterAllReleasesTheKeys()
    {
        QVERIFY(m_backend->registerKey(1, shiftCommandM));
        m_backend->unregisterAll();
        QVERIFY(m_backend->registerKey(sentinelID, sentinel));

        OtherClient other(m_display);
        const quint16 shiftSuper = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4;
        QVERIFY(other.grab(XK_m, shiftSuper));
        QVERIFY(other.grab(XK_m, shiftSuper | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2));
        press("shift+super+m");
        QCOMPARE(pressedUntilSentinel(), QList<quint32>{});
    }

    // One shortcut under two ids: the first keeps it, as a second registration would make one
    // press mean two things.
    void sameShortcutTwice()
    {
        QSignalSpy taken(m_backend.get(), &HotKeyBackend::taken);
        QVERIFY(m_backend->registerKey(1, shiftCommandM));
        QVERIFY(!m_backend->registerKey(2, shiftCommandM));
        // Held by ourselves, not by another program.
        QCOMPARE(taken.size(), 0);
        QVERIFY(m_backend->registerKey(sentinelID, sentinel));
        press("shift+super+m");
        QCOMPARE(pressedUntilSentinel(), QList<quint32>{1});
    }

    // A key held for a second repeats (the server's default delay is 660 ms), yet the shortcut
    // fires once per press; the next press fires again.
    void heldShortcutFiresOncePerPress()
    {
        QVERIFY(m_backend->registerKey(3, commandLeft));
        QVERIFY(m_backend->registerKey(sentinelID, sentinel));
        const QByteArray hold = "keydown super+Left sleep 1.0 keyup super+Left";
        xdotool(hold + " " + hold);
        QCOMPARE(pressedUntilSentinel(), (QList<quint32>{3, 3}));
    }

    // Refused, but not taken: no other program holds a key the keyboard lacks.
    void keyWithoutX11CounterpartRefused()
    {
        QSignalSpy taken(m_backend.get(), &HotKeyBackend::taken);
        QVERIFY(!m_backend->registerKey(1, HotKeyCombo{0x37, 0x200, QStringLiteral("⇧⌘")}));
        QVERIFY(!m_backend->registerKey(2, HotKeyCombo{0x0A, 0x100, QStringLiteral("⌘§")}));
        QCOMPARE(taken.size(), 0);
    }

    // The shortcut fires while one of our own windows has the keyboard focus, and the window
    // does not see the key.
    void firesWhileOurWindowHasFocus()
    {
        QWindow window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QVERIFY(m_backend->registerKey(4, plainF5));
        QVERIFY(m_backend->registerKey(sentinelID, sentinel));
        press("F5");
        QCOMPARE(pressedUntilSentinel(), QList<quint32>{4});
    }

    // On X11 the factory hands out working key grabs and reports nothing missing.
    void factoryChoosesX11()
    {
        const HotKeyBackendFactory::Choice choice = HotKeyBackendFactory::create();
        QVERIFY(choice.available());
        QVERIFY(choice.unavailable.isEmpty());
        QSignalSpy pressed(choice.backend.get(), &HotKeyBackend::pressed);
        QVERIFY(choice.backend->registerKey(7, commandLeft));
        press("super+Left");
        QTRY_COMPARE(pressed.size(), 1);
        QCOMPARE(pressed.at(0).at(0).value<quint32>(), 7u);
    }

private:
    static void press(const QByteArray& keys) { xdotool("key " + keys); }

    static void xdotool(const QByteArray& commands)
    {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), QString::fromLatin1(commands).split(' '));
        QVERIFY(xdotool.waitForFinished(10000));
        QCOMPARE(xdotool.exitCode(), 0);
    }

    // Presses the sentinel and returns the ids that fired before it.
    QList<quint32> pressedUntilSentinel()
    {
        press(sentinelKeys);
        QList<quint32> ids;
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            if (m_pressed->isEmpty()) {
                m_pressed->wait(100);
                continue;
            }
            const quint32 id = m_pressed->takeFirst().at(0).value<quint32>();
            if (id == sentinelID)
                return ids;
            ids.append(id);
        }
        ids.append(0); // the sentinel never came
        return ids;
    }

    QString m_unavailable;
    QByteArray m_display;
    std::unique_ptr<X11HotKeyBackend> m_backend;
    std::unique_ptr<QSignalSpy> m_pressed;
    QByteArrayList m_locksOn;
};

int main(int argc, char** argv)
{
    Xvfb xvfb;
    if (xvfb.start()) {
        qputenv("DISPLAY", xvfb.display());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        // Only to report the reason: the tests need the X server.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    TestX11HotKeyBackend test(xvfb.error(), xvfb.display());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_x11hotkeybackend.moc"

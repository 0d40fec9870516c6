#include "DesktopFixture.h"
#include "XWindowTree.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace
{

// Listens on the root window as a launcher does for startup-notification messages, and reads
// window properties back.
class StartupListener
{
public:
    explicit StartupListener(const QByteArray& display)
        : m_connection(xcb_connect(display.constData(), nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_begin = atom("_NET_STARTUP_INFO_BEGIN");
        m_more = atom("_NET_STARTUP_INFO");
        xcb_flush(m_connection);
    }
    ~StartupListener() { xcb_disconnect(m_connection); }

    // The complete messages received so far, in order.
    QList<QByteArray> messages()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == m_begin)
                    m_partial.clear();
                if (message->type == m_begin || message->type == m_more) {
                    const char* bytes = reinterpret_cast<const char*>(message->data.data8);
                    const size_t length = strnlen(bytes, 20);
                    m_partial.append(bytes, qsizetype(length));
                    if (length < 20)
                        m_complete.append(std::exchange(m_partial, {}));
                }
            }
            std::free(event);
        }
        return m_complete;
    }

    QByteArray property(xcb_window_t window, const char* name)
    {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, false, window, atom(name),
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                                   nullptr);
        QByteArray value;
        if (reply && reply->type != XCB_NONE)
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, false, uint16_t(strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return value;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_begin = XCB_NONE;
    xcb_atom_t m_more = XCB_NONE;
    QByteArray m_partial;
    QList<QByteArray> m_complete;
};

} // namespace

// The running instance on a private desktop: a second start hands over the launcher's startup
// id for the window it raises, and the instance ends when its session bus goes away.
class TestInstanceLife : public DesktopFixture
{
    Q_OBJECT

    // The program's top-level window titled "Berthline" on screen: the control window.
    xcb_window_t controlWindow()
    {
        return XWindowTree(desktop->display()).shownWindows(app->pid(), "Berthline").value(0);
    }

    int windowsTitled(const QString& title)
    {
        return int(XWindowTree(desktop->display()).shownWindows(app->pid(), title).size());
    }

    QString log()
    {
        QFile file(appLog);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    void setUp() override { startApp(); }

public:
    TestInstanceLife() : DesktopFixture(QStringLiteral("life"), {}) {}

private Q_SLOTS:

    // A plain second start started by a launcher passes its startup id on: the window that
    // the instance raises carries it, and the launcher's startup feedback is ended for it.
    void secondStartPassesItsStartupId_data()
    {
        QTest::addColumn<QString>("startupId");
        QTest::addColumn<QByteArray>("removal");
        QTest::newRow("plain id") << "launcher-1_TIME4242"
                                  << QByteArray("remove: ID=launcher-1_TIME4242");
        QTest::newRow("id needing quotes")
            << "my launcher \"2\"_TIME99"
            << QByteArray("remove: ID=\"my launcher \\\"2\\\"_TIME99\"");
    }

    void secondStartPassesItsStartupId()
    {
        QFETCH(QString, startupId);
        QFETCH(QByteArray, removal);
        QVERIFY(app->isRunning());
        StartupListener listener(desktop->display());

        QProcessEnvironment environment = desktop->environment();
        environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), startupId);
        GroupProcess second;
        QVERIFY(second.start(BERTHLINE_BINARY, {}, environment));
        QVERIFY(second.finish(30000));
        QCOMPARE(second.process().exitCode(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(controlWindow() != XCB_NONE, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(listener.property(controlWindow(), "_NET_STARTUP_ID"),
                                  startupId.toUtf8(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(listener.messages().contains(removal), 10000);
    }

    // A berthline:// link opened the desktop's way (xdg-open, through the installed desktop
    // file's scheme handler) reaches the running instance: a name that matches nothing makes
    // it show its alert.
    void xdgOpenReachesTheInstance()
    {
        QVERIFY(app->isRunning());
        const QString prefix = work->filePath(QStringLiteral("prefix"));
        GroupProcess install;
        QVERIFY(install.start(
            CMAKE_COMMAND, {"--install", BUILD_DIR, "--component", "desktop", "--prefix", prefix},
            desktop->environment()));
        QVERIFY(install.finish(60000));
        QCOMPARE(install.process().exitCode(), 0);
        // The desktop file runs `berthline` from the PATH, as an installed one would be found.
        QVERIFY(QDir().mkpath(prefix + "/bin"));
        QVERIFY(QFile::link(BERTHLINE_BINARY, prefix + "/bin/berthline"));

        QProcessEnvironment environment = desktop->environment();
        environment.insert("XDG_DATA_DIRS", prefix + "/share");
        environment.insert("PATH", prefix + "/bin:" + environment.value("PATH"));
        const int before = windowsTitled("Berthline");
        GroupProcess open;
        QVERIFY(open.start("xdg-open", {"berthline://mount/Nothing%20Here"}, environment));
        QVERIFY(open.finish(30000));
        QVERIFY2(open.process().exitCode() == 0, open.process().readAllStandardError().constData());
        QTRY_COMPARE_WITH_TIMEOUT(windowsTitled("Berthline"), before + 1, 15000);
    }

    // On a desktop without a tray the control window is the only way in, but only the user's
    // own start opens it: a start with a URL (a script, a link) puts no window on the screen.
    void withoutTrayOnlyAUserLaunchOpensTheWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("window");
        QTest::newRow("URL launch") << QStringList{"berthline://unmount-all"} << false;
        QTest::newRow("user launch") << QStringList{} << true;
    }

    void withoutTrayOnlyAUserLaunchOpensTheWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, window);
        QTemporaryDir trayless(QDir::tempPath() + "/berthline-notray-XXXXXX");
        PrivateDesktop bare(trayless.path(), PrivateDesktop::Panel::none);
        QVERIFY2(bare.start(), qPrintable(bare.error()));
        GroupProcess started;
        const QString log = trayless.filePath("app.log");
        QVERIFY(bare.startApp(started, log, arguments));
        QTRY_COMPARE_WITH_TIMEOUT(bare.appOwner(), started.pid(), 15000);
        const auto shown = [&] {
            return !XWindowTree(bare.display()).shownWindows(started.pid(), "Berthline").isEmpty();
        };
        if (window) {
            QTRY_VERIFY_WITH_TIMEOUT(shown(), 10000);
        } else {
            // The window would come up right after the start took the name; well past that,
            // there is none.
            QTest::qWait(3000);
            QVERIFY(started.isRunning());
            QVERIFY(!shown());
        }
        if (QTest::currentTestFailed())
            PrivateDesktop::printLog(log);
        started.stop();
    }

    // A login start on a desktop without a tray opens no window and shows no icon: it says once,
    // in a notification, where Berthline is, and at later logins no more. Where the tray shows
    // the icon, it says nothing.
    void withoutTrayALoginStartSaysOnceWhereItIs()
    {
        const QString notice = QStringLiteral("Berthline is running");
        QTemporaryDir trayless(QDir::tempPath() + "/berthline-notray-XXXXXX");
        PrivateDesktop bare(trayless.path(), PrivateDesktop::Panel::none);
        QVERIFY2(bare.start(), qPrintable(bare.error()));
        const QString log = trayless.filePath("app.log");
        for (int login = 1; login <= 2; ++login) {
            GroupProcess started;
            QVERIFY(bare.startApp(started, log));
            QTRY_COMPARE_WITH_TIMEOUT(bare.appOwner(), started.pid(), 15000);
            if (login == 1) {
                QTRY_VERIFY_WITH_TIMEOUT(bare.notificationTitles().contains(notice), 15000);
            } else {
                // Well past the moment the first login said it.
                QTest::qWait(8000);
                QVERIFY(started.isRunning());
            }
            QCOMPARE(bare.notificationTitles().count(notice), 1);
            QVERIFY(XWindowTree(bare.display()).shownWindows(started.pid(), "Berthline").isEmpty());
            if (QTest::currentTestFailed())
                PrivateDesktop::printLog(log);
            started.stop();
        }
        // This test's own desktop has a tray (its program started with --background too).
        QVERIFY(app->isRunning());
        QVERIFY(!desktop->notificationTitles().contains(notice));
    }

    // Without its session bus the instance cannot be reached by anyone: it ends at once, with
    // a line saying why and a failure status, instead of running on unreachable.
    void endsWhenTheSessionBusGoes()
    {
        QVERIFY(app->isRunning());
        desktop->stopBus();
        QVERIFY2(app->finish(10000), "the program still runs 10 s after its session bus ended");
        QVERIFY2(app->process().exitStatus() == QProcess::NormalExit,
                 qPrintable(QStringLiteral("ended by signal %1").arg(app->process().exitCode())));
        QCOMPARE(app->process().exitCode(), 1);
        QVERIFY2(log().contains("berthline: the session bus went away"), qPrintable(log()));
    }
};

QTEST_GUILESS_MAIN(TestInstanceLife)
#include "tst_instancelife.moc"

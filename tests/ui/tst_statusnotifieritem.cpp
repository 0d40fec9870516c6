#include "PrivateBus.h"
#include "ui/tray/StatusNotifierItem.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingReply>
#include <QImage>
#include <QPixmap>
#include <QTest>

namespace
{
// A panel's watcher: records who registers.
class Watcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
public:
    QStringList registered;
public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service) { registered.append(service); }
};
} // namespace

// The tray item as a host reaches it: registered with the watcher once shown, and again with a
// watcher (a panel) that starts anew; Activate reaches the program; the icon travels as the
// protocol's ARGB32 in network byte order.
class TestStatusNotifierItem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pixmapsInNetworkByteOrder()
    {
        QPixmap red(8, 8);
        red.fill(QColor(0x11, 0x22, 0x33, 0xff));
        const StatusNotifierPixmapList pixmaps = StatusNotifierItem::pixmapsOf(QIcon(red));
        QVERIFY(!pixmaps.isEmpty());
        for (const StatusNotifierPixmap& pixmap : pixmaps) {
            QCOMPARE(pixmap.bytes.size(), pixmap.width * pixmap.height * 4);
            QCOMPARE(pixmap.bytes.left(4), QByteArray::fromHex("ff112233"));
        }
    }

    void registersAndFollowsTheWatcher()
    {
        PrivateBus bus;
        QVERIFY(bus.start());
        QDBusConnection program = bus.connect(QStringLiteral("program"));
        QStringList activated; // the tokens each left click came with
        QObject menu;
        StatusNotifierItem item(
            program, &menu, [&activated](const QString& token, QPoint) { activated.append(token); },
            {}, QStringLiteral("/icons/here"));

        // A panel that is there before the icon shows.
        QDBusConnection panel = bus.connect(QStringLiteral("panel"));
        Watcher watcher;
        QVERIFY(panel.registerObject("/StatusNotifierWatcher", &watcher,
                                     QDBusConnection::ExportAllSlots));
        QVERIFY(panel.registerService("org.kde.StatusNotifierWatcher"));
        item.show();
        QTRY_COMPARE(watcher.registered.size(), 1);
        const QString service = watcher.registered.first();
        QVERIFY(program.interface()->isServiceRegistered(service));

        // The panel restarts (a new process on the bus): the item tells the new watcher of
        // itself, once.
        QVERIFY(panel.unregisterService("org.kde.StatusNotifierWatcher"));
        QDBusConnection restarted = bus.connect(QStringLiteral("restarted panel"));
        Watcher second;
        QVERIFY(restarted.registerObject("/StatusNotifierWatcher", &second,
                                         QDBusConnection::ExportAllSlots));
        QVERIFY(restarted.registerService("org.kde.StatusNotifierWatcher"));
        QTRY_COMPARE(second.registered, QStringList{service});
        QTest::qWait(200);
        QCOMPARE(second.registered.size(), 1);
        QCOMPARE(watcher.registered.size(), 1);

        // The watcher leaves the bus and comes back on the same connection, as GNOME Shell's
        // does around a locked screen: it forgot its items, so the item registers again, once
        // for each return.
        for (int round = 2; round <= 3; ++round) {
            QVERIFY(restarted.unregisterService("org.kde.StatusNotifierWatcher"));
            QVERIFY(restarted.registerService("org.kde.StatusNotifierWatcher"));
            QTRY_COMPARE(second.registered.size(), round);
        }
        QTest::qWait(200);
        QCOMPARE(second.registered, (QStringList{service, service, service}));

        // The host's left click, and the menu's path it reads.
        QDBusMessage activate = QDBusMessage::createMethodCall(
            service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate");
        activate << 10 << 10;
        // Asynchronous: the item answers on this thread's event loop. A host's activation token
        // goes with the next click only.
        const auto call = [&panel](const QDBusMessage& message) {
            const QDBusPendingCall pending = panel.asyncCall(message);
            QTRY_VERIFY(pending.isFinished());
            QVERIFY(!pending.isError());
        };
        QDBusMessage token = QDBusMessage::createMethodCall(service, "/StatusNotifierItem",
                                                            "org.kde.StatusNotifierItem",
                                                            "ProvideXdgActivationToken");
        token << QStringLiteral("kwin-42");
        call(token);
        call(activate);
        call(activate);
        QCOMPARE(activated, (QStringList{"kwin-42", ""}));
        // Before it opens its menu the host gives tokens too: the newest waits for the window
        // an entry shows, and serves once.
        for (const char* given : {"kwin-43", "kwin-44"}) {
            QDBusMessage next = token;
            next.setArguments({QString::fromLatin1(given)});
            call(next);
        }
        QCOMPARE(item.takeActivationToken(), QStringLiteral("kwin-44"));
        QCOMPARE(item.takeActivationToken(), QString());
        QDBusMessage get = QDBusMessage::createMethodCall(service, "/StatusNotifierItem",
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
        QDBusPendingReply<QDBusVariant> path = panel.asyncCall(get);
        QTRY_VERIFY(path.isFinished());
        QVERIFY(path.isValid());
        QCOMPARE(path.value().variant().value<QDBusObjectPath>().path(),
                 QStringLiteral("/MenuBar"));

        // The icon by name with the folder it is in, and what a screen reader says of it
        // (GNOME Shell asks for that description at every change of the icon).
        item.setIcon("berthline-mounted-symbolic", QIcon(), "Berthline: drives mounted");
        const auto property = [&](const char* name) {
            QDBusMessage read = get;
            read.setArguments(
                {QStringLiteral("org.kde.StatusNotifierItem"), QString::fromLatin1(name)});
            QDBusPendingReply<QDBusVariant> value = panel.asyncCall(read);
            [&] { QTRY_VERIFY(value.isFinished()); }();
            return value.isValid() ? value.value().variant().toString() : QStringLiteral("(error)");
        };
        QCOMPARE(property("IconName"), QStringLiteral("berthline-mounted-symbolic"));
        QCOMPARE(property("IconThemePath"), QStringLiteral("/icons/here"));
        QCOMPARE(property("IconAccessibleDesc"), QStringLiteral("Berthline: drives mounted"));
        QCOMPARE(property("AttentionAccessibleDesc"), QStringLiteral("Berthline: drives mounted"));
        QCOMPARE(property("OverlayIconName"), QString());
    }
};

QTEST_MAIN(TestStatusNotifierItem)
#include "tst_statusnotifieritem.moc"

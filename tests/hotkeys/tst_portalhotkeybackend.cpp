#include "MockBus.h"
#include "VirtualScheduler.h"
#include "hotkeys/HotKeyManager.h"
#include "hotkeys/PortalHotKeyBackend.h"
#include "hotkeys/PortalTrigger.h"

#include <QDBusReply>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace
{

const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// ⇧⌘M and ⌃F5 in the configuration's encoding.
const HotKeyCombo shiftCommandM{0x2E, 0x100 | 0x200, QStringLiteral("⇧⌘M")};
const HotKeyCombo controlF5{0x60, 0x1000, QStringLiteral("⌃F5")};
// Four shortcuts of a configuration, as the manager registers them (ids from 1), and the
// portal's name of each.
const QList<HotKeyCombo> four{shiftCommandM,
                              controlF5,
                              {0x20, 0x100, QStringLiteral("⌘U")},
                              {0x0E, 0x1800, QStringLiteral("⌃⌥E")}};
const QStringList fourTriggers{"SHIFT+LOGO+m", "CTRL+F5", "LOGO+u", "CTRL+ALT+e"};

} // namespace

// The portal back end against python-dbusmock playing the desktop portal on a private bus.
class TestPortalHotKeyBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void triggers_data();
    void triggers();
    void bindsABatchAndForwardsPresses();
    void unboundShortcutsNeverFire_data();
    void unboundShortcutsNeverFire();
    void unregisterAllClosesTheSession();
    void oneBindPerSetOfShortcuts_data();
    void oneBindPerSetOfShortcuts();
    void noPortalRefusesRegistrations_data();
    void noPortalRefusesRegistrations();

private:
    // Starts the mock portal with `parameters` and a back end on the bus.
    bool start(const QString& parameters = QStringLiteral("{}"));
    // Calls a method of the mock that takes no arguments and returns its list as texts.
    QStringList mock(const QString& method);
    void activate(const QString& shortcut);

    // Declared before the back end, so that it is destroyed after the back end that uses its
    // connection.
    std::unique_ptr<MockBus> m_bus;
    std::unique_ptr<PortalHotKeyBackend> m_backend;
};

// Runs before every test function and every data row, so sessions and call counts never carry over
// from one to the next.
void TestPortalHotKeyBackend::init()
{
    m_bus = std::make_unique<MockBus>();
    QVERIFY2(m_bus->isRunning(), "dbus-daemon did not start");
}

void TestPortalHotKeyBackend::cleanup()
{
    // The back end goes first, while the bus it talks to is still running.
    m_backend.reset();
    m_bus.reset();
}

bool TestPortalHotKeyBackend::start(const QString& parameters)
{
    const QString templatePath = QStringLiteral(SUPPORT_DIR "/globalshortcuts_template.py");
    // The mock has to be up before the back end is made. If it does not start, m_backend stays
    // null, so callers must check the result.
    if (!m_bus->startTemplate(templatePath, portal, parameters))
        return false;
    m_backend = std::make_unique<PortalHotKeyBackend>(m_bus->connection());
    return true;
}

QStringList TestPortalHotKeyBackend::mock(const QString& method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        portal, portalPath, QStringLiteral("org.freedesktop.DBus.Mock"), method);
    // Blocks until the mock has answered, so the values returned show its state at that moment.
    const QDBusMessage reply = m_bus->connection().call(call);
    QStringList values;
    // A failed or empty reply becomes a one-entry list with the error, so the caller's comparison
    // fails and shows the reason.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {QStringLiteral("error: ") + reply.errorMessage()};
    // Texts arrive as a list; object paths need reading one by one.
    const QVariant first = reply.arguments().constFirst();
    if (first.typeId() == QMetaType::QStringList)
        return first.toStringList();
    // It has to be const: that selects the overloads of QDBusArgument that read, such as
    // endArray() below, and not those that write.
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QDBusObjectPath path;
        list >> path;
        values << path.path();
    }
    list.endArray();
    return values;
}

// A failed check in here returns only from this helper; the test is marked as failed but goes on
// to its next line.
void TestPortalHotKeyBackend::activate(const QString& shortcut)
{
    QDBusMessage call = QDBusMessage::createMethodCall(portal, portalPath,
                                                       QStringLiteral("org.freedesktop.DBus.Mock"),
                                                       QStringLiteral("Activate"));
    call << shortcut;
    QCOMPARE(m_bus->connection().call(call).type(), QDBusMessage::ReplyMessage);
}

void TestPortalHotKeyBackend::triggers_data()
{
    QTest::addColumn<quint32>("keyCode");
    QTest::addColumn<quint32>("modifiers");
    QTest::addColumn<QString>("trigger"); // empty: none

    QTest::newRow("letter, shift and command") << 0x2Eu << 0x300u << "SHIFT+LOGO+m";
    // 0x1B00 holds all four modifier bits; the trigger lists them as CTRL, ALT, SHIFT, LOGO
    // whatever their numeric order.
    QTest::newRow("every modifier, in the portal's order")
        << 0x00u << 0x1B00u << "CTRL+ALT+SHIFT+LOGO+a";
    QTest::newRow("function key") << 0x60u << 0x1000u << "CTRL+F5";
    QTest::newRow("named key") << 0x31u << 0x0800u << "ALT+space";
    QTest::newRow("keypad") << 0x4Cu << 0x1000u << "CTRL+KP_Enter";
    QTest::newRow("media key, no modifier") << 0x48u << 0x0u << "XF86AudioRaiseVolume";
    // 0x1400 is control (0x1000) plus the caps lock bit (0x400), and only CTRL reaches the
    // trigger.
    QTest::newRow("caps lock bit ignored") << 0x12u << 0x1400u << "CTRL+1";
    QTest::newRow("no such key") << 0x3Fu << 0x100u << "";
}

void TestPortalHotKeyBackend::triggers()
{
    QFETCH(quint32, keyCode);
    QFETCH(quint32, modifiers);
    QFETCH(QString, trigger);
    const std::optional<QString> made = PortalTrigger::fromCombo({keyCode, modifiers, {}});
    // A combination without a trigger gives an empty optional, which the table writes as an empty
    // text.
    QCOMPARE(made.value_or(QString()), trigger);
}

void TestPortalHotKeyBackend::bindsABatchAndForwardsPresses()
{
    QVERIFY(start());
    QSignalSpy answered(m_backend.get(), &PortalHotKeyBackend::bindAnswered);
    QSignalSpy pressed(m_backend.get(), &HotKeyBackend::pressed);

    // Accepted at once, bound later; a key the portal cannot name and a second registration of
    // the same keys are refused right away.
    QVERIFY(m_backend->registerKey(1, shiftCommandM));
    // Registered before the event loop runs again, so both keys go into the same batch.
    QVERIFY(m_backend->registerKey(2, controlF5));
    QVERIFY(!m_backend->registerKey(3, {0x3F, 0x100, QStringLiteral("?")}));
    QVERIFY(!m_backend->registerKey(4, shiftCommandM));

    QTRY_COMPARE(answered.size(), 1);
    // The first argument lists the ids that were bound. Ids 3 and 4 were refused by registerKey()
    // and never became part of the batch.
    QCOMPARE(answered.at(0).at(0).value<QList<quint32>>(), (QList<quint32>{1, 2}));
    QCOMPARE(answered.at(0).at(1).value<QList<quint32>>(), QList<quint32>{});
    // One dialog for the batch: one session, one BindShortcuts with both triggers.
    QCOMPARE(m_bus->callCount(portal, portalPath, QStringLiteral("BindShortcuts")), 1);
    // The portal knows a shortcut by its id as text, here "1" and "2"; activate() uses the same
    // names.
    QCOMPARE(mock(QStringLiteral("Bound")), (QStringList{"1=SHIFT+LOGO+m", "2=CTRL+F5"}));
    QCOMPARE(mock(QStringLiteral("Sessions")), QStringList{m_backend->session()});

    activate(QStringLiteral("2"));
    QTRY_COMPARE(pressed.size(), 1);
    QCOMPARE(pressed.at(0).at(0).value<quint32>(), 2u);
    activate(QStringLiteral("1"));
    QTRY_COMPARE(pressed.size(), 2);
    QCOMPARE(pressed.at(1).at(0).value<quint32>(), 1u);
    // Ids that were never registered come to nothing (and the Deactivated signals neither).
    activate(QStringLiteral("3"));
    // Follows the activation of "3" on the same connection. Once this press has arrived, a wrong
    // one for 3 would have come before it and taken index 2.
    activate(QStringLiteral("2"));
    QTRY_COMPARE(pressed.size(), 3);
    QCOMPARE(pressed.at(2).at(0).value<quint32>(), 2u);
}

void TestPortalHotKeyBackend::unboundShortcutsNeverFire_data()
{
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QList<quint32>>("bound");
    QTest::addColumn<QString>("logged");

    // The response code decides the reason in the warning: 1 means the user declined, 2 that the
    // portal failed. Either way no id is bound.
    QTest::newRow("user declined")
        << R"({"bind_response": 1})" << QList<quint32>{}
        << "The desktop did not bind Berthline's global shortcuts (the user declined).";
    QTest::newRow("portal failed")
        << R"({"bind_response": 2})" << QList<quint32>{}
        << "The desktop did not bind Berthline's global shortcuts (the desktop portal failed).";
    // Here the request succeeds but the answer lacks "2", so the warning names just that shortcut,
    // by display text and trigger.
    QTest::newRow("one left out") << R"({"refuse": ["2"]})" << QList<quint32>{1}
                                  << "The desktop did not bind the global shortcut ⌃F5 (CTRL+F5).";
}

void TestPortalHotKeyBackend::unboundShortcutsNeverFire()
{
    QFETCH(QString, parameters);
    QFETCH(QList<quint32>, bound);
    QFETCH(QString, logged);
    QVERIFY(start(parameters));
    QSignalSpy answered(m_backend.get(), &PortalHotKeyBackend::bindAnswered);
    QSignalSpy pressed(m_backend.get(), &HotKeyBackend::pressed);

    // Has to be set before the warning is logged. It also makes the test fail if the warning never
    // comes.
    QTest::ignoreMessage(QtWarningMsg, logged.toUtf8().constData());
    QVERIFY(m_backend->registerKey(1, shiftCommandM));
    QVERIFY(m_backend->registerKey(2, controlF5));
    QTRY_COMPARE(answered.size(), 1);
    QCOMPARE(answered.at(0).at(0).value<QList<quint32>>(), bound);

    // A press the portal reports anyway for a shortcut it did not bind does not run it; a bound
    // one still does.
    activate(QStringLiteral("2"));
    // Sent after "2", so in the row that binds only 1 the first and only press must carry id 1; a
    // press for 2 would have come first.
    activate(QStringLiteral("1"));
    if (bound.contains(1u)) {
        QTRY_COMPARE(pressed.size(), 1);
        QCOMPARE(pressed.at(0).at(0).value<quint32>(), 1u);
    } else {
        // The signals came in before the reply to the blocking call that caused them, on the
        // same connection: handling the posted events delivers them.
        QCoreApplication::processEvents();
        QCOMPARE(pressed.size(), 0);
    }
}

void TestPortalHotKeyBackend::unregisterAllClosesTheSession()
{
    QVERIFY(start());
    QSignalSpy answered(m_backend.get(), &PortalHotKeyBackend::bindAnswered);
    QSignalSpy pressed(m_backend.get(), &HotKeyBackend::pressed);
    QVERIFY(m_backend->registerKey(1, shiftCommandM));
    QTRY_COMPARE(answered.size(), 1);
    // Kept to show later that the next registration does not reuse the closed session.
    const QString first = m_backend->session();
    QVERIFY(!first.isEmpty());

    m_backend->unregisterAll();
    QCOMPARE(m_backend->session(), QString());
    // The back end forgets its session at once, but the portal closes it only when the message
    // arrives, hence the wait.
    QTRY_COMPARE(mock(QStringLiteral("Sessions")), QStringList{});

    // The next registration gets a session of its own, and presses reach it.
    QVERIFY(m_backend->registerKey(1, controlF5));
    // The spy keeps counting across sessions: the first registration gave one answer, this one is
    // the second.
    QTRY_COMPARE(answered.size(), 2);
    QVERIFY(m_backend->session() != first);
    QCOMPARE(mock(QStringLiteral("Sessions")), QStringList{m_backend->session()});
    QCOMPARE(mock(QStringLiteral("Bound")), QStringList{"1=CTRL+F5"});
    activate(QStringLiteral("1"));
    QTRY_COMPARE(pressed.size(), 1);

    // A batch dropped before the portal answered leaves nothing behind.
    QVERIFY(m_backend->registerKey(2, shiftCommandM));
    // The event loop has not run since registerKey(), so the batch is dropped before it could be
    // answered.
    m_backend->unregisterAll();
    QCoreApplication::processEvents();
    QCOMPARE(answered.size(), 2);
    // Two calls in all, one for each of the earlier sessions; the dropped batch added none.
    QCOMPARE(m_bus->callCount(portal, portalPath, QStringLiteral("BindShortcuts")), 2);
}

void TestPortalHotKeyBackend::oneBindPerSetOfShortcuts_data()
{
    QTest::addColumn<QList<QList<int>>>("sets"); // indexes into `four`, one list per set()
    QTest::addColumn<QList<bool>>("asks");       // whether each set() asks the desktop to bind

    QTest::newRow("one shortcut") << QList<QList<int>>{{0}} << QList<bool>{true};
    QTest::newRow("four shortcuts") << QList<QList<int>>{{0, 1, 2, 3}} << QList<bool>{true};
    // As at start: the configuration registered at once and again when its signature settles.
    QTest::newRow("the same set twice")
        << QList<QList<int>>{{0, 1, 2, 3}, {0, 1, 2, 3}} << QList<bool>{true, false};
    QTest::newRow("a shortcut added, then one gone")
        << QList<QList<int>>{{0, 1}, {0, 1, 2}, {1, 2}} << QList<bool>{true, true, true};
    QTest::newRow("all gone, then back")
        << QList<QList<int>>{{0, 1}, {}, {0, 1}} << QList<bool>{true, false, true};
}

// The shortcuts as the application hands them over: each change of the set asks the desktop
// once, with all its shortcuts in one call (the portal may show its dialog per call), never
// once per key, and the same set again not at all.
void TestPortalHotKeyBackend::oneBindPerSetOfShortcuts()
{
    QFETCH(QList<QList<int>>, sets);
    QFETCH(QList<bool>, asks);
    QVERIFY(start());
    VirtualScheduler scheduler;
    HotKeyManager manager(m_backend.get(), scheduler);
    QSignalSpy answered(m_backend.get(), &PortalHotKeyBackend::bindAnswered);
    const auto setAndWait = [&](const QList<int>& set, bool ask) {
        QList<HotKeyManager::Binding> bindings;
        QStringList triggers;
        for (const int index : set) {
            bindings.append({four.at(index), [] {}});
            triggers.append(QStringLiteral("%1=%2").arg(bindings.size()).arg(fourTriggers[index]));
        }
        const qsizetype before = answered.size();
        const QString session = m_backend->session();
        manager.set(bindings);
        if (!ask) {
            // Nothing asked: the session holds on, or went with the last shortcut.
            QCOMPARE(m_backend->session(), set.isEmpty() ? QString() : session);
            return;
        }
        QTRY_COMPARE(answered.size(), before + 1);
        QCOMPARE(answered.last().at(0).value<QList<quint32>>().size(), set.size());
        QCOMPARE(mock(QStringLiteral("Bound")), triggers);
    };

    int binds = 0;
    for (qsizetype i = 0; i < sets.size(); ++i) {
        setAndWait(sets.at(i), asks.at(i));
        if (QTest::currentTestFailed())
            return;
        binds += asks.at(i) ? 1 : 0;
    }
    // A last set, answered after anything the earlier ones could have sent: each bind so far was
    // asked for by a step that should ask.
    setAndWait({3, 2, 1, 0}, true);
    QCOMPARE(answered.size(), binds + 1);
    QCOMPARE(m_bus->callCount(portal, portalPath, QStringLiteral("BindShortcuts")), binds + 1);
}

void TestPortalHotKeyBackend::noPortalRefusesRegistrations_data()
{
    QTest::addColumn<bool>("portalRuns");
    QTest::addColumn<QString>("parameters");

    QTest::newRow("no portal on the bus") << false << QString();
    // The portal's name is on the bus here, but the mock reports version 0, which counts as having
    // no usable interface.
    QTest::newRow("portal without the interface") << true << R"({"version": 0})";
}

void TestPortalHotKeyBackend::noPortalRefusesRegistrations()
{
    QFETCH(bool, portalRuns);
    QFETCH(QString, parameters);
    if (portalRuns)
        QVERIFY(start(parameters));
    else
        m_backend = std::make_unique<PortalHotKeyBackend>(m_bus->connection());
    QSignalSpy unavailable(m_backend.get(), &PortalHotKeyBackend::unavailable);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Global shortcuts are unavailable: the desktop "
                                            "portal offers no GlobalShortcuts interface"));

    // Queued while the answer is out, dropped once it is known.
    QVERIFY(m_backend->registerKey(1, shiftCommandM));
    QTRY_COMPARE(unavailable.size(), 1);
    // The reason is a clause for the settings window to complete.
    QVERIFY(unavailable.at(0).at(0).toString().startsWith(
        "the desktop portal offers no GlobalShortcuts interface"));
    QCOMPARE(m_backend->state(), PortalHotKeyBackend::State::unavailable);
    QVERIFY(!m_backend->registerKey(2, controlF5));
    m_backend->unregisterAll();
    QVERIFY(!m_backend->registerKey(1, shiftCommandM));
    if (portalRuns)
        QCOMPARE(m_bus->callCount(portal, portalPath, QStringLiteral("CreateSession")), 0);
}

QTEST_GUILESS_MAIN(TestPortalHotKeyBackend)
#include "tst_portalhotkeybackend.moc"

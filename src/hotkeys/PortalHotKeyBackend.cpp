/*
 * Registers global shortcuts through the desktop portal over D-Bus, handling its answers as they
 * arrive. The constructor queries the interface and probed() settles whether it is offered.
 * registerKey() only queues a shortcut; bindPending() later creates a session if there is none and
 * binds the queue. Each request is kept in m_requests under its object path until finish() removes
 * it and goes on to sessionCreated() or shortcutsBound(). unregisterAll() raises m_generation,
 * which marks answers to a dropped batch. A press is passed on only for an id in m_bound.
 */
#include "hotkeys/PortalHotKeyBackend.h"

#include "hotkeys/HotKeyLog.h"
#include "hotkeys/PortalShortcut.h"
#include "hotkeys/PortalTrigger.h"

#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace
{

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// Request codes of org.freedesktop.portal.Request::Response.
constexpr uint responseSuccess = 0;
constexpr uint responseCancelled = 1;
constexpr uint responseFailed = 2;

// Any code but the two named appears as its number: a success without a session handle reads "the
// desktop portal answered 0".
QString responseText(uint code)
{
    if (code == responseCancelled)
        return QStringLiteral("the user declined");
    if (code == responseFailed)
        return QStringLiteral("the desktop portal failed");
    return QStringLiteral("the desktop portal answered %1").arg(code);
}

// Session handles come as object paths or, from some portals, as text.
QString pathText(const QVariant& value)
{
    if (value.canConvert<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// A nested D-Bus array arrives in the result map still marshalled, as a QDBusArgument, and is read
// into the list here. Any other value, a missing one included, gives an empty list.
QList<PortalShortcut> shortcutList(const QVariant& value)
{
    QList<PortalShortcut> shortcuts;
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> shortcuts;
    return shortcuts;
}

} // namespace

PortalHotKeyBackend::PortalHotKeyBackend(const QDBusConnection& bus, QObject* parent)
    : HotKeyBackend(parent), m_bus(bus)
{
    // Qt must know the type before bindShortcuts() can send a list of it.
    PortalShortcut::registerType();
    if (!m_bus.isConnected()) {
        // Told on the next turn, like an answer of the portal, so that whoever connects to
        // unavailable() after making the object hears it.
        QMetaObject::invokeMethod(
            this, [this] { probed(false, QStringLiteral("the session bus cannot be reached")); },
            Qt::QueuedConnection);
        return;
    }
    // The sender is checked in the slot against the portal that answered the probe: a hook on
    // the well-known name missed the first presses on a fresh connection here.
    m_bus.connect(QString(), portalPath, shortcutsInterface, QStringLiteral("Activated"), this,
                  SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap, QDBusMessage)));

    // Reads the interface's `version` property. An error reply or a version of 0 counts as not
    // offered.
    QDBusMessage get = QDBusMessage::createMethodCall(
        portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << shortcutsInterface << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        const bool offered =
            reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
            reply.arguments().constFirst().value<QDBusVariant>().variant().toUInt() > 0;
        // The unique bus name of whoever answered. Signals carry the unique name too, so
        // activated() can compare their sender with it. It is set before probed(), which may start
        // binding at once.
        m_portal = reply.service();
        probed(offered, reply.errorMessage());
    });
}

PortalHotKeyBackend::~PortalHotKeyBackend()
{
    // The bus connection can be shared and outlive this object, so the session is ended here and
    // not left to the disconnect.
    closeSession();
}

// Ends the probe. registerKey() has already returned true for shortcuts queued until now: they are
// bound from here on, or dropped with unavailable() as the only notice.
void PortalHotKeyBackend::probed(bool offered, const QString& error)
{
    if (offered) {
        m_state = State::available;
        qCDebug(lcHotKeys) << "the desktop portal offers global shortcuts";
        bindPending();
        return;
    }
    m_state = State::unavailable;
    QString reason = QStringLiteral("the desktop portal offers no GlobalShortcuts interface");
    if (!error.isEmpty())
        reason += QStringLiteral(" (%1)").arg(error);
    qCWarning(lcHotKeys).noquote()
        << QStringLiteral("Global shortcuts are unavailable: %1.").arg(reason);
    // State and queue are settled before the signal, so a slot that calls registerKey() from it
    // simply gets false.
    m_wanted.clear();
    m_order.clear();
    Q_EMIT unavailable(reason);
}

// True means queued, not bound: a later refusal is reported by bindAnswered(). Refused at once are
// an id still in use, a combination with no portal trigger, and a trigger that another id already
// has. The last is compared as text, so two combinations that translate alike count as duplicates.
bool PortalHotKeyBackend::registerKey(quint32 id, const HotKeyCombo& combo)
{
    if (m_state == State::unavailable || m_wanted.contains(id))
        return false;
    const std::optional<QString> trigger = PortalTrigger::fromCombo(combo);
    if (!trigger)
        return false;
    for (const Wanted& wanted : std::as_const(m_wanted))
        if (wanted.trigger == *trigger)
            return false;
    m_wanted.insert(id, {*trigger, combo.display});
    m_order.append(id);
    scheduleBind();
    return true;
}

void PortalHotKeyBackend::unregisterAll()
{
    // A BindShortcuts still under way carries the older number, and shortcutsBound() ignores its
    // answer. Otherwise that answer could mark ids as bound that the next batch has reused. A
    // CreateSession under way is left alone, and its session serves the next batch.
    ++m_generation;
    m_wanted.clear();
    m_order.clear();
    m_bound.clear();
    closeSession();
}

void PortalHotKeyBackend::scheduleBind()
{
    // One BindShortcuts per batch: a re-registration registers its shortcuts one by one in the
    // same turn of the event loop, and the portal shows one dialog per call.
    if (m_bindScheduled)
        return;
    m_bindScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_bindScheduled = false;
            bindPending();
        },
        Qt::QueuedConnection);
}

// Runs when the probe succeeds, when a batch's turn comes and when a session is ready; whichever
// happens last finds the conditions met. If a key is registered before the probe is answered, the
// queued call returns here and probed() starts the session later.
void PortalHotKeyBackend::bindPending()
{
    if (m_state != State::available || m_order.isEmpty() || m_bindScheduled)
        return;
    if (!m_session.isEmpty())
        bindShortcuts();
    else if (!m_sessionRequested)
        createSession();
}

QString PortalHotKeyBackend::newToken()
{
    return QStringLiteral("berthline%1").arg(++m_tokens);
}

// Call this before call(): the subscription must exist before the request is sent, or a quick
// answer could be missed. Example: unique name :1.42 and token berthline1 give a path ending in
// request/1_42/berthline1.
QString PortalHotKeyBackend::expect(const QString& token, const Request& request)
{
    // The portal's documented request path: the caller's unique name without its colon and
    // with dots as underscores, then the token.
    QString sender = m_bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    const QString path =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    m_bus.connect(portalService, path, requestInterface, QStringLiteral("Response"), this,
                  SLOT(response(uint, QVariantMap, QDBusMessage)));
    m_requests.insert(path, request);
    return path;
}

void PortalHotKeyBackend::forget(const QString& requestPath)
{
    // Once the entry is gone, a second answer on the same path has no effect in finish().
    m_requests.remove(requestPath);
    m_bus.disconnect(portalService, requestPath, requestInterface, QStringLiteral("Response"), this,
                     SLOT(response(uint, QVariantMap, QDBusMessage)));
}

void PortalHotKeyBackend::call(const QString& method, const QVariantList& arguments,
                               const QString& requestPath)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(portalService, portalPath, shortcutsInterface, method);
    message.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, method, requestPath] {
                watcher->deleteLater();
                const QDBusMessage reply = watcher->reply();
                // A normal reply only confirms the request; its result follows as a Response
                // signal. A request that already ended is no longer listed and must not be failed
                // a second time.
                if (reply.type() != QDBusMessage::ErrorMessage || !m_requests.contains(requestPath))
                    return;
                // No Response will come: end the request as a failed one.
                qCWarning(lcHotKeys).noquote()
                    << QStringLiteral("The desktop portal refused %1 for global shortcuts: %2")
                           .arg(method, reply.errorMessage());
                finish(requestPath, responseFailed, {});
            });
}

void PortalHotKeyBackend::createSession()
{
    // Stays set until sessionCreated(), so that bindPending() does not ask for a second session
    // meanwhile.
    m_sessionRequested = true;
    const QString token = newToken();
    const QString path = expect(token, {Step::createSession, m_generation, {}});
    // The two tokens differ in purpose: the first names the request and must be the one given to
    // expect(), the second names the session.
    call(QStringLiteral("CreateSession"),
         {QVariantMap{{QStringLiteral("handle_token"), token},
                      {QStringLiteral("session_handle_token"), newToken()}}},
         path);
}

void PortalHotKeyBackend::bindShortcuts()
{
    QList<PortalShortcut> shortcuts;
    // Ids travel as decimal text, which shortcutsBound() matches and activated() converts back.
    // The trigger is a preference, so the desktop may assign another.
    for (const quint32 id : std::as_const(m_order)) {
        const Wanted& wanted = m_wanted[id];
        shortcuts.append({QString::number(id),
                          {{QStringLiteral("description"), wanted.description},
                           {QStringLiteral("preferred_trigger"), wanted.trigger}}});
    }
    const QString token = newToken();
    // The ids and the generation go with the request, so the answer is judged by what was asked,
    // even if more shortcuts are queued meanwhile.
    const QString path = expect(token, {Step::bindShortcuts, m_generation, m_order});
    call(QStringLiteral("BindShortcuts"),
         {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts),
          QString(), QVariantMap{{QStringLiteral("handle_token"), token}}},
         path);
}

void PortalHotKeyBackend::response(uint code, const QVariantMap& results,
                                   const QDBusMessage& message)
{
    finish(message.path(), code, results);
}

// The common end of a request, reached from its Response or from a failed call; whichever comes
// first wins.
void PortalHotKeyBackend::finish(const QString& path, uint code, const QVariantMap& results)
{
    if (!m_requests.contains(path))
        return;
    // A copy, because forget() removes the entry while the handlers below still need it.
    const Request request = m_requests.value(path);
    forget(path);
    if (request.step == Step::createSession)
        sessionCreated(code, results);
    else
        shortcutsBound(code, results, request);
}

// There is no generation check, as a session belongs to no batch: one requested before
// unregisterAll() is used for whatever is wanted now.
void PortalHotKeyBackend::sessionCreated(uint code, const QVariantMap& results)
{
    m_sessionRequested = false;
    const QString session = pathText(results.value(QStringLiteral("session_handle")));
    if (code != responseSuccess || session.isEmpty()) {
        qCWarning(lcHotKeys).noquote()
            << QStringLiteral("Global shortcuts are unavailable: the desktop portal made no "
                              "session (%1).")
                   .arg(responseText(code));
        // The queue is emptied before the signal. The state stays available, so a later
        // registerKey() leads to another attempt at a session.
        const QList<quint32> refused = std::exchange(m_order, {});
        m_wanted.clear();
        Q_EMIT bindAnswered({}, refused);
        return;
    }
    m_session = session;
    m_bus.connect(portalService, m_session, sessionInterface, QStringLiteral("Closed"), this,
                  SLOT(sessionClosed(QVariantMap, QDBusMessage)));
    qCDebug(lcHotKeys) << "global shortcuts session" << m_session;
    // Nothing left to bind (all of it was dropped meanwhile): the session waits for the next.
    bindPending();
}

// Splits the batch by the ids the portal lists. Example: 1, 2 and 3 were asked for and the answer
// names "1" and "3"; those two are bound, while 2 leaves m_wanted and m_order, which frees its id
// and trigger for registerKey().
void PortalHotKeyBackend::shortcutsBound(uint code, const QVariantMap& results,
                                         const Request& request)
{
    if (request.generation != m_generation)
        return; // answers a batch that was unregistered meanwhile
    QList<quint32> bound;
    QList<quint32> refused;
    if (code == responseSuccess) {
        QList<QString> ids;
        for (const PortalShortcut& shortcut :
             shortcutList(results.value(QStringLiteral("shortcuts"))))
            ids.append(shortcut.id);
        for (const quint32 id : request.ids)
            (ids.contains(QString::number(id)) ? bound : refused).append(id);
    } else {
        refused = request.ids;
        qCWarning(lcHotKeys).noquote()
            << QStringLiteral("The desktop did not bind Berthline's global shortcuts (%1).")
                   .arg(responseText(code));
    }
    for (const quint32 id : std::as_const(refused)) {
        // A batch that failed as a whole was logged above. This must come before the removal,
        // which discards the description and trigger it prints.
        if (code == responseSuccess)
            qCWarning(lcHotKeys).noquote()
                << QStringLiteral("The desktop did not bind the global shortcut %1 (%2).")
                       .arg(m_wanted.value(id).description, m_wanted.value(id).trigger);
        m_wanted.remove(id);
        m_order.removeOne(id);
    }
    m_bound.append(bound);
    Q_EMIT bindAnswered(bound, refused);
}

void PortalHotKeyBackend::activated(const QDBusObjectPath& session, const QString& shortcut,
                                    qulonglong, const QVariantMap&, const QDBusMessage& message)
{
    // Text that is no number converts to 0, so `ok` has to be tested as well as the id.
    bool ok = false;
    const quint32 id = shortcut.toUInt(&ok);
    // Only the portal itself speaks for the session; any other client could send the signal.
    if (message.service() != m_portal || session.path() != m_session || m_session.isEmpty() ||
        !ok || !m_bound.contains(id))
        return;
    Q_EMIT pressed(id);
}

void PortalHotKeyBackend::sessionClosed(const QVariantMap&, const QDBusMessage& message)
{
    // A late signal from an earlier session must not end the current one.
    if (message.path() != m_session)
        return;
    qCWarning(lcHotKeys) << "The desktop closed the global shortcuts session: the shortcuts stop "
                            "working until they are registered again.";
    m_bus.disconnect(portalService, m_session, sessionInterface, QStringLiteral("Closed"), this,
                     SLOT(sessionClosed(QVariantMap, QDBusMessage)));
    // m_wanted and m_order keep their entries, so registerKey() still refuses these ids until
    // unregisterAll() has been called.
    m_session.clear();
    m_bound.clear();
}

void PortalHotKeyBackend::closeSession()
{
    if (m_session.isEmpty())
        return;
    // Unsubscribed before Close is sent, so that a Closed signal that follows is not reported as
    // the desktop's doing.
    m_bus.disconnect(portalService, m_session, sessionInterface, QStringLiteral("Closed"), this,
                     SLOT(sessionClosed(QVariantMap, QDBusMessage)));
    // No answer is awaited: the session ends with the call, whatever the portal replies.
    m_bus.send(QDBusMessage::createMethodCall(portalService, m_session, sessionInterface,
                                              QStringLiteral("Close")));
    // With the path empty, activated() ignores presses that are still on their way.
    m_session.clear();
}

#include "moc_PortalHotKeyBackend.cpp"

#pragma once

#include "hotkeys/HotKeyBackend.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts), where
// the display server lets no client grab keys (Wayland). The portal binds shortcuts per session
// and only after the user agreed in a dialog of the desktop, so registration is asynchronous:
// registerKey() accepts a shortcut it can name and queues it; on the next turn of the event
// loop the whole batch goes to the portal in one BindShortcuts call, on a session created for
// it. Shortcuts the portal leaves out of its answer are logged once and never fire.
// unregisterAll() closes the session, which drops its shortcuts on the desktop's side.
//
// Whether the portal offers the interface at all is asked once, without waiting, when the
// object is made; until the answer comes registrations are queued, and if it offers none, that
// is logged once, unavailable() says why, and every registration is refused from then on.
class PortalHotKeyBackend final : public HotKeyBackend
{
    Q_OBJECT
public:
    enum class State { probing, available, unavailable };

    explicit PortalHotKeyBackend(const QDBusConnection& bus, QObject* parent = nullptr);
    ~PortalHotKeyBackend() override;

    bool registerKey(quint32 id, const HotKeyCombo& combo) override;
    void unregisterAll() override;

    State state() const { return m_state; }
    // The handle of the open session; empty while there is none.
    QString session() const { return m_session; }

Q_SIGNALS:
    // The portal answered a batch: the ids it bound and those it did not (all of them when the
    // user declined or the call failed).
    void bindAnswered(const QList<quint32>& bound, const QList<quint32>& refused);

private Q_SLOTS:
    void response(uint code, const QVariantMap& results, const QDBusMessage& message);
    void activated(const QDBusObjectPath& session, const QString& shortcut, qulonglong timestamp,
                   const QVariantMap& options, const QDBusMessage& message);
    void sessionClosed(const QVariantMap& details, const QDBusMessage& message);

private:
    enum class Step { createSession, bindShortcuts };
    struct Request {
        Step step;
        quint64 generation;
        QList<quint32> ids; // of a BindShortcuts call
    };
    struct Wanted {
        QString trigger;
        QString description;
    };

    void probed(bool offered, const QString& error);
    void scheduleBind();
    void bindPending();
    void createSession();
    void bindShortcuts();
    void sessionCreated(uint code, const QVariantMap& results);
    void shortcutsBound(uint code, const QVariantMap& results, const Request& request);
    // Subscribes to the Response of the request that a call with `token` makes, before the
    // call, so that an answer the portal sends at once is not missed.
    QString expect(const QString& token, const Request& request);
    void forget(const QString& requestPath);
    // Ends the request at `path` with the portal's answer (or a failure of the call).
    void finish(const QString& path, uint code, const QVariantMap& results);
    // Sends `method` to the portal; a call that fails outright ends its request.
    void call(const QString& method, const QVariantList& arguments, const QString& requestPath);
    void closeSession();
    QString newToken();

    QDBusConnection m_bus;
    State m_state = State::probing;
    QHash<quint32, Wanted> m_wanted;    // registered since the last unregisterAll(), by id
    QList<quint32> m_order;             // their ids in registration order
    QList<quint32> m_bound;             // those the portal bound
    QHash<QString, Request> m_requests; // by request path
    QString m_portal;                   // the unique name of the portal that answered the probe
    QString m_session;
    bool m_sessionRequested = false;
    bool m_bindScheduled = false;
    quint64 m_generation = 0; // grows with each unregisterAll(): older answers are stale
    quint64 m_tokens = 0;
};

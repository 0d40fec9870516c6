#pragma once

#include "config/HotKeyCombo.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <functional>

class HotKeyBackend;
class Scheduler;

// Owns the global shortcuts: registers the wanted bindings with the desktop's back end and runs
// a binding's action when its shortcut is pressed. Main thread only.
class HotKeyManager : public QObject
{
    Q_OBJECT
public:
    struct Binding {
        HotKeyCombo combo;
        std::function<void()> action;
    };

    // `backend` may be null where the desktop offers no global shortcuts: bindings are kept and
    // nothing is registered (say why with setUnavailable()). The back end must outlive the
    // manager.
    HotKeyManager(HotKeyBackend* backend, Scheduler& scheduler, QObject* parent = nullptr);

    // Why the desktop offers no global shortcuts, as a clause; empty while it may. Set by the
    // application when there is no back end, and by the back end when it learns so later.
    QString unavailable() const { return m_unavailable; }
    void setUnavailable(const QString& reason);
    // The combinations of the bindings that another program holds, as found by the last apply()
    // that registered anything; a paused apply() leaves them as they were.
    QList<HotKeyCombo> taken() const { return m_taken; }

    // Replaces the bindings and registers them again. The same combinations as registered, in
    // the same order, only take the new actions: the desktop is not asked again (the portal
    // would bind them anew, each time on a session of its own).
    void set(QList<Binding> bindings);
    // Drops every registration and, unless paused, registers the current bindings; binding i
    // (from 0) gets id i + 1. A shortcut the desktop refuses is skipped; the others still work.
    void apply();

    // While paused (a shortcut is being recorded) no shortcut fires; the next apply() registers
    // nothing. Setting it does not re-register by itself: call apply() after.
    bool paused() const { return m_paused; }
    void setPaused(bool paused) { m_paused = paused; }

Q_SIGNALS:
    // unavailable() or taken() changed.
    void statusChanged();

private:
    void pressed(quint32 id);
    void run(quint32 id);

    HotKeyBackend* m_backend;
    Scheduler& m_scheduler;
    QList<Binding> m_bindings;
    QHash<quint32, std::function<void()>> m_actions; // of the registrations held, by id
    bool m_paused = false;
    bool m_registered = false; // the last apply() asked the back end for the bindings
    QString m_unavailable;
    QList<HotKeyCombo> m_taken;
};

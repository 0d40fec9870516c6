#include "hotkeys/HotKeyManager.h"

#include "hotkeys/HotKeyBackend.h"
#include "hotkeys/HotKeyLog.h"
#include "platform/Scheduler.h"

#include <QPointer>

HotKeyManager::HotKeyManager(HotKeyBackend* backend, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_backend(backend), m_scheduler(scheduler)
{
    if (!m_backend)
        return;
    connect(m_backend, &HotKeyBackend::pressed, this, &HotKeyManager::pressed);
    connect(m_backend, &HotKeyBackend::unavailable, this, &HotKeyManager::setUnavailable);
    // Comes from within registerKey(): apply() tells of the whole pass at once.
    connect(m_backend, &HotKeyBackend::taken, this, [this](quint32 id) {
        if (id >= 1 && id <= quint32(m_bindings.size()))
            m_taken.append(m_bindings.at(id - 1).combo);
    });
}

void HotKeyManager::setUnavailable(const QString& reason)
{
    if (reason == m_unavailable)
        return;
    m_unavailable = reason;
    Q_EMIT statusChanged();
}

namespace
{
QList<HotKeyCombo> combos(const QList<HotKeyManager::Binding>& bindings)
{
    QList<HotKeyCombo> result;
    for (const HotKeyManager::Binding& binding : bindings)
        result.append(binding.combo);
    return result;
}
} // namespace

void HotKeyManager::set(QList<Binding> bindings)
{
    // The application registers the configuration at start and again when its first signature
    // settles: the same shortcuts twice.
    const bool same = m_registered && combos(bindings) == combos(m_bindings);
    m_bindings = std::move(bindings);
    if (!same) {
        apply();
        return;
    }
    for (auto it = m_actions.begin(); it != m_actions.end(); ++it)
        it.value() = m_bindings.at(it.key() - 1).action;
}

void HotKeyManager::apply()
{
    if (m_backend)
        m_backend->unregisterAll();
    m_actions.clear();
    m_registered = !m_paused && m_backend;
    // Paused, nothing is asked of the desktop: what it refused before still holds.
    if (!m_registered)
        return;
    const QList<HotKeyCombo> before = std::exchange(m_taken, {});
    for (qsizetype i = 0; i < m_bindings.size(); ++i) {
        const quint32 id = quint32(i + 1);
        const Binding& binding = m_bindings.at(i);
        if (m_backend->registerKey(id, binding.combo))
            m_actions.insert(id, binding.action);
        else
            qCDebug(lcHotKeys) << "shortcut" << binding.combo.display << "refused, skipped";
    }
    if (m_taken != before)
        Q_EMIT statusChanged();
}

void HotKeyManager::pressed(quint32 id)
{
    // The action runs after the desktop's event has been handled, and finds its action only
    // then: a re-registration in between decides what the press does.
    m_scheduler.post([self = QPointer<HotKeyManager>(this), id]() {
        if (self)
            self->run(id);
    });
}

void HotKeyManager::run(quint32 id)
{
    if (m_paused)
        return;
    // A copy: the action may re-register, which replaces the table it came from.
    const std::function<void()> action = m_actions.value(id);
    if (action)
        action();
}

#include "moc_HotKeyManager.cpp"

#include "hotkeys/HotKeyManager.h"

#include "hotkeys/HotKeyBackend.h"
#include "hotkeys/HotKeyLog.h"
#include "platform/Scheduler.h"

#include <QPointer>

HotKeyManager::HotKeyManager(HotKeyBackend* backend, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_backend(backend), m_scheduler(scheduler)
{
    if (m_backend)
        connect(m_backend, &HotKeyBackend::pressed, this, &HotKeyManager::pressed);
}

void HotKeyManager::set(QList<Binding> bindings)
{
    m_bindings = std::move(bindings);
    apply();
}

void HotKeyManager::apply()
{
    if (m_backend)
        m_backend->unregisterAll();
    m_actions.clear();
    if (m_paused || !m_backend)
        return;
    for (qsizetype i = 0; i < m_bindings.size(); ++i) {
        const quint32 id = quint32(i + 1);
        const Binding& binding = m_bindings.at(i);
        if (m_backend->registerKey(id, binding.combo))
            m_actions.insert(id, binding.action);
        else
            qCDebug(lcHotKeys) << "shortcut" << binding.combo.display << "refused, skipped";
    }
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

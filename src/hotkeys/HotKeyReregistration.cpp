/*
 * Collapses a burst of shortcut changes into one delayed re-registration.
 */
#include "hotkeys/HotKeyReregistration.h"

HotKeyReregistration::HotKeyReregistration(Scheduler& scheduler, std::function<void()> reregister)
    : m_scheduler(scheduler), m_reregister(std::move(reregister))
{
}

HotKeyReregistration::~HotKeyReregistration()
{
    // The pending callback captures a bare `this`, so it must not outlive the object.
    if (m_pending)
        m_scheduler.cancel(*m_pending);
}

void HotKeyReregistration::configChanged(const AppConfig& config)
{
    HotKeySignature signature(config);
    if (m_last == signature)
        return;
    m_last = std::move(signature);
    if (m_pending)
        m_scheduler.cancel(*m_pending);
    m_pending = m_scheduler.schedule(debounce, [this]() {
        // Cleared first, so a configChanged() made from within the callback cancels no spent
        // token.
        m_pending.reset();
        m_reregister();
    });
}

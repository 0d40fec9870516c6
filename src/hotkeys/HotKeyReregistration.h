#pragma once

#include "hotkeys/HotKeySignature.h"
#include "platform/Scheduler.h"

#include <functional>
#include <optional>

// Keeps the shortcuts in step with the configuration: each published configuration is reduced
// to its signature, a signature equal to the previous one is dropped, and `reregister` is called
// 250 ms after the last one that differed. Feed it the current configuration too. Main thread.
class HotKeyReregistration
{
public:
    static constexpr std::chrono::milliseconds debounce{250};

    HotKeyReregistration(Scheduler& scheduler, std::function<void()> reregister);
    ~HotKeyReregistration();
    HotKeyReregistration(const HotKeyReregistration&) = delete;
    HotKeyReregistration& operator=(const HotKeyReregistration&) = delete;

    void configChanged(const AppConfig& config);

private:
    Scheduler& m_scheduler;
    std::function<void()> m_reregister;
    std::optional<HotKeySignature> m_last;
    std::optional<Scheduler::Token> m_pending;
};

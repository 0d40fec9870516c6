#pragma once

#include "config/Enums.h"

#include <QDateTime>
#include <chrono>
#include <optional>

// The plug-in policy's decision for one automatic mount attempt, as pure rules in their order.
namespace MountApproval
{

enum class Verdict { approve, block, ask };

// How long after its arrival a disk is subject to its plug-in policy.
inline constexpr std::chrono::milliseconds window{20000};

// Whether the plug-in policy has a say at all. It has none while drive setup builds volumes,
// for disks present at start (no arrival time) and once the window after arrival has passed.
bool policyApplies(bool suppressPolicy, const std::optional<QDateTime>& appearedAt,
                   const QDateTime& now);

Verdict verdict(MountPolicy policy);

// The reason a held-back mount gives.
inline constexpr const char* blockedReason = "Blocked by Berthline";
inline constexpr const char* waitingReason = "Waiting for Berthline";

} // namespace MountApproval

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

// A volume present at the program's start is mounted when nobody has mounted it, the system does
// not keep it for requests only (UDisks2's autoMount hint false), and its policy is "mount
// normally"; any other stays in the menu for a click, without a word.
bool mountAtStart(bool mounted, std::optional<bool> autoMountHint, MountPolicy policy);

// The first automatic mount attempt of a volume plugged in. A volume that is not mounted and that
// the system keeps for requests only is left alone before the policy is asked.
bool keptForRequests(bool mounted, std::optional<bool> autoMountHint);
// Once the policy has answered: a held-back volume that someone else mounted meanwhile is
// unmounted again; a let-through one is mounted unless it already is.
enum class Attempt { leave, mount, holdBack, holdBackAndUndo };
Attempt attempt(bool mounted, bool heldBack);

// The reason a held-back mount gives.
inline constexpr const char* blockedReason = "Blocked by Berthline";
inline constexpr const char* waitingReason = "Waiting for Berthline";

} // namespace MountApproval

#pragma once

#include "disks/DiskError.h"

#include <chrono>
#include <optional>

// When the plug-in policy's own mount of a volume is tried again: only when it failed because the
// volume's device node was not there (yet). A disk the kernel reads a partition map of again
// (an HFS+ volume filling an Apple partition map, re-plugged) has its node taken away and made
// again while udisksd already reports the volume, and mount(8) then answers "special device
// /dev/sda does not exist". Any other failure is the answer, and is told at once.
namespace MountRetry
{

// At most this many further attempts for one failed policy mount.
inline constexpr int maxRetries = 4;

// Whether the service's error says only that the device node is missing.
bool nodeMissing(const DiskError& error);

// How long to wait before the next attempt after `retriesMade` further attempts have already
// failed with `error` (the block's next change may come first); none: the failure is final.
std::optional<std::chrono::milliseconds> delayBefore(const DiskError& error, int retriesMade);

} // namespace MountRetry

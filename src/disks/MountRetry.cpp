#include "disks/MountRetry.h"

namespace MountRetry
{

bool nodeMissing(const DiskError& error)
{
    // util-linux's mount names the node it could not find: "mount: /media/root/Mac: special
    // device /dev/sda does not exist." (libmount's text for ENOENT on the source). The same words
    // with "a path prefix is not a directory" are a wrong path, not a node still being made.
    if (error.kind != DiskError::Kind::other)
        return false;
    const QString& text = error.text;
    const qsizetype special = text.indexOf(QLatin1StringView("special device /dev/"));
    if (special < 0)
        return false;
    const qsizetype missing = text.indexOf(QLatin1StringView(" does not exist"), special);
    return missing > special && !text.contains(QLatin1StringView("path prefix"));
}

std::optional<std::chrono::milliseconds> delayBefore(const DiskError& error, int retriesMade)
{
    if (retriesMade < 0 || retriesMade >= maxRetries || !nodeMissing(error))
        return std::nullopt;
    // 250 ms, then twice as long each time: the node is usually back within one udev event,
    // and the last attempt is made about four seconds after the first failure.
    return std::chrono::milliseconds(250) * (1 << retriesMade);
}

} // namespace MountRetry

/*
 * Stateless rules that turn a volume's mount state, arrival time, system hint and policy into a
 * decision; the caller keeps the state and acts.
 */
#include "disks/MountApproval.h"

namespace MountApproval
{

bool policyApplies(bool suppressPolicy, const std::optional<QDateTime>& appearedAt,
                   const QDateTime& now)
{
    if (suppressPolicy)
        return false;
    if (!appearedAt)
        return false;
    // The end is exclusive: 19999 ms after arrival still counts, 20000 does not. A clock set back
    // gives a negative span, which counts too.
    return appearedAt->msecsTo(now) < window.count();
}

Verdict verdict(MountPolicy policy)
{
    switch (policy) {
    case MountPolicy::mountNormally:
        return Verdict::approve;
    case MountPolicy::dontAutoMount:
        return Verdict::block;
    case MountPolicy::ask:
        return Verdict::ask;
    }
    return Verdict::approve;
}

bool mountAtStart(bool mounted, std::optional<bool> autoMountHint, MountPolicy policy)
{
    if (mounted)
        return false;
    if (autoMountHint == false)
        return false;
    return policy == MountPolicy::mountNormally;
}

bool keptForRequests(bool mounted, std::optional<bool> autoMountHint)
{
    // A missing hint does not equal false, so only an explicit false keeps the volume for
    // requests.
    return !mounted && autoMountHint == false;
}

Attempt attempt(bool mounted, bool heldBack)
{
    if (heldBack)
        return mounted ? Attempt::holdBackAndUndo : Attempt::holdBack;
    return mounted ? Attempt::leave : Attempt::mount;
}

} // namespace MountApproval

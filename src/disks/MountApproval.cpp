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

} // namespace MountApproval

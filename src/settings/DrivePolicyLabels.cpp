/*
 * Turns policy values into the fixed English words the user reads, with one overload of label per
 * policy type.
 */
#include "settings/DrivePolicyLabels.h"

namespace DrivePolicyLabels
{

QString label(MountPolicy policy)
{
    switch (policy) {
    case MountPolicy::mountNormally:
        return QStringLiteral("Mount normally");
    case MountPolicy::dontAutoMount:
        return QStringLiteral("Don't auto-mount");
    case MountPolicy::ask:
        return QStringLiteral("Ask");
    }
    // Reached by a value that none of the cases names. The switch has no default, so a compiler
    // can warn when a new enumerator lacks a text.
    return {};
}

QString label(AvidPolicy policy)
{
    switch (policy) {
    case AvidPolicy::leave:
        return QStringLiteral("Leave alone");
    case AvidPolicy::active:
        return QStringLiteral("Keep active");
    case AvidPolicy::inactive:
        return QStringLiteral("Keep inactive");
    }
    return {};
}

QString label(SpotlightPolicy policy)
{
    switch (policy) {
    case SpotlightPolicy::leave:
        return QStringLiteral("Leave alone");
    case SpotlightPolicy::off:
        return QStringLiteral("Off");
    case SpotlightPolicy::on:
        return QStringLiteral("On");
    }
    return {};
}

QString defaultItem(MountPolicy defaultPolicy)
{
    // Built from label, so rewording a mount policy rewords this item too.
    return QStringLiteral("Default (%1)").arg(label(defaultPolicy));
}

} // namespace DrivePolicyLabels

#pragma once

#include "config/Enums.h"

#include <QList>
#include <QString>

// What the drive pickers and the "Set for selected…" menu call each policy, with the policies in
// the order the pickers list them.
namespace DrivePolicyLabels
{

inline const QList<MountPolicy> mountPolicies{MountPolicy::mountNormally,
                                              MountPolicy::dontAutoMount, MountPolicy::ask};
inline const QList<AvidPolicy> avidPolicies{AvidPolicy::leave, AvidPolicy::active,
                                            AvidPolicy::inactive};
inline const QList<SpotlightPolicy> indexingPolicies{SpotlightPolicy::leave, SpotlightPolicy::off,
                                                     SpotlightPolicy::on};

QString label(MountPolicy policy);
QString label(AvidPolicy policy);
QString label(SpotlightPolicy policy);
// The item that leaves a drive to the default policy: "Default (Mount normally)".
QString defaultItem(MountPolicy defaultPolicy);

} // namespace DrivePolicyLabels

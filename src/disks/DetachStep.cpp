#include "DetachStep.h"

namespace DetachStep
{

Step choose(const Drive& drive)
{
    // Powering down a reader that serves other slots, or a disc drive, would take away more than
    // the medium asked for.
    const bool mediumOfAStayingDrive = drive.optical || drive.sharedSlot;
    if (mediumOfAStayingDrive && drive.ejectable && drive.mediaRemovable)
        return Step::ejectMedium;
    if (drive.canPowerOff && !mediumOfAStayingDrive)
        return Step::powerOff;
    if (drive.ejectable)
        return Step::ejectMedium;
    if (drive.loop)
        return Step::deleteLoop;
    return Step::none;
}

} // namespace DetachStep

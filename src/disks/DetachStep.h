#pragma once

// How a whole disk is let go once nothing on it is mounted or open, as the desktop's "Safely
// Remove Drive" does it: a drive that can be powered down is powered down, also a USB stick whose
// medium calls itself removable (ejecting its medium would leave it powered and on the bus, and
// the daemon refuses a power-down after that). Only media that come out of a drive that stays
// (an optical disc, a card in one slot of a reader that serves others) are ejected.
namespace DetachStep
{

enum class Step { powerOff, ejectMedium, deleteLoop, none };

struct Drive {
    bool canPowerOff = false;
    bool ejectable = false;
    bool mediaRemovable = false;
    bool optical = false;    // the medium is a disc
    bool sharedSlot = false; // one slot of several of one device (a multi-slot card reader)
    bool loop = false;       // a loop device (a disk image), which has no drive
};

Step choose(const Drive& drive);

// After the step, the drive may be pulled out: it is powered down or was never a device. After an
// ejected medium only the medium may be taken out; the drive stays.
inline bool safeToUnplug(Step step)
{
    return step == Step::powerOff || step == Step::deleteLoop;
}

} // namespace DetachStep

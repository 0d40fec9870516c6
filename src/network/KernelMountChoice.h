#pragma once

#include "config/NetworkShare.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

// Whether a share is mounted by the kernel through the mount helper ("Mount for editing") or
// through GVfs ("Desktop"), and with which options. Plain functions of the share and of what is
// installed, so the settings and the share service decide alike.
namespace KernelMountChoice
{

// What this machine has for kernel mounts: the helper's bus activation file and the tools.
struct Tools {
    bool helper = false;
    bool mountCifs = false;
    bool mountNfs = false;
    friend bool operator==(const Tools&, const Tools&) = default;
};
// Looks at the installed files (a few stat calls).
Tools installed();

struct Choice {
    bool kernel = false;
    // Why the share goes through GVfs when the user did not choose that; empty otherwise.
    QString why;
    friend bool operator==(const Choice&, const Choice&) = default;
};

// The rules in order: an address that is not SMB or NFS, or a share set to Desktop, goes through
// GVfs; so does one whose helper or tool is missing (with the reason); the rest by the kernel.
Choice choose(const NetworkShare& share, const QUrl& url, const Tools& tools);

// The options the helper is given: the defaults for editing (SMB: SMB 3.0 or later, attributes
// cached for a second, a dead server noticed within about 20 s, byte-range locks kept), each
// replaced by the share's own option of that name.
QVariantMap options(const NetworkShare& share, const QUrl& url);

} // namespace KernelMountChoice

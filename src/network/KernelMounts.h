#pragma once

#include "network/RemoteVolume.h"
#include "network/ShareService.h"

#include <QList>
#include <QString>
#include <optional>

// Network file systems the kernel mounted itself (from fstab, or by an administrator): CIFS and
// NFS. GVfs does not list them, yet they serve configured shares just as well.
class Background;

namespace KernelMounts
{

// The server address of a kernel mount: "//nas/Media" of type cifs becomes smb://nas/Media,
// "nas:/export/media" of type nfs becomes nfs://nas/export/media. None for other types.
std::optional<QUrl> sourceURL(const QString& fsType, const QString& device);

// The network mounts of this process's mount table.
QList<RemoteVolume> read();

// Unmounts a kernel mount with the system's umount tool (which lets a user unmount what fstab
// allows users to). The tool runs off the main thread; `done` is posted back to it.
void unmount(Background& background, const QString& mountPath, ShareService::UnmountDone done);

} // namespace KernelMounts

#pragma once

#include "network/KernelMountChoice.h"
#include "network/ShareService.h"

#include <memory>

// The share service the engine is given: each share is mounted by the kernel share service or
// by the desktop's (GVfs) as KernelMountChoice decides for it; a volume is unmounted by the
// service that lists it; the volumes are both services' (the desktop service already lists
// kernel mounts from the mount table, so each mount point once).
class ShareServiceSwitch final : public ShareService
{
    Q_OBJECT
public:
    ShareServiceSwitch(std::unique_ptr<ShareService> desktop, std::unique_ptr<ShareService> kernel,
                       KernelMountChoice::Tools tools, QObject* parent = nullptr);
    ~ShareServiceSwitch() override;

    QList<RemoteVolume> volumes() const override;
    void mount(const QUrl& url, const NetworkShare& share, MountDone done) override;
    void mountQuietly(const QUrl& url, const NetworkShare& share, QuietDone done) override;
    void unmount(const QUrl& mountPoint, UnmountDone done) override;

private:
    ShareService& serviceFor(const QUrl& url, const NetworkShare& share) const;

    std::unique_ptr<ShareService> m_desktop;
    std::unique_ptr<ShareService> m_kernel;
    KernelMountChoice::Tools m_tools;
};

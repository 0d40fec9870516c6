/*
 * Forwards each call to one of two owned services and keeps no record of which one took a mount.
 * Mounting picks the service from the share and its address; unmounting has only a mount point, so
 * it looks that up in the kernel service's current list. Callbacks are handed on unchanged, so the
 * chosen service answers the caller directly.
 */
#include "network/ShareServiceSwitch.h"

ShareServiceSwitch::ShareServiceSwitch(std::unique_ptr<ShareService> desktop,
                                       std::unique_ptr<ShareService> kernel,
                                       KernelMountChoice::Tools tools, QObject* parent)
    : ShareService(parent), m_desktop(std::move(desktop)), m_kernel(std::move(kernel)),
      m_tools(tools)
{
    // A change in either service is emitted again as this object's own, so listeners need to
    // connect only here.
    connect(m_desktop.get(), &ShareService::volumesChanged, this, &ShareService::volumesChanged);
    connect(m_kernel.get(), &ShareService::volumesChanged, this, &ShareService::volumesChanged);
}

ShareServiceSwitch::~ShareServiceSwitch() = default;

QList<RemoteVolume> ShareServiceSwitch::volumes() const
{
    // Kernel entries go in first, so a mount point listed by both services keeps the kernel's
    // entry.
    QList<RemoteVolume> all = m_kernel->volumes();
    for (const RemoteVolume& volume : m_desktop->volumes())
        if (std::none_of(all.cbegin(), all.cend(), [&](const RemoteVolume& kernel) {
                return kernel.mountPoint == volume.mountPoint;
            }))
            all << volume;
    return all;
}

ShareService& ShareServiceSwitch::serviceFor(const QUrl& url, const NetworkShare& share) const
{
    return KernelMountChoice::choose(share, url, m_tools).kernel ? *m_kernel : *m_desktop;
}

void ShareServiceSwitch::mount(const QUrl& url, const NetworkShare& share, MountDone done)
{
    serviceFor(url, share).mount(url, share, std::move(done));
}

void ShareServiceSwitch::mountQuietly(const QUrl& url, const NetworkShare& share, QuietDone done)
{
    serviceFor(url, share).mountQuietly(url, share, std::move(done));
}

void ShareServiceSwitch::unmount(const QUrl& mountPoint, UnmountDone done)
{
    // Read afresh at each call; a mount point missing from this list, even one already gone, goes
    // to the desktop service.
    const QList<RemoteVolume> kernel = m_kernel->volumes();
    const bool ours = std::any_of(kernel.cbegin(), kernel.cend(), [&](const RemoteVolume& volume) {
        return volume.mountPoint == mountPoint;
    });
    (ours ? *m_kernel : *m_desktop).unmount(mountPoint, std::move(done));
}

#include "moc_ShareServiceSwitch.cpp"

#pragma once

#include "network/ShareService.h"

#include <gio/gio.h>
#include <gio/gunixmounts.h>

class PasswordPrompt;

// Shares through GIO/GVfs, the desktop's own way to mount servers without privileges: mounts and
// unmounts go through GVfs, mounted volumes come from GIO's volume monitor (GVfs mounts) and the
// kernel's mount table (CIFS and NFS mounted from fstab). Passwords are asked through the prompt
// and, when the user wants it, saved by GVfs in the desktop keyring.
class Background;

class GioShareService final : public ShareService
{
    Q_OBJECT
public:
    explicit GioShareService(Background& background, QObject* parent = nullptr);
    ~GioShareService() override;

    // The window that asks for passwords is created later than this service; without one, a
    // share that needs a password fails to mount. `prompt` must outlive every mount it serves.
    void setPasswordPrompt(PasswordPrompt* prompt) { m_prompt = prompt; }

    QList<RemoteVolume> volumes() const override;
    void mount(const QUrl& url, const NetworkShare& share, MountDone done) override;
    void mountQuietly(const QUrl& url, const NetworkShare& share, QuietDone done) override;
    void unmount(const QUrl& mountPoint, UnmountDone done) override;

private:
    using Finished = std::function<void(GError* error, bool gaveUp)>;
    void mountWith(const QUrl& url, const NetworkShare& share, PasswordPrompt* prompt,
                   Finished finished);
    void unmountNow(const QUrl& mountPoint, UnmountDone done);
    // Whether `mount` was served by a GVfs daemon that has since died.
    bool isOrphaned(GMount* mount) const;
    static void onMountEvent(GVolumeMonitor*, GMount*, gpointer self);
    static void onMountRemoved(GVolumeMonitor*, GMount* mount, gpointer self);
    static void onMountTableChanged(GUnixMountMonitor*, gpointer self);
    static void onDaemonVanished(GDBusConnection*, const char*, gpointer self);

    GVolumeMonitor* monitor() const;

    Background& m_background;
    mutable GVolumeMonitor* m_monitor = nullptr;
    mutable GUnixMountMonitor* m_mountTable = nullptr;
    mutable guint m_daemonWatch = 0;
    // Server mounts listed when GVfs's daemon went away (each holds a reference). GIO keeps
    // listing them, since no daemon is left to say that they ended; they are not mounted.
    QList<GMount*> m_orphaned;
    PasswordPrompt* m_prompt = nullptr;
};

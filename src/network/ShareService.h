#pragma once

#include "config/NetworkShare.h"
#include "network/RemoteVolume.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>

// The platform service under the share manager: lists mounted volumes, mounts a server address
// and unmounts a mount point. The GIO/GVfs one serves the application; tests script their own.
// Everything is called and answers on the main thread.
class ShareService : public QObject
{
    Q_OBJECT
public:
    struct UnmountError {
        QString message;
        bool busy = false; // the service said the volume is in use
    };
    // None on success, else the text the user reads.
    using MountDone = std::function<void(std::optional<QString> failure)>;
    // How a mount that nobody watches went.
    enum class QuietOutcome {
        mounted,
        needsPassword, // the server wants a password that nobody could give
        failed,
    };
    using QuietDone = std::function<void(QuietOutcome outcome)>;
    using UnmountDone = std::function<void(std::optional<UnmountError> error)>;

    using QObject::QObject;

    virtual QList<RemoteVolume> volumes() const = 0;

    // Mounts `url` for `share` (whose user name and password prompt the service uses); `done` is
    // called once, never inside this call.
    virtual void mount(const QUrl& url, const NetworkShare& share, MountDone done) = 0;

    // Mounts `url` without asking the user anything: a password saved in the keyring is used, a
    // missing one gives up. `done` is called once, never inside this call.
    virtual void mountQuietly(const QUrl& url, const NetworkShare& share, QuietDone done) = 0;

    // Unmounts the volume at `mountPoint`; a volume that is no longer there counts as unmounted.
    virtual void unmount(const QUrl& mountPoint, UnmountDone done) = 0;

Q_SIGNALS:
    // A volume was mounted, unmounted or changed.
    void volumesChanged();
};

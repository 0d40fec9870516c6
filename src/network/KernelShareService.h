#pragma once

#include "network/ShareService.h"

#include <QDBusConnection>
#include <QStringList>
#include <functional>
#include <memory>

class NetworkPasswords;
class PasswordPrompt;

// Shares as kernel mounts through Berthline's mount helper on the system bus: SMB and NFS at the
// speed and with the file semantics of the kernel's clients, on a folder under /media/$USER that
// the helper chooses. SMB passwords come from the keyring (GVfs's own network-password entries),
// else from the password window, and go to the helper through a pipe. The volumes are the
// helper's mounts for this user that are in the mount table now.
//
// The helper runs as root, started by the bus on its first call: it is not called until a share
// needs it. At start it is asked for its mounts only when the mount table holds a network mount
// in this user's folder under /media, which only it (or an administrator) can have made.
class KernelShareService final : public ShareService
{
    Q_OBJECT
public:
    using MountTable = std::function<QList<RemoteVolume>()>;

    // `mountTable` lists the kernel's network mounts (KernelMounts::read when none is given);
    // `mediaFolder` is where the helper mounts for this user (mediaFolderOfUser() when empty).
    KernelShareService(const QDBusConnection& systemBus,
                       std::unique_ptr<NetworkPasswords> passwords, MountTable mountTable = {},
                       const QString& mediaFolder = {}, QObject* parent = nullptr);
    ~KernelShareService() override;

    // /media/<login>: the folder the helper mounts in for the user running this program.
    static QString mediaFolderOfUser();
    // Whether `mounts` may hold one of the helper's mounts in `mediaFolder`: a network mount
    // directly inside it.
    static bool mayHoldHelperMounts(const QList<RemoteVolume>& mounts, const QString& mediaFolder);

    // As GioShareService's: without a prompt, a share that needs a password fails to mount.
    void setPasswordPrompt(PasswordPrompt* prompt) { m_prompt = prompt; }

    QList<RemoteVolume> volumes() const override;
    void mount(const QUrl& url, const NetworkShare& share, MountDone done) override;
    void mountQuietly(const QUrl& url, const NetworkShare& share, QuietDone done) override;
    void unmount(const QUrl& mountPoint, UnmountDone done) override;

    // The user's message for an error of the helper (its D-Bus error name and text).
    static QString describe(const QString& errorName, const QString& message);

private:
    // One mount from its first try to its one answer.
    struct Attempt {
        QUrl url;
        NetworkShare share;
        bool quiet = false;
        MountDone done;      // a watched mount
        QuietDone quietDone; // a quiet one
        QString user;

        // How the helper answered: no error name is a mount.
        void finishWith(const QString& errorName, const QString& message)
        {
            if (errorName.isEmpty())
                finish(std::nullopt, QuietOutcome::mounted);
            else
                finish(describe(errorName, message), QuietOutcome::failed);
        }

        void finish(const std::optional<QString>& failure, QuietOutcome outcome)
        {
            if (quiet) {
                if (QuietDone call = std::exchange(quietDone, nullptr))
                    call(outcome);
            } else if (MountDone call = std::exchange(done, nullptr)) {
                call(failure);
            }
        }
    };
    using Answer = std::function<void(const QString& errorName, const QString& message)>;
    void start(std::shared_ptr<Attempt> attempt);
    void ask(std::shared_ptr<Attempt> attempt, bool again);
    void callHelper(std::shared_ptr<Attempt> attempt, const QString& user, const QString& password,
                    Answer answer);
    void refreshMountPoints();

    QDBusConnection m_bus;
    std::unique_ptr<NetworkPasswords> m_passwords;
    MountTable m_mountTable;
    PasswordPrompt* m_prompt = nullptr;
    QStringList m_mountPoints; // the helper's mounts for this user, as it last said
};

/*
 * Mounts and unmounts shares by calling a helper over D-Bus, asynchronously throughout. A mount
 * travels as a shared Attempt: start() looks for a saved SMB password, ask() turns to the prompt
 * when none is found or the logon fails, and callHelper() sends the request, passing the password
 * through a pipe. Callbacks hold the Attempt, so it lives until its caller has been answered. The
 * mount points the helper reported are kept in m_mountPoints, which volumes() checks against the
 * mount table; volumesChanged tells listeners when that list changes.
 */
#include "network/KernelShareService.h"

#include "helper/MountHelperNames.h"
#include "network/KernelMountChoice.h"
#include "network/KernelMounts.h"
#include "network/MountStatus.h"
#include "network/NetworkLog.h"
#include "network/NetworkPasswords.h"
#include "network/PasswordPrompt.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QPointer>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace
{

// polkit may be asking for an administrator's password meanwhile.
constexpr int mountTimeoutMs = 5 * 60 * 1000;
// 60,000 ms. When it runs out, Qt delivers an error reply, so the caller still gets an answer;
// describe() turns it into the time-out text.
constexpr int unmountTimeoutMs = 60 * 1000;

QDBusMessage helperCall(const char* method)
{
    return QDBusMessage::createMethodCall(
        MountHelperNames::service(), MountHelperNames::objectPath(), MountHelperNames::interface(),
        QString::fromLatin1(method));
}

// The read end of a pipe that holds `password` and nothing more; none when no pipe could be made.
std::optional<QDBusUnixFileDescriptor> passwordPipe(const QString& password)
{
    // The write end is closed before the pipe is handed on, so the reader meets end of file right
    // after the password. O_CLOEXEC keeps both ends out of programs started meanwhile, where a
    // leaked write end would hold that end of file back.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    const QByteArray bytes = password.toUtf8();
    // An empty password writes 0 bytes and 0 == 0 counts as written: the reader gets an empty
    // pipe, not a failure.
    const bool written = ::write(fds[1], bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fds[1]);
    // Because of that duplicate, our own descriptor has to be closed here, or one would leak with
    // every call.
    QDBusUnixFileDescriptor readEnd(fds[0]); // keeps a duplicate
    ::close(fds[0]);
    if (!written)
        return std::nullopt;
    return readEnd;
}

} // namespace

KernelShareService::KernelShareService(const QDBusConnection& systemBus,
                                       std::unique_ptr<NetworkPasswords> passwords,
                                       MountTable mountTable, const QString& mediaFolder,
                                       QObject* parent)
    : ShareService(parent), m_bus(systemBus), m_passwords(std::move(passwords)),
      m_mountTable(mountTable ? std::move(mountTable) : MountTable(&KernelMounts::read))
{
    // Mounts of an earlier run (the helper keeps its records) are found at start, so that they
    // are unmounted through the helper; without any, starting a root process at every login for
    // nothing is avoided.
    if (mayHoldHelperMounts(m_mountTable(),
                            mediaFolder.isEmpty() ? mediaFolderOfUser() : mediaFolder))
        refreshMountPoints();
}

KernelShareService::~KernelShareService() = default;

QString KernelShareService::mediaFolderOfUser()
{
    // The helper names the folder after the caller's login in the password database, as here.
    const passwd* entry = ::getpwuid(::getuid());
    // Without a name the result would be "/media/", and mayHoldHelperMounts() would then match
    // network mounts directly under /media. The empty string makes it answer false instead.
    if (!entry || !entry->pw_name || !*entry->pw_name)
        return {};
    return QStringLiteral("/media/") + QString::fromLocal8Bit(entry->pw_name);
}

bool KernelShareService::mayHoldHelperMounts(const QList<RemoteVolume>& mounts,
                                             const QString& mediaFolder)
{
    if (mediaFolder.isEmpty())
        return false;
    // The closing slash keeps similar names apart: for /media/ann, the path /media/ann/Media
    // counts, while /media/anna/Media and the deeper /media/ann/a/b do not. cleanPath() first
    // drops a slash already there, so there is exactly one.
    const QString inside = QDir::cleanPath(mediaFolder) + u'/';
    return std::any_of(mounts.cbegin(), mounts.cend(), [&](const RemoteVolume& volume) {
        const QString path = volume.mountPoint.toLocalFile();
        return volume.source && path.startsWith(inside) &&
               !path.mid(inside.size()).contains(u'/') && path.size() > inside.size();
    });
}

QList<RemoteVolume> KernelShareService::volumes() const
{
    QList<RemoteVolume> out;
    // A volume must be in both lists. The table also has network mounts the helper did not make,
    // and m_mountPoints may still name one that has since ended.
    for (const RemoteVolume& volume : m_mountTable())
        if (m_mountPoints.contains(volume.mountPoint.toLocalFile()))
            out << volume;
    return out;
}

// The helper keeps its records across runs of both programs; asking it again after each mount
// and unmount keeps this list in step with them.
void KernelShareService::refreshMountPoints()
{
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(helperCall("MountPoints")), this);
    // With this object as context and as the watcher's parent, no reply reaches a destroyed
    // service.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return; // no helper (not installed, or refused): nothing of ours is mounted
        const QStringList mountPoints = reply.arguments().constFirst().toStringList();
        // The signal is sent only on a difference, so asking again after an unmount that is
        // already recorded here causes no second update.
        if (mountPoints != m_mountPoints) {
            m_mountPoints = mountPoints;
            Q_EMIT volumesChanged();
        }
    });
}

void KernelShareService::mount(const QUrl& url, const NetworkShare& share, MountDone done)
{
    auto attempt = std::make_shared<Attempt>();
    *attempt = {url, share, false, std::move(done), nullptr, share.user.value_or(url.userName())};
    start(attempt);
}

void KernelShareService::mountQuietly(const QUrl& url, const NetworkShare& share, QuietDone done)
{
    auto attempt = std::make_shared<Attempt>();
    *attempt = {url, share, true, nullptr, std::move(done), share.user.value_or(url.userName())};
    start(attempt);
}

void KernelShareService::start(std::shared_ptr<Attempt> attempt)
{
    // NFS authenticates the machine, not the user: no password.
    if (attempt->url.scheme().toLower() != u"smb") {
        // An empty user makes callHelper() send an empty pipe, so the call has the same four
        // arguments for both kinds of share.
        callHelper(attempt, {}, {}, [attempt](const QString& error, const QString& message) {
            attempt->finishWith(error, message);
        });
        return;
    }
    const std::optional<NetworkPasswordKey> key =
        NetworkPasswordKey::of(attempt->url, attempt->user);
    if (!key) {
        ask(attempt, false);
        return;
    }
    // The lookup's callback is not tied to this object's lifetime as the D-Bus watchers are, so it
    // checks whether the service still exists before using it.
    QPointer<KernelShareService> self(this);
    m_passwords->lookup(*key, [self, attempt](std::optional<QString> password) {
        if (!self) {
            attempt->finish(QStringLiteral("The share service has stopped."), QuietOutcome::failed);
            return;
        }
        if (!password) {
            self->ask(attempt, false);
            return;
        }
        self->callHelper(attempt, attempt->user, *password,
                         [self, attempt](const QString& error, const QString& message) {
                             if (error == MountHelperNames::errorLogonFailed() && self)
                                 self->ask(attempt, true); // the saved password no longer works
                             else
                                 attempt->finishWith(error, message);
                         });
    });
}

void KernelShareService::ask(std::shared_ptr<Attempt> attempt, bool again)
{
    // A quiet mount never opens a window: it ends with needsPassword, also when a saved password
    // was just refused.
    if (attempt->quiet || !m_prompt) {
        attempt->finish(MountStatus::describe(EACCES), QuietOutcome::needsPassword);
        return;
    }
    QPointer<KernelShareService> self(this);
    m_prompt->askPassword(
        attempt->share, attempt->user, again,
        [self, attempt](std::optional<Credentials> credentials) {
            if (!credentials || !self) {
                attempt->finish(MountStatus::describe(ECANCELED), QuietOutcome::failed);
                return;
            }
            // Kept in the attempt so that a further prompt starts from the name just typed and the
            // password is stored under it.
            attempt->user = credentials->user;
            const QString password = credentials->password;
            const bool remember = credentials->remember;
            self->callHelper(
                attempt, credentials->user, password,
                [self, attempt, password, remember](const QString& error, const QString& message) {
                    // Asks again until the logon works, another error comes or the user cancels.
                    // Returning here leaves the attempt unanswered, since its callback can be used
                    // only once.
                    if (error == MountHelperNames::errorLogonFailed() && self) {
                        self->ask(attempt, true);
                        return;
                    }
                    // Stored only after the helper has mounted with it, so a mistyped password
                    // never reaches the keyring. The mount's answer does not wait for the store,
                    // and a failed store only logs a warning.
                    if (error.isEmpty() && remember && self) {
                        if (const auto key = NetworkPasswordKey::of(attempt->url, attempt->user))
                            self->m_passwords->store(*key, password, [](bool ok) {
                                if (!ok)
                                    qCWarning(lcNetwork)
                                        << "the keyring did not keep the share's password";
                            });
                    }
                    attempt->finishWith(error, message);
                });
        });
}

void KernelShareService::callHelper(std::shared_ptr<Attempt> attempt, const QString& user,
                                    const QString& password, Answer answer)
{
    QDBusMessage call = helperCall("Mount");
    const std::optional<QDBusUnixFileDescriptor> pipe =
        passwordPipe(user.isEmpty() ? QString() : password);
    // Here the answer is called before callHelper() returns, unlike the D-Bus replies, which come
    // later from the event loop.
    if (!pipe) {
        answer(MountHelperNames::errorFailed(), QStringLiteral("No pipe for the password."));
        return;
    }
    const QVariantMap options = KernelMountChoice::options(attempt->share, attempt->url);
    // The address may carry a user name and password; both are removed for the log, and again for
    // the call, where the user is an argument of its own.
    qCDebug(lcNetwork) << "mounting" << attempt->url.adjusted(QUrl::RemoveUserInfo)
                       << "for editing with" << options;
    call << attempt->url.adjusted(QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded) << user
         << QVariant::fromValue(*pipe) << options;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, mountTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, attempt, answer = std::move(answer)] {
                watcher->deleteLater();
                const QDBusMessage reply = watcher->reply();
                if (reply.type() == QDBusMessage::ReplyMessage) {
                    qCDebug(lcNetwork) << "mounted for editing at" << reply.arguments().value(0);
                    // The reply's first argument is the mount point. It is recorded before the
                    // signal and the answer, so that handlers of either already find the volume
                    // through volumes().
                    m_mountPoints << reply.arguments().value(0).toString();
                    Q_EMIT volumesChanged();
                    answer({}, {});
                    return;
                }
                answer(reply.errorName(), reply.errorMessage());
            });
}

void KernelShareService::unmount(const QUrl& mountPoint, UnmountDone done)
{
    QDBusMessage call = helperCall("Unmount");
    call << mountPoint.toLocalFile() << QVariantMap();
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, unmountTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, mountPoint, done = std::move(done)] {
                watcher->deleteLater();
                const QDBusMessage reply = watcher->reply();
                // Asked after failures too, since the helper's list may have changed all the same.
                // The reply comes later, so a successful unmount also removes its entry below,
                // before listeners and the caller look at volumes().
                refreshMountPoints();
                if (reply.type() == QDBusMessage::ReplyMessage) {
                    m_mountPoints.removeAll(mountPoint.toLocalFile());
                    Q_EMIT volumesChanged();
                    done(std::nullopt);
                    return;
                }
                // Busy is passed on separately from the text, so the caller can tell a share in
                // use from other failures without parsing a message.
                const bool busy = reply.errorName() == MountHelperNames::errorBusy();
                done(UnmountError{describe(reply.errorName(), reply.errorMessage()), busy});
            });
}

// Known error names get a text of their own; anything else falls through to the message that came
// with it, or to the bare error name when that is empty.
QString KernelShareService::describe(const QString& errorName, const QString& message)
{
    using namespace MountHelperNames;
    if (errorName.isEmpty())
        return {};
    if (errorName == errorNotAuthorized())
        return QStringLiteral("This computer does not allow you to mount shares for editing (%1). "
                              "Choose \"Desktop (GVfs)\" for the share in the Network settings.")
            .arg(message);
    if (errorName == errorLogonFailed())
        return MountStatus::describe(EACCES);
    if (errorName == errorBusy())
        return QStringLiteral("The share is in use.");
    if (errorName == errorInvalid())
        return QStringLiteral("The mount helper refused the share: %1").arg(message);
    if (errorName == errorMountPoint())
        return QStringLiteral("No folder to mount the share on: %1").arg(message);
    if (errorName == errorNotMine())
        return QStringLiteral("The share was not mounted by Berthline for you.");
    if (errorName == u"org.freedesktop.DBus.Error.ServiceUnknown")
        return QStringLiteral("Berthline's mount helper is not installed.");
    // Both names can stand for a call that got no answer in time, so they share one text.
    if (errorName == u"org.freedesktop.DBus.Error.NoReply" ||
        errorName == u"org.freedesktop.DBus.Error.Timeout")
        return MountStatus::describe(ETIMEDOUT);
    return message.isEmpty() ? errorName : message; // the mount tool's own text
}

#include "moc_KernelShareService.cpp"

/*
 * Serves D-Bus calls that mount SMB and NFS shares for the calling user and unmount them again.
 * Mount identifies the caller, checks the request, asks Polkit, makes the folder, runs the mount
 * tool and records the result; Unmount acts only on mounts recorded for the caller. Both answer
 * later from callbacks, so each path sends its own reply, and every path after busy() must end in
 * exactly one idle(). Once nothing has been in flight for two minutes, the process quits.
 */
#include "helper/MountHelper.h"

#include "helper/MediaFolder.h"
#include "helper/MountHelperNames.h"
#include "helper/MountRules.h"
#include "helper/MountTool.h"
#include "helper/PolkitCheck.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <cstring>
#include <pwd.h>
#include <sys/mount.h>
#include <thread>

namespace
{

constexpr int idleMinutes = 2;

// The result of umount2 on another thread, handed back on the main thread. A plain unmount of a
// share whose server is gone can block for a long time in the kernel, so after ten seconds the
// mount is detached instead.
void unmountInBackground(QObject* context, const QString& path, bool lazy,
                         std::function<void(int error)> done)
{
    struct Shared {
        bool answered = false;
    };
    auto shared = std::make_shared<Shared>();
    // Called on a worker thread; invokeMethod queues the inner function to the thread of
    // `context`. `answered` is read and written only there and so needs no lock, and the first
    // result wins, so `done` runs once.
    auto answer = [context, shared, done](int error) {
        QMetaObject::invokeMethod(context, [shared, done, error] {
            if (shared->answered)
                return;
            shared->answered = true;
            done(error);
        });
    };
    const QByteArray target = QFile::encodeName(path);
    // Detached, because joining a thread stuck in umount2() would block too; hence all it uses is
    // captured by value.
    std::thread([target, lazy, answer] {
        const int flags = UMOUNT_NOFOLLOW | (lazy ? MNT_DETACH : 0);
        answer(::umount2(target.constData(), flags) == 0 ? 0 : errno);
    }).detach();
    if (lazy)
        return;
    auto* timer = new QTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, context, [timer, target, shared, answer] {
        timer->deleteLater();
        if (shared->answered)
            return;
        // The first call may still be blocked, so this one needs a thread of its own. If the
        // detach returns 0 after ten seconds, done(0) runs, and whatever the first call returns
        // later is dropped.
        std::thread([target, answer] {
            answer(::umount2(target.constData(), UMOUNT_NOFOLLOW | MNT_DETACH) == 0 ? 0 : errno);
        }).detach();
    });
    timer->start(10'000);
}

} // namespace

MountHelper::MountHelper(Paths paths, QObject* parent)
    : QObject(parent), m_paths(std::move(paths)), m_records(m_paths.records)
{
    m_records.load();
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleMinutes * 60 * 1000);
    connect(&m_idle, &QTimer::timeout, qApp, &QCoreApplication::quit);
    m_idle.start();
}

std::optional<MountHelper::Caller> MountHelper::caller(QString* error)
{
    // The uid comes from the bus for the sender's connection, not from an argument, so a caller
    // cannot name another user.
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    if (!uid.isValid()) {
        *error = QStringLiteral("The caller's user is unknown.");
        return std::nullopt;
    }
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // The result is 0 with `found` null when there is no such user, so both are tested.
    // `found->pw_name` points into `buffer` and is copied into `login` before that goes.
    if (::getpwuid_r(uid.value(), &entry, buffer, sizeof buffer, &found) != 0 || !found) {
        *error = QStringLiteral("The caller's user has no account entry.");
        return std::nullopt;
    }
    const QString login = QString::fromLocal8Bit(found->pw_name);
    if (!MountRules::isSafeFolderName(login)) {
        *error = QStringLiteral("The caller's login name cannot be a folder under /media.");
        return std::nullopt;
    }
    return Caller{found->pw_uid, found->pw_gid, login};
}

void MountHelper::busy()
{
    ++m_inFlight;
    m_idle.stop();
}

void MountHelper::idle()
{
    // With two calls in flight the first to end leaves 1 and the timer stopped; the second reaches
    // 0 and starts the two minutes afresh.
    if (--m_inFlight == 0)
        m_idle.start();
}

QString MountHelper::Mount(const QString& url, const QString& user,
                           const QDBusUnixFileDescriptor& password, const QVariantMap& options)
{
    using namespace MountHelperNames;
    setDelayedReply(true);
    // Copied now, since message() and connection() are valid only during the call, while the
    // callbacks run after it. With the delayed reply set, the `return {}` lines send nothing.
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    QString error;
    const std::optional<Caller> who = caller(&error);
    if (!who) {
        bus.send(call.createErrorReply(errorInvalid(), error));
        return {};
    }
    std::variant<MountRules::MountRequest, QString> checked = MountRules::check(url, user, options);
    if (const QString* why = std::get_if<QString>(&checked)) {
        bus.send(call.createErrorReply(errorInvalid(), *why));
        return {};
    }
    const MountRules::MountRequest request = std::get<MountRules::MountRequest>(checked);
    const bool needsPassword =
        request.protocol == MountRules::Protocol::smb && !request.user.isEmpty();
    if (needsPassword && !password.isValid()) {
        bus.send(call.createErrorReply(errorInvalid(), QStringLiteral("No password was given.")));
        return {};
    }

    // Comes before the authorisation starts, so the idle timer cannot end the process while the
    // answer is awaited.
    busy();
    PolkitCheck::check(bus, call.service(), mountAction(), [=, this](bool ok, const QString& why) {
        if (!ok) {
            bus.send(call.createErrorReply(
                errorNotAuthorized(),
                why.isEmpty() ? QStringLiteral("Mounting shares is not allowed for this user.")
                              : QStringLiteral("Mounting shares could not be authorised: ") + why));
            idle();
            return;
        }
        const MediaFolder::Made folder = MediaFolder::create(
            m_paths.mediaRoot, who->login, who->uid, who->gid, MountRules::mountPointName(request));
        if (folder.path.isEmpty()) {
            bus.send(call.createErrorReply(errorMountPoint(), folder.error));
            idle();
            return;
        }
        const QString mountPoint = folder.path;
        const QString source = MountRules::mountSource(request);
        const bool smb = request.protocol == MountRules::Protocol::smb;
        const QStringList arguments = {source, mountPoint, QStringLiteral("-o"),
                                       MountRules::mountOptions(request, who->uid, who->gid)};
        // `[=]` captures only what the lambda names, so the `(void)password` line is what keeps a
        // copy of the descriptor in it.
        new MountTool(
            smb ? m_paths.mountCifs : m_paths.mountNfs, arguments,
            needsPassword ? password.fileDescriptor() : -1,
            [=, this](bool mounted, const QString& output) {
                // `password` stays open until the tool has ended.
                (void)password;
                // The tool's word is not enough: the share must also be found mounted, or the
                // folder goes again and no record is made.
                if (!mounted || !MountRecords::isMounted(mountPoint)) {
                    MediaFolder::remove(mountPoint);
                    const bool refused = output.contains(QLatin1String("error(13)")) ||
                                         output.contains(QLatin1String("Permission denied"));
                    bus.send(call.createErrorReply(
                        refused ? errorLogonFailed() : errorFailed(),
                        output.isEmpty() ? QStringLiteral("The mount failed.") : output));
                } else {
                    m_records.add({who->uid, mountPoint, source});
                    bus.send(call.createReply(mountPoint));
                }
                idle();
            },
            this);
    });
    return {};
}

void MountHelper::Unmount(const QString& mountPoint, const QVariantMap& options)
{
    using namespace MountHelperNames;
    setDelayedReply(true);
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    QString error;
    const std::optional<Caller> who = caller(&error);
    if (!who) {
        bus.send(call.createErrorReply(errorInvalid(), error));
        return;
    }
    // Unknown keys and wrong types are refused before anything is touched: {"lazy": 1} fails for
    // being an integer. A missing `lazy` counts as false below.
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        if (it.key() != u"lazy" || it.value().typeId() != QMetaType::Bool) {
            bus.send(call.createErrorReply(
                errorInvalid(),
                QStringLiteral("Unmount takes only the option \"lazy\" (a boolean).")));
            return;
        }
    }
    m_records.load();
    // No Polkit check is made here; the record, looked up by user and path, is what allows the
    // unmount. It also keeps an arbitrary path from the caller away from umount2() and
    // MediaFolder::remove().
    if (!m_records.find(who->uid, mountPoint)) {
        bus.send(call.createErrorReply(
            errorNotMine(), QStringLiteral("%1 was not mounted by the mount helper for this user.")
                                .arg(mountPoint.left(300))));
        return;
    }
    busy();
    unmountInBackground(
        this, mountPoint, options.value(QStringLiteral("lazy")).toBool(),
        [=, this](int errorNumber) {
            // On EBUSY or another failure the record and the folder stay, so the caller can try
            // again.
            if (errorNumber == EBUSY) {
                bus.send(call.createErrorReply(errorBusy(),
                                               QStringLiteral("%1 is in use.").arg(mountPoint)));
            } else if (errorNumber != 0 && errorNumber != EINVAL) {
                bus.send(call.createErrorReply(errorFailed(),
                                               QString::fromLocal8Bit(std::strerror(errorNumber))));
            } else {
                // EINVAL: no longer mounted, which counts as unmounted.
                m_records.remove(mountPoint);
                MediaFolder::remove(mountPoint);
                bus.send(call.createReply());
            }
            idle();
        });
}

QStringList MountHelper::MountPoints()
{
    QString error;
    const std::optional<Caller> who = caller(&error);
    if (!who) {
        // sendErrorReply() also marks the reply as sent by hand, so the empty list is not sent
        // after it.
        sendErrorReply(MountHelperNames::errorInvalid(), error);
        return {};
    }
    m_records.load();
    return m_records.mountPointsOf(who->uid);
}

#include "moc_MountHelper.cpp"

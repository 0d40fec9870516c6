#include "disks/UDisks2Requests.h"

#include "disks/DisksLog.h"
#include "disks/UDisks2Names.h"
#include "disks/UDisks2Tracker.h"
#include "disks/VolumeTrouble.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

namespace
{
// Unmounting flushes what is still being written, which can take minutes on a slow drive; a
// shorter time-out would report a failure for an unmount that is still going on.
constexpr int requestTimeoutMs = 30 * 60 * 1000;

bool mentions(const QString& text, const char* words)
{
    return text.contains(QLatin1StringView(words), Qt::CaseInsensitive);
}
} // namespace

UDisks2Requests::UDisks2Requests(QDBusConnection bus, const UDisks2Tracker& tracker,
                                 QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_tracker(tracker)
{
}

DiskError UDisks2Requests::diskError(const QDBusError& error, const QString& method)
{
    DiskError result;
    result.name = error.name();
    result.text = error.message();
    const bool catchAll = result.name == UDisks2::Error::failed;
    if (result.name == UDisks2::Error::deviceBusy)
        result.kind = DiskError::Kind::busy;
    else if (catchAll && method == QLatin1StringView("Unlock") &&
             (mentions(result.text, "Operation not permitted") ||
              mentions(result.text, "incorrect passphrase") ||
              mentions(result.text, "No key available")))
        result.kind = DiskError::Kind::wrongPassphrase;
    else if (catchAll && method == QLatin1StringView("Lock") && mentions(result.text, "busy"))
        result.kind = DiskError::Kind::busy;
    else if (result.name == UDisks2::Error::notAuthorized ||
             result.name == UDisks2::Error::notAuthorizedCanObtain ||
             result.name == UDisks2::Error::notAuthorizedDismissed)
        result.kind = DiskError::Kind::notPermitted;
    else if (error.type() == QDBusError::UnknownObject ||
             error.type() == QDBusError::UnknownInterface)
        result.kind = DiskError::Kind::notFound;
    else if (method == QLatin1StringView("Mount"))
        result.kind = VolumeTrouble::mountRefusal(result.text);
    return result;
}

bool UDisks2Requests::goalReached(const DiskError& error, const QString& method)
{
    if (method == QLatin1StringView("Mount"))
        return error.name == UDisks2::Error::alreadyMounted;
    if (method == QLatin1StringView("Unmount"))
        return error.name == UDisks2::Error::notMounted;
    return false;
}

void UDisks2Requests::request(const QString& path, QLatin1StringView interface,
                              const QString& method, const QVariantList& arguments, int timeoutMs,
                              Reply reply)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(QString(UDisks2::service), path, QString(interface), method);
    message.setArguments(arguments);
    // Every request is one the user asked for (or one the policy makes on the user's behalf):
    // the desktop's authentication agent may ask for a password where the system's policy wants
    // one, instead of a flat refusal.
    message.setInteractiveAuthorizationAllowed(true);
    qCDebug(lcDisks) << "UDisks2 call" << method << "on" << path;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [method, path, reply = std::move(reply)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (finished->isError()) {
                    const DiskError error = diskError(finished->error(), method);
                    qCDebug(lcDisks) << "UDisks2" << method << "on" << path
                                     << "failed:" << error.name << error.text;
                    reply(error, finished->reply());
                } else {
                    qCDebug(lcDisks) << "UDisks2" << method << "on" << path << "done";
                    reply(std::nullopt, finished->reply());
                }
            });
}

void UDisks2Requests::call(const QString& path, QLatin1StringView interface, const QString& method,
                           const QVariantMap& options, Completion completion)
{
    request(path, interface, method, {options}, requestTimeoutMs,
            [completion = std::move(completion)](std::optional<DiskError> error,
                                                 const QDBusMessage&) { completion(error); });
}

void UDisks2Requests::answer(Completion completion, std::optional<DiskError> error)
{
    QMetaObject::invokeMethod(
        this, [completion = std::move(completion), error] { completion(error); },
        Qt::QueuedConnection);
}

void UDisks2Requests::mount(const QString& disk, Completion completion)
{
    mountWith(disk, {}, std::move(completion));
}

void UDisks2Requests::mountReadOnly(const QString& disk, Completion completion)
{
    mountWith(disk, {{QStringLiteral("options"), QString(UDisks2::readOnlyOption)}},
              std::move(completion));
}

void UDisks2Requests::mountWith(const QString& disk, const QVariantMap& options,
                                Completion completion)
{
    const QString filesystem = m_tracker.filesystemOf(disk);
    if (m_tracker.isEncrypted(disk) && filesystem == disk) {
        answer(std::move(completion),
               DiskError{DiskError::Kind::other, {}, QStringLiteral("The drive is locked.")});
        return;
    }
    const QString type =
        m_tracker.cache().property(filesystem, UDisks2::blockInterface, "IdType").toString();
    // Mounted by someone else (the desktop's automounter, a second click) between the look and
    // the request: what was asked for is done.
    call(filesystem, UDisks2::filesystemInterface, QStringLiteral("Mount"), options,
         [type, completion = std::move(completion)](std::optional<DiskError> error) {
             if (error && goalReached(*error, QStringLiteral("Mount")))
                 error.reset();
             if (error) {
                 error->filesystem = type;
                 // udisksd mounts a type it has no driver for all the same; the kernel's answer
                 // ("wrong fs type, bad option, bad superblock") does not say so.
                 if (error->kind == DiskError::Kind::other && VolumeTrouble::isUnsupported(type))
                     error->kind = DiskError::Kind::unsupported;
             }
             completion(error);
         });
}

void UDisks2Requests::unmount(const QString& disk, DiskService::UnmountMode mode,
                              Completion completion)
{
    QVariantMap options;
    if (mode == DiskService::UnmountMode::force)
        options.insert(QStringLiteral("force"), true);
    const QString filesystem = m_tracker.filesystemOf(disk);
    if (m_tracker.isEncrypted(disk) && filesystem == disk) {
        // Locked: nothing of it is mounted.
        answer(std::move(completion), std::nullopt);
        return;
    }
    // Unmounted by someone else (the desktop, a terminal, a second click) between the look and
    // the request: what was asked for is done, and an eject goes on to power the disk down.
    call(filesystem, UDisks2::filesystemInterface, QStringLiteral("Unmount"), options,
         [completion = std::move(completion)](std::optional<DiskError> error) {
             if (error && goalReached(*error, QStringLiteral("Unmount")))
                 error.reset();
             completion(error);
         });
}

void UDisks2Requests::unlock(const QString& disk, const QString& passphrase, Completion completion)
{
    // The passphrase is an argument of the call and nothing else: the request's trace names
    // the method and the object only.
    request(disk, UDisks2::encryptedInterface, QStringLiteral("Unlock"),
            {passphrase, QVariant::fromValue(QVariantMap{})}, requestTimeoutMs,
            [completion = std::move(completion)](std::optional<DiskError> error,
                                                 const QDBusMessage&) { completion(error); });
}

void UDisks2Requests::lock(const QString& disk, Completion completion)
{
    if (!m_tracker.cleartextOf(disk)) {
        answer(std::move(completion), std::nullopt);
        return;
    }
    call(disk, UDisks2::encryptedInterface, QStringLiteral("Lock"), {}, std::move(completion));
}

#include "moc_UDisks2Requests.cpp"

#pragma once

#include "disks/DiskService.h"

#include <QDBusConnection>

class QDBusError;
class QDBusMessage;
class UDisks2Tracker;

// The requests to UDisks2: mount, unmount, unlock and lock of a tracked disk, and the one way to
// call the daemon, whose errors are translated here and nowhere else. Every completion runs
// exactly once, on the main thread, never inside the call that asked.
class UDisks2Requests final : public QObject
{
    Q_OBJECT
public:
    using Completion = DiskService::Completion;
    // No error and the answer, or the translated error.
    using Reply = std::function<void(std::optional<DiskError> error, const QDBusMessage& answer)>;

    UDisks2Requests(QDBusConnection bus, const UDisks2Tracker& tracker, QObject* parent = nullptr);

    // The one translation of UDisks2's errors into the program's terms. `method` tells apart the
    // catch-all error's meanings: a refused passphrase for Unlock, a device in use for Lock.
    static DiskError diskError(const QDBusError& error, const QString& method = {});
    // An error that says the request's goal already holds: Mount of a volume someone else
    // mounted meanwhile, Unmount of one someone else unmounted. The request has succeeded.
    static bool goalReached(const DiskError& error, const QString& method);

    void request(const QString& path, QLatin1StringView interface, const QString& method,
                 const QVariantList& arguments, int timeoutMs, Reply reply);
    // A request of the methods that take only an options dictionary, given a user's patience.
    void call(const QString& path, QLatin1StringView interface, const QString& method,
              const QVariantMap& options, Completion completion);
    // Answers without asking the daemon (nothing to do, or nothing that can be done), as a
    // request would: later, from the event loop.
    void answer(Completion completion, std::optional<DiskError> error);

    void mount(const QString& disk, Completion completion);
    void mountReadOnly(const QString& disk, Completion completion);
    void unmount(const QString& disk, DiskService::UnmountMode mode, Completion completion);
    void unlock(const QString& disk, const QString& passphrase, Completion completion);
    void lock(const QString& disk, Completion completion);

private:
    void mountWith(const QString& disk, const QVariantMap& options, Completion completion);

    QDBusConnection m_bus;
    const UDisks2Tracker& m_tracker;
};

#pragma once

#include "disks/DiskService.h"
#include "disks/UDisks2PropertyCache.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QHash>
#include <QSet>

class QDBusError;
class QDBusMessage;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

// The disk service on Linux: UDisks2 on the system bus. Keeps one property cache of UDisks2's
// objects and turns its changes into disk events. When udisksd goes away every disk disappears;
// when it (re)appears the objects are enumerated again, so drives come back without a restart.
class UDisks2Service final : public DiskService
{
    Q_OBJECT
public:
    using ManagedObjects = QMap<QDBusObjectPath, UDisks2PropertyCache::Interfaces>;

    explicit UDisks2Service(QDBusConnection bus = QDBusConnection::systemBus(),
                            QObject* parent = nullptr);

    bool connectToService(Reporting reporting) override;
    QString bsdName(const DiskHandle& disk) const override;
    std::optional<DiskDescription> description(const DiskHandle& disk) const override;
    std::optional<QString> outermostWholeDisk(const DiskHandle& disk) const override;
    std::optional<DiskHandle> diskForBsdName(const QString& bsdName) const override;
    bool reportingPresent() const override { return m_reportingPresent; }
    bool isRunning() const override { return m_running; }
    void mount(const DiskHandle& disk, Completion completion) override;
    void mountReadOnly(const DiskHandle& disk, Completion completion) override;
    void unmount(const DiskHandle& disk, UnmountMode mode, Completion completion) override;
    void eject(const DiskHandle& wholeDisk, Completion completion) override;
    DetachStep::Step detachStep(const DiskHandle& wholeDisk) const override;
    void unlock(const DiskHandle& disk, const QString& passphrase, Completion completion) override;
    void lock(const DiskHandle& disk, Completion completion) override;

    // The one translation of UDisks2's errors into the program's terms. `method` tells apart the
    // catch-all error's meanings: a refused passphrase for Unlock, a device in use for Lock.
    static DiskError diskError(const QDBusError& error, const QString& method = {});
    // An error that says the request's goal already holds: Mount of a volume someone else
    // mounted meanwhile, Unmount of one someone else unmounted. The request has succeeded.
    static bool goalReached(const DiskError& error, const QString& method);

    // The cleartext block of an open encrypted disk, none while it is locked (or not encrypted).
    std::optional<QString> cleartextOf(const QString& encrypted) const;

    // For the other users of the daemon (drive setup): what it has reported, the whole-disk walk
    // and the one way to call it. `reply` runs exactly once, on the main thread, with no error
    // and the answer, or the translated error.
    using Reply = std::function<void(std::optional<DiskError> error, const QDBusMessage& answer)>;
    const UDisks2PropertyCache& objects() const { return m_cache; }
    // Whether the daemon has answered the enumeration (with its objects or with an error):
    // `objects()` is then what there is to know.
    bool hasAnswered() const { return m_answered; }
    // The object path of the outermost whole disk carrying `path` (itself when it is one).
    QString outermostPath(const QString& path) const;
    void request(const QString& path, QLatin1StringView interface, const QString& method,
                 const QVariantList& arguments, int timeoutMs, Reply reply);

    // The service's messages, already unpacked. Public so that the translation of odd objects
    // can be checked without a bus. An enumeration is asked for, then answered.
    void applyEnumerationStarted();
    void applyManagedObjects(const ManagedObjects& objects);
    void applyInterfacesAdded(const QString& path, const UDisks2PropertyCache::Interfaces& added);
    void applyInterfacesRemoved(const QString& path, const QStringList& removed);
    void applyPropertiesChanged(const QString& path, const QString& interface,
                                const QVariantMap& changed, const QStringList& invalidated);
    void applyServiceLost();

private Q_SLOTS:
    // Connected by name: QDBusConnection::connect takes only slot signatures.
    void onInterfacesAdded(const QDBusMessage& message);
    void onInterfacesRemoved(const QDBusMessage& message);
    void onPropertiesChanged(const QDBusMessage& message);

private:
    void onOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void enumerate();

    void mountWith(const DiskHandle& disk, const QVariantMap& options, Completion completion);
    std::optional<QUuid> fallbackId(const QString& disk) const;
    void readHealth(const QString& drive, DiskDescription& d) const;
    static bool mountedReadOnly(const QString& mountPoint);
    void call(const QString& path, QLatin1StringView interface, const QString& method,
              const QVariantMap& options, Completion completion);
    void unmountAll(QStringList mounted, const QString& wholeDisk, Completion completion);
    void lockAll(QStringList open, const QString& wholeDisk, Completion completion);
    // Where a disk's file system is: its cleartext block when it is an open encrypted one.
    QString filesystemOf(const QString& disk) const;
    bool isEncrypted(const QString& path) const;
    QStringList disksOn(const QString& wholeDiskName) const;
    void noteBacking(const QString& path);
    void postError(Completion completion, const DiskError& error);
    void detach(const QString& wholeDisk, Completion completion);

    void reconcile(const QString& changed);
    void driveChanged(const QString& drive);
    bool isDisk(const QString& path) const;
    std::optional<QString> driveOf(const QString& path) const;
    bool sharesItsDevice(const std::optional<QString>& drive) const;

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    UDisks2PropertyCache m_cache;
    QSet<QString> m_disks; // block objects reported as appeared
    // Cleartext block -> the encrypted block it opens. A cleartext block is not a disk of its
    // own: its file system belongs to the encrypted disk, so the drive keeps one id whether it
    // is locked or open. Kept past the object's removal, to tell its disk that it was locked.
    QHash<QString, QString> m_backingOf;
    // Interfaces withdrawn while an enumeration was pending (object path -> names): its answer
    // may still hold them. Only those interfaces are dropped from it, so an object whose file
    // system was removed and created again (a reformat) keeps its other interfaces.
    QHash<QString, QSet<QString>> m_removedDuringEnumeration;
    quint64 m_enumeration = 0; // answers to older enumerations are stale
    bool m_enumerating = false;
    bool m_reportingPresent = false;
    bool m_answered = false;
    bool m_running = false; // the daemon has answered the enumeration and not gone since
    bool m_connected = false;
};

#pragma once

#include "disks/DiskService.h"
#include "disks/UDisks2EjectSequence.h"
#include "disks/UDisks2Requests.h"
#include "disks/UDisks2Tracker.h"

#include <QDBusConnection>

class QDBusMessage;
class QDBusServiceWatcher;

// The disk service on Linux: UDisks2 on the system bus. Follows the daemon (its messages, its
// going and coming back) and puts three parts together: the tracker of its objects, the
// requests, and the eject sequence. When udisksd goes away every disk disappears; when it
// (re)appears the objects are enumerated again, so drives come back without a restart.
class UDisks2Service final : public DiskService
{
    Q_OBJECT
public:
    using ManagedObjects = UDisks2Tracker::ManagedObjects;
    using Reply = UDisks2Requests::Reply;

    explicit UDisks2Service(QDBusConnection bus = QDBusConnection::systemBus(),
                            QObject* parent = nullptr);

    bool connectToService(Reporting reporting) override;
    QString bsdName(const DiskHandle& disk) const override;
    std::optional<DiskDescription> description(const DiskHandle& disk) const override;
    std::optional<QString> outermostWholeDisk(const DiskHandle& disk) const override;
    std::optional<DiskHandle> diskForBsdName(const QString& bsdName) const override;
    bool reportingPresent() const override { return m_tracker.reportingPresent(); }
    bool isRunning() const override { return m_running; }
    void mount(const DiskHandle& disk, Completion completion) override;
    void mountReadOnly(const DiskHandle& disk, Completion completion) override;
    void unmount(const DiskHandle& disk, UnmountMode mode, Completion completion) override;
    void eject(const DiskHandle& wholeDisk, Completion completion) override;
    DetachStep::Step detachStep(const DiskHandle& wholeDisk) const override;
    void unlock(const DiskHandle& disk, const QString& passphrase, Completion completion) override;
    void lock(const DiskHandle& disk, Completion completion) override;

    // The cleartext block of an open encrypted disk, none while it is locked (or not encrypted).
    std::optional<QString> cleartextOf(const QString& encrypted) const;

    // For the other users of the daemon (drive setup, repairs): what it has reported, the
    // whole-disk walk and the one way to call it (UDisks2Requests::request).
    const UDisks2PropertyCache& objects() const { return m_tracker.cache(); }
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

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    UDisks2Tracker m_tracker;
    UDisks2Requests m_requests;
    UDisks2EjectSequence m_ejects;
    quint64 m_enumeration = 0; // answers to older enumerations are stale
    bool m_answered = false;
    bool m_running = false; // the daemon has answered the enumeration and not gone since
    bool m_connected = false;
};

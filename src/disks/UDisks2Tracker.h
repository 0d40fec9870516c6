#pragma once

#include "disks/DiskService.h"
#include "disks/UDisks2PropertyCache.h"

#include <QDBusObjectPath>
#include <QHash>
#include <QObject>
#include <QSet>

// Which of UDisks2's objects are disks: keeps the property cache fed by the daemon's messages,
// ties each cleartext block to the encrypted block it opens, and reports disks as they appear,
// change and go. Answers the questions about them from what the daemon has already said.
class UDisks2Tracker final : public QObject
{
    Q_OBJECT
public:
    using ManagedObjects = QMap<QDBusObjectPath, UDisks2PropertyCache::Interfaces>;

    using QObject::QObject;

    const UDisks2PropertyCache& cache() const { return m_cache; }
    // True while the disks of an enumeration's answer are being reported.
    bool reportingPresent() const { return m_reportingPresent; }

    // The service's messages, already unpacked. An enumeration is asked for, then answered (or
    // refused); the daemon's loss drops everything.
    void enumerationStarted();
    void enumerationFailed();
    void managedObjects(const ManagedObjects& objects);
    void interfacesAdded(const QString& path, const UDisks2PropertyCache::Interfaces& added);
    void interfacesRemoved(const QString& path, const QStringList& removed);
    void propertiesChanged(const QString& path, const QString& interface,
                           const QVariantMap& changed, const QStringList& invalidated);
    void serviceLost();

    bool isTracked(const QString& disk) const { return m_disks.contains(disk); }
    QString bsdName(const QString& disk) const;
    std::optional<QString> outermostWholeDisk(const QString& disk) const;
    std::optional<QString> diskForBsdName(const QString& bsdName) const;
    // The object path of the outermost whole disk carrying `path` (itself when it is one).
    QString outermostPath(const QString& path) const;
    // The cleartext block of an open encrypted disk, none while it is locked (or not encrypted).
    std::optional<QString> cleartextOf(const QString& encrypted) const;
    // Where a disk's file system is: its cleartext block when it is an open encrypted one.
    QString filesystemOf(const QString& disk) const;
    bool isEncrypted(const QString& path) const;
    // The disks carried by the whole disk of that kernel name, in a stable order.
    QStringList disksOn(const QString& wholeDiskName) const;
    std::optional<QString> driveOf(const QString& path) const;

Q_SIGNALS:
    void diskAppeared(const QString& disk);
    void diskDisappeared(const QString& disk);
    void diskDescriptionChanged(const QString& disk);

private:
    void noteBacking(const QString& path);
    void reconcile(const QString& changed);
    void driveChanged(const QString& drive);
    bool isDisk(const QString& path) const;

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
    bool m_enumerating = false;
    bool m_reportingPresent = false;
};

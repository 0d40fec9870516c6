#pragma once

#include "setup/SetupDisks.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

class QDBusMessage;
class UDisks2PropertyCache;

// Drive setup's disk work through UDisks2 on the system bus: whole disks from the daemon's
// objects, Filesystem.Unmount, Block.Format with a GPT and PartitionTable.CreatePartitionAndFormat.
// Every call is asynchronous; the desktop's authentication agent may ask for a password.
class UDisks2SetupDisks final : public QObject, public SetupDisks
{
    Q_OBJECT
public:
    // System mount points and swap on a whole disk (kernel name); SystemMounts in production.
    using SystemUses = std::function<QStringList(const QString& disk)>;

    explicit UDisks2SetupDisks(QDBusConnection bus = QDBusConnection::systemBus(),
                               SystemUses systemUses = {}, QObject* parent = nullptr);

    void wholeDisks(ListCompletion completion) override;
    void unmount(const QString& device, Completion completion) override;
    void createPartitionTable(const QString& disk, Completion completion) override;
    void createVolume(const QString& disk, const VolumeLayout::Partition& partition,
                      VolumeCompletion completion) override;

    // The whole disks among UDisks2's objects, with what decides whether they may be erased.
    QList<WholeDisk> wholeDisks(const UDisks2PropertyCache& objects) const;

private:
    QString pathOf(const QString& device) const;
    void call(const QDBusMessage& message, std::function<void(const QDBusMessage& reply)> done,
              Completion failed);

    QDBusConnection m_bus;
    SystemUses m_systemUses;
    QHash<QString, QString> m_paths; // kernel name -> object path, from the last listing
};

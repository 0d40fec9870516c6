#pragma once

#include "setup/SetupDisks.h"

#include <QObject>

class UDisks2Service;

// Drive setup's disk work through the program's one UDisks2 adaptor: whole disks from what the
// daemon has reported, Filesystem.Unmount, Block.Format with a GPT and
// PartitionTable.CreatePartitionAndFormat. Every call is asynchronous; refusals read as they do
// everywhere else in the program.
class UDisks2SetupDisks final : public QObject, public SetupDisks
{
    Q_OBJECT
public:
    // System mount points and swap on a whole disk (kernel name); SystemMounts in production.
    using SystemUses = std::function<QStringList(const QString& disk)>;

    explicit UDisks2SetupDisks(UDisks2Service& service, SystemUses systemUses = {},
                               QObject* parent = nullptr);

    void wholeDisks(ListCompletion completion) override;
    void unmount(const QString& device, Completion completion) override;
    void createPartitionTable(const QString& disk, Completion completion) override;
    void createVolume(const QString& disk, const VolumeLayout::Partition& partition,
                      VolumeCompletion completion) override;

    // The whole disks among the daemon's objects now, with what decides whether they may be
    // erased.
    QList<WholeDisk> wholeDisks() const;

private:
    QString pathOf(const QString& device) const;

    UDisks2Service& m_service;
    SystemUses m_systemUses;
};

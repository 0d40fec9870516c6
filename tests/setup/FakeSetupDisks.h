#pragma once

#include "FakeDiskService.h"
#include "VirtualScheduler.h"
#include "setup/SetupDisks.h"

#include <QDir>

// Scripted disk work for the run's logic: answers on the scheduler (never inside the call),
// records what was asked, and makes each new volume appear in a FakeDiskService the way the
// real daemon reports a new partition with its file system.
class FakeSetupDisks final : public SetupDisks
{
public:
    FakeSetupDisks(VirtualScheduler& scheduler, FakeDiskService& service, QString mountRoot)
        : m_scheduler(scheduler), m_service(service), m_mountRoot(std::move(mountRoot))
    {
    }

    QList<WholeDisk> disks;
    QStringList calls;
    // Failures by call, e.g. "table sdb" or "volume 2"; the value is the message.
    QHash<QString, QString> failures;
    // New volumes come up mounted, as if an automounter had been quicker than the run.
    bool automount = true;
    // What the daemon says about mounting them by themselves (its HintAuto).
    bool hintAuto = true;

    void wholeDisks(ListCompletion completion) override
    {
        calls << "list";
        m_scheduler.post([completion, list = disks] { completion(list); });
    }

    void unmount(const QString& device, Completion completion) override
    {
        answer("unmount " + device, completion);
    }

    void createPartitionTable(const QString& disk, Completion completion) override
    {
        answer("table " + disk, completion);
    }

    void createVolume(const QString& disk, const VolumeLayout::Partition& p,
                      VolumeCompletion completion) override
    {
        const int number = ++m_partitions;
        calls << QStringLiteral("volume %1 %2 %3 %4+%5")
                     .arg(disk, p.fileSystem, p.label)
                     .arg(p.offset >> 20)
                     .arg(p.size >> 20);
        const QString failure = failures.value(QStringLiteral("volume %1").arg(number));
        const QString device = disk + QString::number(number);
        m_scheduler.post([=, this] {
            if (!failure.isEmpty()) {
                completion(failure, {});
                return;
            }
            const QString uuid =
                QStringLiteral("0b9c5a3e-0000-4a2b-9c3d-%1").arg(number, 12, 10, QChar(u'0'));
            FakeDiskService::Disk volume = FakeDiskService::volume(device, p.label, uuid, disk);
            volume.description->mediaSize = p.size;
            volume.description->autoMount = hintAuto;
            if (automount)
                volume.description->volumePath = mountPoint(p.label);
            m_service.add(device, volume);
            completion(std::nullopt, device);
        });
    }

    // A mount point in the test's scratch folder, made as a real daemon would.
    QUrl mountPoint(const QString& label) const
    {
        QDir().mkpath(m_mountRoot + "/" + label);
        return QUrl::fromLocalFile(m_mountRoot + "/" + label);
    }

private:
    void answer(const QString& call, Completion completion)
    {
        calls << call;
        m_scheduler.post([completion, failure = failures.value(call)] {
            completion(failure.isEmpty() ? SetupDisks::Error() : SetupDisks::Error(failure));
        });
    }

    VirtualScheduler& m_scheduler;
    FakeDiskService& m_service;
    QString m_mountRoot;
    int m_partitions = 0;
};

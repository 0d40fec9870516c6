#pragma once

#include "model/Drive.h"
#include "platform/Scheduler.h"
#include "setup/DiskSetup.h"
#include "setup/SetupDisks.h"
#include "setup/VolumeLayout.h"

#include <QHash>
#include <QObject>
#include <QSet>

// One erase-and-build of one disk, step by step on the main thread: check that the disk is still
// the one chosen and no system disk, plan the partitions, unmount, write the partition table, add
// the volumes, wait for them to mount, set them up, make the project. Every ending goes through
// finish(), which lifts the policy suspension before the completion runs.
class SetupRun : public QObject
{
    Q_OBJECT
public:
    struct Services {
        SetupDisks& disks;
        DiskManager& manager;
        ConfigStore& store;
        MediaSettings& media;
        Scheduler& scheduler;
    };

    // `ended` runs just before the completion; the run may be deleted then.
    SetupRun(Services services, DriveTemplate tmpl, QString project, PhysicalDisk disk,
             DiskSetup::Progress progress, DiskSetup::Completion completion,
             std::function<void()> ended);
    ~SetupRun() override;

    void start();

private:
    struct Created {
        VolumeLayout::Partition partition;
        QString device;
    };

    void checkDisk(const QList<SetupDisks::WholeDisk>& disks);
    void unmountNext();
    void erase();
    void addVolume(qsizetype index);
    void waitForMounts(int attempt);
    void setUpVolumes();
    void createProject();
    void setUp(const VolumeLayout::Partition& partition, const Drive& drive);
    void finish(const std::optional<QString>& message);
    void log(const QString& line);
    bool multiVolume() const { return m_layout.scheme == VolumeLayout::Scheme::multiVolume; }

    Services m_services;
    DriveTemplate m_template;
    QString m_project;
    PhysicalDisk m_disk;
    DiskSetup::Progress m_progress;
    DiskSetup::Completion m_completion;
    std::function<void()> m_ended;

    VolumeLayout m_layout;
    QStringList m_toUnmount;
    QList<Created> m_created;        // in creation order
    QHash<QString, Drive> m_mounted; // device -> the mounted drive found for it
    QSet<QString> m_mountRequested;  // devices whose mount request has not been answered
    QStringList m_setUpIDs;          // drive ids, template order
    std::optional<Scheduler::Token> m_wait;
    bool m_finished = false;
};

#pragma once

#include "disks/DiskService.h"

#include <QHash>

// A scripted disk service: tests add, change and remove disks and the fake reports them as the
// real service would, synchronously.
class FakeDiskService final : public DiskService
{
    Q_OBJECT
public:
    struct Disk {
        QString bsdName;
        std::optional<DiskDescription> description = DiskDescription{};
        std::optional<QString> wholeDisk;
    };

    bool reachable = true;
    int connectCount = 0;

    bool connectToService() override;
    QString bsdName(const DiskHandle& disk) const override;
    std::optional<DiskDescription> description(const DiskHandle& disk) const override;
    std::optional<QString> outermostWholeDisk(const DiskHandle& disk) const override;
    std::optional<DiskHandle> diskForBsdName(const QString& bsdName) const override;

    // Adds (or replaces) a disk under `handle` and reports it as appeared.
    void add(const DiskHandle& handle, const Disk& disk);
    void change(const DiskHandle& handle, const Disk& disk);
    void remove(const DiskHandle& handle);

    // A mountable, external volume with a UUID: the common case that tests vary.
    static Disk volume(const QString& bsdName, const QString& name, const QString& uuid,
                       const QString& wholeDisk = {});

private:
    QHash<DiskHandle, Disk> m_disks;
};

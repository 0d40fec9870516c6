#pragma once

#include <QString>
#include <QStringList>

// Which whole disks carry this computer's own file systems, as the kernel sees them now: the
// mounts of "/" and of the system folders (/boot, /usr, /var, /home…) and the active swap areas,
// followed down through device mapper and RAID layers and partitions to the disks beneath.
// UDisks2's "system" flag is a guess from the bus a disk hangs on; a computer started from a USB
// disk has its system on a removable drive, and erasing that must still be impossible.
class SystemMounts
{
public:
    // The roots stand in for /proc and /sys (tests give a made-up tree).
    explicit SystemMounts(QString procRoot = QStringLiteral("/proc"),
                          QString sysRoot = QStringLiteral("/sys"));

    // The system mount points on `disk` (a whole disk's kernel name), and "swap" when swapping
    // happens on it. Reads kernel tables only: quick, never waits for a device.
    QStringList uses(const QString& disk) const;

    // True for "/" and for mount points at or below a system folder.
    static bool isSystemPath(const QString& mountPoint);

private:
    struct Mount {
        QString device; // kernel name; empty when it is no block device
        QString mountPoint;
    };

    QList<Mount> mounts() const;
    QString deviceOf(const QString& majorMinor, const QString& source) const;
    QStringList wholeDisksUnder(const QString& device, int depth = 0) const;

    QString m_procRoot;
    QString m_sysRoot;
};

#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// One mountable volume or network share as the user sees it. Identity is `id`; equality compares
// every field so that a republished list can be told apart from an unchanged one.
struct Drive {
    enum class Kind { local, network };

    QString id;                          // upper-case volume UUID, or "net:" + share UUID
    QString bsdName;                     // kernel device name (sdb1, loop0p1); empty for shares
    std::optional<QString> physicalDisk; // outermost whole disk (sdb, loop0); absent for shares
    QString name;
    std::optional<QUrl> mountURL; // present exactly while mounted
    qint64 size = 0;              // media size in bytes; 0 for shares
    Kind kind = Kind::local;
    // An encrypted volume: its id is the encrypted container's, so it stays the same drive
    // whether it is locked or open. While locked it has no file system to mount yet.
    bool encrypted = false;
    bool locked = false;
    // The file system's type as the system names it ("exfat", "ntfs", "hfsplus"); empty for
    // shares. Mounted read-only (by the medium, the kernel or on request); the medium itself
    // allows no writes.
    QString filesystem;
    bool readOnly = false;
    bool writeProtected = false;
    // What the drive's own health check (SMART) last said, as the disk service holds it.
    enum class Health { unknown, good, badSectors, failing };
    Health health = Health::unknown;

    bool isMounted() const { return mountURL.has_value(); }

    friend bool operator==(const Drive&, const Drive&) = default;
};

// The result of an unmount that did not happen.
struct UnmountFailure {
    Drive drive;
    bool busy = false; // the volume is in use
    QString message;
    QStringList blockingApps; // filled by the batch layer, empty from the primitives

    friend bool operator==(const UnmountFailure&, const UnmountFailure&) = default;
};

#pragma once

#include "setup/DriveTemplate.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

// The partitions a setup run creates for a template, worked out before anything is erased.
// Linux cannot write APFS, so the multi-volume scheme becomes one GPT partition per volume, each
// with its own Linux file system and a fixed size: its quota, else its reserve, else an equal
// share of the space the others leave. "EXFAT" and every other scheme make one partition over
// the whole disk with the first volume (exFAT, or ext4).
struct VolumeLayout {
    enum class Scheme { multiVolume, exfat, ext4 };

    struct Partition {
        DriveTemplate::Volume volume; // name already expanded
        QString fileSystem;           // UDisks2's type name: "ext4", "exfat"
        QString label;                // the volume name, cut to what the file system holds
        QString partitionName;        // the volume name, cut to what GPT holds
        QString partitionType;        // GPT type GUID
        qint64 offset = 0;            // bytes from the start of the disk
        qint64 size = 0;              // bytes

        friend bool operator==(const Partition&, const Partition&) = default;
    };

    Scheme scheme = Scheme::ext4;
    QString formatName; // the file system as log lines name it: "ext4", "ExFAT"
    QList<Partition> partitions;
    bool skippedExtraVolumes = false; // a one-partition scheme was given several volumes

    // Letter case of the scheme does not matter.
    static Scheme schemeOf(const QString& scheme);

    // The layout of `volumes` on the disk `diskID` of `diskSize` bytes, or the message that
    // ends the run before anything is erased (a size that is not a size, volumes that do not
    // fit, a volume name that looks like a path).
    static std::variant<VolumeLayout, QString> plan(const QString& scheme,
                                                    const QList<DriveTemplate::Volume>& volumes,
                                                    const QString& diskID, qint64 diskSize);

    // `name` cut at a character boundary to the longest label `fileSystem` holds.
    static QString fitLabel(const QString& name, const QString& fileSystem);

    // What `scheme` builds here, in words: "ext4, 7 volumes", "exFAT, 1 volume".
    static QString describe(const QString& scheme, qsizetype volumeCount);
    // The volumes that `scheme` creates: all of them, or the first only for a one-partition
    // scheme.
    static QList<DriveTemplate::Volume> created(const QString& scheme,
                                                const QList<DriveTemplate::Volume>& volumes);
    // The created volumes, each named as its file system will store it.
    static QStringList labels(const QString& scheme, const QList<DriveTemplate::Volume>& volumes);
    // Names that the file system would cut to the same label, as a message naming them; nothing
    // when every label is distinct.
    static std::optional<QString> labelClash(const QString& scheme,
                                             const QList<DriveTemplate::Volume>& volumes);

    // Partitions start on whole MiB, as partitioning tools place them; the first MiB holds the
    // partition table, the last one its backup copy.
    static constexpr qint64 alignment = 1024 * 1024;
};

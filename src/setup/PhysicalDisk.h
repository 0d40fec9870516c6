#pragma once

#include <QString>
#include <QStringList>

// A whole external disk that drive setup may erase, as the setup sheet offers it.
struct PhysicalDisk {
    QString id;    // kernel name of the whole disk (sdb, loop3): the erase target
    QString model; // vendor and model, else `id`
    qint64 size = 0;
    QStringList volumes; // names of the drives the disk tracker lists on it
    // What the disk was when it was listed (its drive, or a loop device's backing file). The
    // kernel reuses names: a run checks this before erasing, so that a disk swapped meanwhile
    // under the same name is never erased by mistake.
    QString identity;

    friend bool operator==(const PhysicalDisk&, const PhysicalDisk&) = default;
};

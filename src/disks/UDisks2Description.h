#pragma once

#include "disks/DiskService.h"

class UDisks2Tracker;

// A tracked disk described in the program's terms from what UDisks2 reports of its block, its
// drive and, for an open encrypted disk, the file system inside.
namespace UDisks2Description
{

// None for an object that is not a tracked disk.
std::optional<DiskDescription> of(const UDisks2Tracker& tracker, const QString& disk);

} // namespace UDisks2Description

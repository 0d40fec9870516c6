/*
 * Defines the disk log category; debug messages stay off by default.
 */
#include "disks/DisksLog.h"

Q_LOGGING_CATEGORY(lcDisks, "berthline.disks", QtInfoMsg)

/*
 * Log category that stays silent below info until a rule lowers it.
 */
#include "volumes/VolumesLog.h"

Q_LOGGING_CATEGORY(lcVolumes, "berthline.volumes", QtInfoMsg)

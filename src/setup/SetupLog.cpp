/*
 * Defines the drive setup logging category, enabled from info level upwards.
 */
#include "setup/SetupLog.h"

Q_LOGGING_CATEGORY(lcSetup, "berthline.setup", QtInfoMsg)

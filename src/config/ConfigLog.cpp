/*
 * Defines the "berthline.config" logging category, which by default lets through messages from
 * info level up.
 */
#include "config/ConfigLog.h"

Q_LOGGING_CATEGORY(lcConfig, "berthline.config", QtInfoMsg)

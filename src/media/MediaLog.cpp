/*
 * Defines the logging category for media messages, enabled from info level up.
 */
#include "media/MediaLog.h"

Q_LOGGING_CATEGORY(lcMedia, "berthline.media", QtInfoMsg)

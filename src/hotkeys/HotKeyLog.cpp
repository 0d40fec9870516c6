/*
 * Defines the log category, which drops messages below info level by default.
 */
#include "hotkeys/HotKeyLog.h"

Q_LOGGING_CATEGORY(lcHotKeys, "berthline.hotkeys", QtInfoMsg)

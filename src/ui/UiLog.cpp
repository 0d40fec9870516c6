/*
 * Defines the log category; debug output is off by default.
 */
#include "ui/UiLog.h"

Q_LOGGING_CATEGORY(lcUi, "berthline.ui", QtInfoMsg)

/*
 * Defines the control window's logging category; debug messages are off by default.
 */
#include "control/ControlLog.h"

Q_LOGGING_CATEGORY(lcControl, "berthline.control", QtInfoMsg)

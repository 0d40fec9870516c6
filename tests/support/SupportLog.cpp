/*
 * Defines the log category of the test support code; debug messages are off by default.
 */
#include "SupportLog.h"

Q_LOGGING_CATEGORY(lcSupport, "berthline.tests.support", QtInfoMsg)

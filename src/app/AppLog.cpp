#include "app/AppLog.h"

// Traces are off unless QT_LOGGING_RULES asks for them.
Q_LOGGING_CATEGORY(lcApp, "berthline.app", QtInfoMsg)

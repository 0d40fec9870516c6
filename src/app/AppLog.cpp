#include "app/AppLog.h"

<<<<<<< HEAD
=======
// Traces are off unless QT_LOGGING_RULES asks for them.
>>>>>>> shell
Q_LOGGING_CATEGORY(lcApp, "berthline.app", QtInfoMsg)

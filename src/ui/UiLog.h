#pragma once

#include <QLoggingCategory>

// The folder's log: QT_LOGGING_RULES="berthline.ui.debug=true" turns on its trace.
Q_DECLARE_LOGGING_CATEGORY(lcUi)

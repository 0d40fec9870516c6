#pragma once

#include <QLoggingCategory>

// The folder's log: QT_LOGGING_RULES="berthline.volumes.debug=true" turns on its trace.
Q_DECLARE_LOGGING_CATEGORY(lcVolumes)

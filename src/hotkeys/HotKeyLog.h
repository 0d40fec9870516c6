#pragma once

#include <QLoggingCategory>

// berthline.hotkeys: registrations, refused grabs and the choice of back end.
Q_DECLARE_LOGGING_CATEGORY(lcHotKeys)

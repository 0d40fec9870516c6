#pragma once

#include <QLoggingCategory>

// The application shell's trace: single instance, hand-overs, login item.
Q_DECLARE_LOGGING_CATEGORY(lcApp)

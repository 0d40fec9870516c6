#pragma once

#include <QLoggingCategory>

// The log of the shared test beds: what failed in setting one up, and the logs a failed test
// prints.
Q_DECLARE_LOGGING_CATEGORY(lcSupport)

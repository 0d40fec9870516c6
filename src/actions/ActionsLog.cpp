/*
 * Defines the logging category for actions, which drops debug messages by default.
 */
#include "actions/ActionsLog.h"

Q_LOGGING_CATEGORY(lcActions, "berthline.actions", QtInfoMsg)

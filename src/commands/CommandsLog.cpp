/*
 * Defines the commands' log category; debug messages are off by default.
 */
#include "commands/CommandsLog.h"

Q_LOGGING_CATEGORY(lcCommands, "berthline.commands", QtInfoMsg)

/*
 * Defines the network logging category, with debug messages off by default.
 */
#include "network/NetworkLog.h"

Q_LOGGING_CATEGORY(lcNetwork, "berthline.network", QtInfoMsg)

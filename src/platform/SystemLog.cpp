#include "platform/SystemLog.h"

#include "LanterlyConfig.h"

Q_LOGGING_CATEGORY(lcMain, LANTERLY_APP_ID ".main", QtInfoMsg)

#pragma once

#include <QLoggingCategory>

// The system log of the application: category "<application id>.main", info level and above.
// Bridge search progress is written here with qCInfo(lcMain).
Q_DECLARE_LOGGING_CATEGORY(lcMain)

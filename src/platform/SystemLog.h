#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

// The system log of the application: category "<application id>.main", info level and above.
// It is the one console path: every console line goes through consoleLine(), so the logging
// rules (QT_LOGGING_RULES) silence or keep all of them alike, and nothing is printed twice.
Q_DECLARE_LOGGING_CATEGORY(lcMain)

// One console line, as info of lcMain. Never pass anything that holds the API key.
void consoleLine(const QString &line);

// Installs the console's message handler: info lines of lcMain go to standard output as they
// are, one each and at once; every other message goes on to the handler installed before,
// which is returned so that it can be put back.
QtMessageHandler installConsoleOutput();

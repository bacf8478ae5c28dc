#pragma once

#include <QString>
#include <QStringList>

class AppSettings;

// "Send Debug Data": the diagnostic script writes a local report of the system facts it
// gathers and of the in-app log, and prints the report's path; nothing leaves the machine.

// The in-app log as it may go into a report: every occurrence of the key replaced.
QStringList maskedLog(const QStringList &log, const QString &apiKey);

// Runs the diagnostic script (send_debug.rb in scriptsDir) in the background with the masked
// in-app log and the toolkit version; the report's path (or why there is none) is added to the
// in-app log and printed.
void sendDebugData(AppSettings &settings, const QString &scriptsDir);

#pragma once

#include <QString>
#include <functional>

class AppSettings;

// Lines for the in-app log from any thread: each is appended on the GUI thread, in order, as
// long as settings exists.
std::function<void(const QString &)> inAppLog(AppSettings *settings);

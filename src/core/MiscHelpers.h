#pragma once

#include "platform/CancelToken.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Runs fn on the global thread pool; returns at once.
void BG(std::function<void()> fn);

// Runs fn on the GUI thread after the work running now has finished; never in place, not even
// when called on the GUI thread.
void UI(std::function<void()> fn);

class AppSettings;

// Runs the script resource "<scriptsDir>/<script>.rb" with "/usr/bin/env ruby <path> <args...>"
// and returns its standard output (UTF-8). "" when the script or the interpreter is missing.
// Blocks: call it through BG only. Raising cancel kills the script at once; what it wrote so far
// is returned.
QString run_script(const QString &scriptsDir, const QString &script, const QStringList &args = {},
    const CancelToken &cancel = {});

// A token raised when the application is about to quit (its event loop has ended).
CancelToken cancelledAtQuit();

// Lines for the in-app log from any thread: each is appended on the GUI thread, in order, as
// long as settings exists.
std::function<void(const QString &)> inAppLog(AppSettings *settings);

// Directory that holds the application's script resources: beside the executable in a build
// tree, else under the installed data directory.
QString scriptsDirectory();

// The application's release version (from the build), e.g. "1.0.0".
std::optional<QString> releaseVersionNumber();

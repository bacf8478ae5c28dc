#pragma once

#include "platform/CancelToken.h"

#include <QString>
#include <QStringList>

// Runs the script resource "<scriptsDir>/<script>.rb" with "/usr/bin/env ruby <path> <args...>"
// and returns its standard output (UTF-8). "" when the script or the interpreter is missing.
// Blocks: call it through BG only. Raising cancel kills the script at once; what it wrote so far
// is returned.
QString run_script(const QString &scriptsDir, const QString &script, const QStringList &args = {},
    const CancelToken &cancel = {});

// Directory that holds the application's script resources: beside the executable in a build
// tree, else under the installed data directory.
QString scriptsDirectory();

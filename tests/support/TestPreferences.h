#pragma once

// Header-only: the preferences every test of one executable shares, in Qt's test location
// (QStandardPaths::setTestModeEnabled(true) must come first). Tests hand it to what they
// build, as the program's composition root hands down its own.

#include "platform/Preferences.h"

inline Preferences &testPreferences()
{
    static Preferences prefs(Preferences::defaultFilePath());
    return prefs;
}

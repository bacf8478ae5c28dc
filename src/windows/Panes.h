#pragma once

class AppSettings;
class GlobalShortcuts;
class QWidget;

// The contents of the settings window's five panes, built once at start-up.
QWidget *makeConnectionPane(AppSettings *settings);
QWidget *makeAdvancedPane(AppSettings *settings);
QWidget *makeLightsPane(AppSettings *settings);
QWidget *makeHotkeysPane(AppSettings *settings, GlobalShortcuts *shortcuts);
QWidget *makeSupportPane(AppSettings *settings);

// The first-run welcome window; a new opening replaces an open one.
void showWelcomeWindow();
// The debug window with the in-app log; a new opening replaces an open one.
void showDebugWindow();

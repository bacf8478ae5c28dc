#pragma once

class AppDelegate;
class AppSettings;
class Preferences;
class WelcomeView;
class GlobalShortcuts;
class QWidget;

// The contents of the settings window's five panes, built once at start-up.
// core connects and disconnects from the pane (none: its buttons only change the form).
QWidget *makeConnectionPane(AppSettings *settings, AppDelegate *core);
QWidget *makeAdvancedPane(AppSettings *settings);
QWidget *makeLightsPane(AppSettings *settings);
QWidget *makeHotkeysPane(AppSettings *settings, GlobalShortcuts *shortcuts);
QWidget *makeSupportPane(AppSettings *settings);

// The first-run welcome window; a new opening replaces an open one. Its view records in
// prefs that the welcome was seen and asks for the panel through its panelRequested signal.
WelcomeView *showWelcomeWindow(Preferences &prefs);
// The debug window with the in-app log of settings; a new opening replaces an open one.
void showDebugWindow(AppSettings *settings);

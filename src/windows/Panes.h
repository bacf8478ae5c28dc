#pragma once

#include <QString>

class BridgeLink;
class AppSettings;
class DebugView;
class Preferences;
class WelcomeView;
class WindowSlot;
class GlobalShortcuts;
class QWidget;

// The contents of the settings window's five panes, built once at start-up.
// link connects, disconnects and searches from the pane (none: its buttons only change the form);
// the version line opens the debug window in debugWindow; scriptsDir holds the diagnostic script.
QWidget *makeConnectionPane(
    AppSettings *settings, BridgeLink *link, WindowSlot &debugWindow, const QString &scriptsDir);
QWidget *makeAdvancedPane(AppSettings *settings);
QWidget *makeLightsPane(AppSettings *settings);
QWidget *makeHotkeysPane(AppSettings *settings, GlobalShortcuts *shortcuts);
QWidget *makeSupportPane(AppSettings *settings);

// The first-run welcome window, shown in slot (it replaces the one there). Its view records in
// prefs that the welcome was seen and asks for the panel through its panelRequested signal.
WelcomeView *showWelcomeWindow(WindowSlot &slot, Preferences &prefs);
// The debug window with the in-app log of settings, shown in slot (it replaces the one there);
// its "Send Debug Data" runs the diagnostic script in scriptsDir.
DebugView *showDebugWindow(WindowSlot &slot, AppSettings *settings, const QString &scriptsDir);

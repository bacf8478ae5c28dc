#pragma once

#include "windows/WindowSlot.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

class AppDelegate;
class ContentView;
class GlobalShortcuts;
class PreferencesWindowController;
class QIcon;
class QMenu;
class StatusBarMenuWindowController;
class SystemPower;
class TrayHostWatcher;
class WelcomeView;

// The desktop half of the application controller: builds everything at start-up in its fixed
// order around the core (AppDelegate), and owns the tray icon, its context menu, the panel
// window, the settings window and the welcome and debug windows for the life of the process.
// scriptsDir holds the diagnostic script that "Send Debug Data" runs.
class AppShell final : public QObject
{
    Q_OBJECT
public:
    AppShell(AppDelegate &core, const QString &scriptsDir, QObject *parent = nullptr);
    ~AppShell() override;
    Q_DISABLE_COPY_MOVE(AppShell)

    // Start-up, once, on the GUI thread; returns without waiting for the bridge.
    void applicationDidFinishLaunching();

    // The tray icon was clicked. A right click, or a left click with Control held, closes the
    // panel and shows the context menu; a left click opens or closes the panel. The menu is
    // the icon's own: StatusNotifierItem trays draw it themselves (through DBusMenu); on an
    // X11 tray it opens under the icon.
    void togglePopover(QSystemTrayIcon::ActivationReason reason, Qt::KeyboardModifiers modifiers);

    // Context menu actions.
    void allOff();
    // The timed all-off; the menu's items carry their minutes (5, 30, 60) as their data.
    void allOffInMinutes(qint64 minutes);
    void openSettings();
    void openHelp();
    void openFeedback();
    // A hotkey action asked for by name (from the command line's --action).
    void performAction(const QString &name);

    // Repositions the panel to that height, on a later event-loop turn.
    void resizePlease(qint64 height);

    // Counts one opening of the panel by a left click and shows or hides the review request.
    void countPanelOpening();

    // Shows the welcome window; when the user is done there, the panel opens.
    void showWelcomeWindow();

    // The tray image with that name; "Icon_Lamp0" for a name we have no image for.
    static QIcon statusIcon(const QString &name);

    // Null under Wayland until a tray is there to show it.
    QSystemTrayIcon *statusBarItem() const { return m_statusBarItem; }
    // Whether the desktop has shown no system tray so far.
    bool trayMissing() const { return m_trayMissing; }
    QMenu *contextMenu() const { return m_contextMenu; }
    StatusBarMenuWindowController *windowController() const { return m_windowController; }
    // The settings window with its panes, built at the first call after start-up began (it is
    // not needed before its first show).
    PreferencesWindowController *preferencesWindowController();
    bool preferencesWindowBuilt() const { return m_preferencesWindowController != nullptr; }
    GlobalShortcuts *globalShortcuts() const { return m_shortcuts; }
    SystemPower *systemPower() const { return m_power; }
    ContentView *contentView() const { return m_contentView; }
    // The last welcome and debug windows shown, open or closed; null before the first.
    QWidget *welcomeWindow() const { return m_welcomeWindow.window(); }
    QWidget *debugWindow() const { return m_debugWindow.window(); }

private:
    void fileNotifications();
    void watchForTray();
    void createStatusItem();
    void buildContextMenu();
    void trayArrived();
    void reportNoTray();

    AppDelegate &m_core;
    QString m_scriptsDir;
    WindowSlot m_welcomeWindow;
    WindowSlot m_debugWindow;
    SystemPower *m_power = nullptr;
    GlobalShortcuts *m_shortcuts = nullptr;
    ContentView *m_contentView = nullptr; // owned by the panel window once that exists
    PreferencesWindowController *m_preferencesWindowController = nullptr;
    QSystemTrayIcon *m_statusBarItem = nullptr;
    StatusBarMenuWindowController *m_windowController = nullptr;
    QMenu *m_contextMenu = nullptr;
    TrayHostWatcher *m_trayWatcher = nullptr;
    QPointer<WelcomeView> m_welcome;
    bool m_trayMissing = false;
};

#pragma once

#include "shell/PanelPlacement.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class EventMonitor;
class PanelWindow;
class Preferences;
class QPropertyAnimation;
class QScreen;
class QSystemTrayIcon;
class QWidget;
class QWindow;

// The panel window under the tray icon: opens it with activation at the active tab's height,
// fades it out on close (where the platform has window opacity; Wayland has none), closes it when
// the user turns to another application (not when one of Lanterly's own windows, alerts or menus
// takes the focus), and stores the panel's height for the tab that "activePanel" names whenever the
// user drags it to another height.
//
// Under Wayland no client places its own windows: the panel is a fixed-size window, which
// tiling compositors float, and it goes where the compositor puts floating windows.
class StatusBarMenuWindowController final : public QObject
{
    Q_OBJECT
public:
    // content is hosted by the panel window (which takes it over); statusItem may be null.
    StatusBarMenuWindowController(QSystemTrayIcon *statusItem, QWidget *content, Preferences &prefs,
        QObject *parent = nullptr);
    ~StatusBarMenuWindowController() override;
    Q_DISABLE_COPY_MOVE(StatusBarMenuWindowController)

    void showWindow();
    void close();
    // Places the panel at height h (0 or less: 280) on a later event-loop turn.
    void repositionWindow(double preferredHeight);

    // True from the end of showWindow() until the fade-out of close() has finished.
    bool isShown() const { return m_isShown; }
    qint64 preferredHeight() const { return m_preferredHeight; }
    void setPreferredHeight(qint64 height) { m_preferredHeight = height; }

    // Where the pointer was at the click that opens the panel; stands for the icon on trays
    // that do not tell where the icon is.
    void setClickPosition(std::optional<QPoint> pos) { m_clickPosition = pos; }

    PanelWindow *window() const { return m_window; }
    // The tray icon, once there is one (under Wayland it may come after the panel).
    void setStatusItem(QSystemTrayIcon *statusItem);
    // Whether closing fades the panel out (the platform can make windows translucent).
    bool fades() const { return m_fades; }

    // The placement the panel would get now at height h.
    PanelPlacement placementFor(double preferredHeight) const;

    // Stores the panel's height (at least 200) under the key that "activePanel" names.
    void windowDidResize(int contentHeight);

    static constexpr int kFadeMilliseconds = 250;

private:
    void startMonitoringClicks();
    void finishClose();

    QPointer<QSystemTrayIcon> m_statusItem;
    Preferences &m_prefs;
    PanelWindow *m_window = nullptr;
    QPropertyAnimation *m_fade = nullptr;
    std::unique_ptr<EventMonitor> m_eventMonitor;
    std::optional<QPoint> m_clickPosition;
    qint64 m_preferredHeight = 320;
    bool m_isShown = false;
    bool m_fades = true;
    bool m_placesItself = true; // false under Wayland: the compositor places windows
};

/*
 * Opens and closes the panel window for the tray icon. showWindow places it through placePanel,
 * broadcasts BeginMenuTracking and starts an EventMonitor whose callback calls close. close
 * broadcasts EndMenuTracking and then either hides the window at once or fades its opacity to
 * zero; finishClose then hides it, restores opacity and drops the monitor. Under Wayland there is
 * no fade, and the window gets only a fixed size, never a position. Heights the user drags the
 * window to are stored per tab in the preferences.
 */
#include "shell/StatusBarMenuWindowController.h"

#include "core/Dispatch.h"
#include "platform/Preferences.h"
#include "shell/EventMonitor.h"
#include "shell/MenuTrackingBroadcast.h"
#include "shell/PanelWindow.h"

#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>
#include <algorithm>

StatusBarMenuWindowController::StatusBarMenuWindowController(
    QSystemTrayIcon *statusItem, QWidget *content, Preferences &prefs, QObject *parent)
    : QObject(parent)
    , m_statusItem(statusItem)
    , m_prefs(prefs)
    , m_window(new PanelWindow)
{
    m_window->setContentWidget(content);
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    // Both flags are set once, from the platform name at construction; every later show, close and
    // reposition reads them.
    m_fades = !wayland;
    m_placesItself = !wayland;
    connect(m_window, &PanelWindow::contentHeightChanged, this,
        &StatusBarMenuWindowController::windowDidResize);

    m_fade = new QPropertyAnimation(m_window, "windowOpacity", this);
    m_fade->setDuration(kFadeMilliseconds);
    m_fade->setEndValue(0.0);
    connect(
        m_fade, &QPropertyAnimation::finished, this, &StatusBarMenuWindowController::finishClose);
}

StatusBarMenuWindowController::~StatusBarMenuWindowController()
{
    // The monitor, whose callback closes the panel, is released before the window is deleted.
    m_eventMonitor.reset();
    // The window was created without a Qt parent, so the controller deletes it itself.
    delete m_window;
}

void StatusBarMenuWindowController::setStatusItem(QSystemTrayIcon *statusItem)
{
    m_statusItem = statusItem;
}

void StatusBarMenuWindowController::showWindow()
{
    // A fade still running would hide the panel we are about to show.
    if (m_fade->state() == QAbstractAnimation::Running)
        m_fade->stop();

    MenuTrackingBroadcast::post(MenuTrackingBroadcast::beginMenuTracking);

    // Placed before it is mapped, so it does not appear somewhere else first.
    const PanelPlacement placement = placementFor(double(m_preferredHeight));
    // The grip goes in the corner facing away from the icon: at the top when the panel opens above
    // the icon.
    m_window->setGripAtTop(placement.above);
    if (m_placesItself)
        m_window->setGeometry(placement.frame);
    else
        m_window->setFixedPanelSize(placement.frame.size());
    // A fade stopped part-way can leave the opacity below 1; this resets it before the window
    // appears.
    if (m_fades)
        m_window->setWindowOpacity(1.0);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();

    startMonitoringClicks();
    m_isShown = true;
}

void StatusBarMenuWindowController::startMonitoringClicks()
{
    QPointer<StatusBarMenuWindowController> self(this);
    // The QPointer keeps a monitor event that arrives after the controller is gone from calling
    // into it.
    m_eventMonitor = std::make_unique<EventMonitor>([self] {
        if (self)
            self->close();
    });
    m_eventMonitor->start();
}

void StatusBarMenuWindowController::close()
{
    // Ignored while hidden or already fading, so a run of outside clicks sends EndMenuTracking
    // only once per opening.
    if (!m_isShown || m_fade->state() == QAbstractAnimation::Running)
        return;
    MenuTrackingBroadcast::post(MenuTrackingBroadcast::endMenuTracking);
    if (!m_fades) {
        finishClose();
        return;
    }
    // The fade runs from the present opacity to 0; its finished signal then calls finishClose.
    m_fade->setStartValue(m_window->windowOpacity());
    m_fade->start();
}

void StatusBarMenuWindowController::finishClose()
{
    m_window->hide();
    if (m_fades)
        m_window->setWindowOpacity(1.0);
    if (m_eventMonitor) {
        m_eventMonitor->stop();
        m_eventMonitor.reset();
    }
    m_isShown = false;
}

PanelPlacement StatusBarMenuWindowController::placementFor(double preferredHeight) const
{
    PanelPlacementInput in;
    if (m_statusItem)
        in.iconGeometry = m_statusItem->geometry();
    // The click position is used only when the icon's rectangle is empty or invalid, as with
    // StatusNotifierItem trays.
    in.pointer = m_clickPosition;

    QScreen *screen = nullptr;
    // The screen is chosen by the icon's centre, else by the pointer, else the primary screen;
    // with no screen at all, both geometries stay empty rectangles.
    if (in.iconGeometry.isValid() && !in.iconGeometry.isEmpty())
        screen = QGuiApplication::screenAt(in.iconGeometry.center());
    else if (in.pointer)
        screen = QGuiApplication::screenAt(*in.pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        in.screenGeometry = screen->geometry();
        in.availableGeometry = screen->availableGeometry();
    }

    const QWidget *content = m_window->contentWidget();
    // The width is the larger of the content's size hint and its minimum width; the window's own
    // width is used when there is no content or the result is 0 or less.
    in.panelWidth = content ? std::max(content->sizeHint().width(), content->minimumWidth())
                            : m_window->width();
    if (in.panelWidth <= 0)
        in.panelWidth = m_window->width();
    // The fraction is dropped; placePanel turns 0 or less into 280 and caps very large heights.
    in.preferredHeight = qint64(preferredHeight);
    return placePanel(in);
}

void StatusBarMenuWindowController::repositionWindow(double preferredHeight)
{
    const PanelPlacement placement = placementFor(preferredHeight);
    QPointer<PanelWindow> window(m_window);
    const bool placesItself = m_placesItself;
    // The placement is computed now but applied on a later turn. The lambda holds only a guarded
    // window pointer and a copied flag, so it does nothing if the window has been deleted by then.
    UI([window, placement, placesItself] {
        if (!window)
            return;
        window->setGripAtTop(placement.above);
        if (placesItself)
            window->setGeometry(placement.frame);
        else
            window->setFixedPanelSize(placement.frame.size());
    });
}

void StatusBarMenuWindowController::windowDidResize(int contentHeight)
{
    const qint64 panel = m_prefs.integer(QStringLiteral("activePanel"));
    // Heights of 0 or less are ignored; others are stored as at least 200. For example, 150 is
    // stored as 200 and 450 as 450.
    if (contentHeight <= 0)
        return;
    const qint64 value = std::max(contentHeight, 200);
    // activePanel values 0, 1 and 2 pick the lights, rooms and scenes keys; any other value stores
    // nothing.
    switch (panel) {
    case 0:
        m_prefs.setInteger(QStringLiteral("preferredWindowHeightLights"), value);
        break;
    case 1:
        m_prefs.setInteger(QStringLiteral("preferredWindowHeightRooms"), value);
        break;
    case 2:
        m_prefs.setInteger(QStringLiteral("preferredWindowHeightScenes"), value);
        break;
    default:
        break;
    }
}

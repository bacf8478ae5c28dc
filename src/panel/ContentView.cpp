/*
 * Builds the panel's root column (the welcome and regular title bars, a divider, the LIGHTS and
 * ROOMS tab row and the body) and keeps it in step with AppSettings. A tab click only writes the
 * active panel to the settings; the settings' change signals then drive refreshTabs and
 * refreshTitlebar, so what is shown always follows the stored state. The size hint reads the
 * current preferred window height from the settings, and a group of settings signals calls
 * updateGeometry only when that hint has changed. Showing and hiding both record the time of the
 * last user action, and a bare Escape asks for the panel to close.
 */
#include "panel/ContentView.h"

#include "core/AppSettings.h"
#include "core/Clock.h"
#include "panel/BodyView.h"
#include "panel/RegularTitlebarView.h"
#include "panel/TabButton.h"
#include "panel/Theme.h"
#include "panel/WelcomeTitlebarView.h"
#include "platform/gui/Divider.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 200;
constexpr int kMinimumHeight = 200;

} // namespace

ContentView::ContentView(
    AppSettings *settings, RequestBuilders &builders, BridgeConnection &connection, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("contentView"));
    setFixedWidth(kWidth);
    setMinimumHeight(kMinimumHeight);
    // Fixed width with expanding height: the hosting window's layout can only grow the panel
    // vertically.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::defaultSpacing);

    m_welcome = new WelcomeTitlebarView(this);
    m_regular = new RegularTitlebarView(settings, this);
    column->addWidget(m_welcome);
    column->addWidget(m_regular);
    column->addWidget(new Divider(this));

    auto *tabs = new QHBoxLayout;
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(Theme::defaultSpacing);
    m_lightsTab = new TabButton(tr("LIGHTS"), 10, 0, this);
    m_lightsTab->setObjectName(QStringLiteral("lightsTab"));
    m_roomsTab = new TabButton(tr("ROOMS"), 1, 10, this);
    m_roomsTab->setObjectName(QStringLiteral("roomsTab"));
    tabs->addWidget(m_lightsTab, 1);
    tabs->addWidget(m_roomsTab, 1);
    column->addLayout(tabs);

    m_body = new BodyView(settings, builders, connection, this);
    column->addWidget(m_body, 1);

    // The click does not touch the tabs itself; refreshTabs runs from activeMainPanelChanged, so
    // the highlight always matches the setting.
    connect(m_lightsTab, &TabButton::clicked, this,
        [this] { m_settings->setActiveMainPanel(MainPanels::lights); });
    connect(m_roomsTab, &TabButton::clicked, this,
        [this] { m_settings->setActiveMainPanel(MainPanels::rooms); });
    connect(m_regular, &RegularTitlebarView::closePanelRequested, this,
        &ContentView::closePanelRequested);
    connect(m_regular, &RegularTitlebarView::showSettingsRequested, this,
        &ContentView::showSettingsRequested);
    connect(m_welcome, &WelcomeTitlebarView::showSettingsRequested, this,
        &ContentView::showSettingsRequested);

    connect(settings, &AppSettings::lightsChanged, this, &ContentView::refreshTitlebar);
    connect(settings, &AppSettings::activeMainPanelChanged, this, &ContentView::refreshTabs);
    // The ideal height follows the active tab, its list and the stored heights.
    for (auto signal : {&AppSettings::activeMainPanelChanged, &AppSettings::lightsChanged,
             &AppSettings::groupsChanged, &AppSettings::presetWindowHeightLightsChanged,
             &AppSettings::presetWindowHeightRoomsChanged,
             &AppSettings::presetWindowHeightScenesChanged})
        connect(settings, signal, this, [this] {
            // m_lastHint starts as an invalid QSize, so the first signal always calls
            // updateGeometry. After that, e.g. preferred heights 180 and then 190 both give the
            // 200 floor, and the second signal skips the call.
            if (sizeHint() != m_lastHint) {
                m_lastHint = sizeHint();
                updateGeometry();
            }
        });
    // Run once here, because the connections above react only to later changes.
    refreshTitlebar();
    refreshTabs();
}

QSize ContentView::sizeHint() const
{
    // The height is floored at 200 while still a qint64 and only then narrowed to int: a preferred
    // 150 gives 200×200, a preferred 420 gives 200×420.
    return {
        kWidth, int(qMax<qint64>(kMinimumHeight, m_settings->getCurrentPreferredWindowHeight()))};
}

QSize ContentView::minimumSizeHint() const
{
    return {kWidth, kMinimumHeight};
}

void ContentView::refreshTitlebar()
{
    // An empty light list shows the welcome bar; any known light switches to the regular one.
    const bool welcome = m_settings->lights().isEmpty();
    m_welcome->setVisible(welcome);
    m_regular->setVisible(!welcome);
}

void ContentView::refreshTabs()
{
    const bool dark = Theme::isDark(this);
    const QColor selection = dark ? Theme::grey(0.9) : Theme::grey(0.2);
    const QColor secondary = dark ? Theme::grey(0.4) : Theme::grey(0.6);
    const MainPanels active = m_settings->activeMainPanel();
    // With any panel other than lights or rooms active, both tabs show unselected in the secondary
    // grey.
    const bool lights = rawValue(active) == rawValue(MainPanels::lights);
    const bool rooms = rawValue(active) == rawValue(MainPanels::rooms);
    m_lightsTab->setOutlineColor(lights ? selection : secondary);
    m_lightsTab->setSelected(lights);
    m_roomsTab->setOutlineColor(rooms ? selection : secondary);
    m_roomsTab->setSelected(rooms);
}

void ContentView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 10, 10);
    // Filled at 0.98 opacity inside a 10-point rounded rectangle; the colour is looked up at each
    // paint, so an appearance change needs no refresh here.
    p.fillPath(background, Theme::withOpacity(Theme::panelBackground(Theme::schemeOf(this)), 0.98));
}

void ContentView::stampUserAction()
{
    // The time comes from the settings' clock, not the system's.
    m_settings->setLastUserActionAt(m_settings->clock().now());
}

void ContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    stampUserAction();
}

void ContentView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    stampUserAction();
}

void ContentView::keyPressEvent(QKeyEvent *event)
{
    // Whatever control has the focus lets Escape through to here: it closes the panel.
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
        // Only a bare Escape, the keypad flag aside, gets here; Shift+Escape and the like go on to
        // QWidget's handler.
        emit closePanelRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ContentView::changeEvent(QEvent *event)
{
    // The tab outline colours are fixed in refreshTabs from dark or light, so they must be
    // recomputed when the appearance changes.
    if (Theme::isAppearanceChange(event))
        refreshTabs();
    QWidget::changeEvent(event);
}

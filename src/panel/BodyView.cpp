/*
 * Shows one page of a stack as the panel's body: the lights or rooms list, that list's empty
 * state, or a blank page for scenes. All five pages are created once in the constructor. refresh
 * picks among them whenever the active panel, the lights or the groups change, reading the
 * settings object each time.
 */
#include "panel/BodyView.h"

#include "core/AppSettings.h"
#include "panel/ListGroups.h"
#include "panel/ListLights.h"
#include "panel/NoLights.h"

BodyView::BodyView(
    AppSettings *settings, RequestBuilders &builders, BridgeConnection &connection, QWidget *parent)
    : QStackedWidget(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("bodyView"));
    m_listLights = new ListLights(settings, builders, this);
    m_noLights = new NoLights(settings, connection, this);
    m_listGroups = new ListGroups(settings, builders, this);
    m_noGroups = new NoGroups(this);
    m_nothing = new QWidget(this); // the scenes panel, which no tab offers
    for (QWidget *page : {static_cast<QWidget *>(m_listLights), static_cast<QWidget *>(m_noLights),
             static_cast<QWidget *>(m_listGroups), static_cast<QWidget *>(m_noGroups), m_nothing})
        addWidget(page);
    for (auto signal : {&AppSettings::activeMainPanelChanged, &AppSettings::lightsChanged,
             &AppSettings::groupsChanged})
        connect(settings, signal, this, &BodyView::refresh);
    // Picks the first page at once, because the signals only fire on later changes.
    refresh();
}

QSize BodyView::sizeHint() const
{
    // The size hint follows the page being shown, so the panel sizes to the current list rather
    // than to the largest page.
    return currentWidget() ? currentWidget()->sizeHint() : QStackedWidget::sizeHint();
}

QSize BodyView::minimumSizeHint() const
{
    // The lists scroll: the body may be as short as the panel makes it.
    return {0, 0};
}

void BodyView::refresh()
{
    QWidget *page = m_nothing;
    switch (m_settings->activeMainPanel()) {
    case MainPanels::lights:
        // An empty list shows its empty-state page instead; the scenes case keeps the blank page.
        page = m_settings->lights().isEmpty() ? static_cast<QWidget *>(m_noLights) : m_listLights;
        break;
    case MainPanels::rooms:
        page = m_settings->groups().isEmpty() ? static_cast<QWidget *>(m_noGroups) : m_listGroups;
        break;
    case MainPanels::scenes:
        break;
    }
    if (currentWidget() != page)
        setCurrentWidget(page);
}

/*
 * Builds the LIGHTS tab's list from settings->lights(), skipping lights whose hide preference is
 * set. Three settings signals lead to refreshIfShown(), which refreshes only while the list is
 * visible. showEvent() always refreshes, so nothing skipped while the list was hidden is lost.
 */
#include "panel/ListLights.h"

#include "core/AppSettings.h"
#include "panel/LightRow.h"
#include "panel/PanelScrollArea.h"
#include "panel/Theme.h"
#include "platform/Preferences.h"

#include <QVBoxLayout>

ListLights::ListLights(AppSettings *settings, RequestBuilders &builders, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_builders(builders)
{
    setObjectName(QStringLiteral("listLights"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new PanelScrollArea(this);
    m_content = new QWidget;
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(5, 5, 5, 5);
    m_layout->setSpacing(Theme::defaultSpacing);
    // Rows are inserted from position 0, ahead of this stretch, which stays last and keeps them at
    // the top.
    m_layout->addStretch(1);
    m_scroll->setContent(m_content);
    outer->addWidget(m_scroll);

    connect(settings, &AppSettings::lightsChanged, this, &ListLights::refreshIfShown);
    connect(
        settings, &AppSettings::showColorBarsForLightsChanged, this, &ListLights::refreshIfShown);
    connect(settings, &AppSettings::lightVisibilityChanged, this, &ListLights::refreshIfShown);
    refresh();
}

void ListLights::showEvent(QShowEvent *event)
{
    // Publishes and changes of the hide preferences made while hidden were skipped: showing
    // the list reads everything afresh, before its first paint.
    refresh();
    QWidget::showEvent(event);
}

void ListLights::refreshIfShown()
{
    // showEvent() catches up.
    if (isVisible())
        refresh();
}

void ListLights::refresh()
{
    const Preferences &prefs = m_settings->preferences();
    m_rows.begin();
    for (const HueLight &light : m_settings->lights()) {
        // The preference is looked up by unique_id while the row is keyed by lamp_id. The row of a
        // hidden light is deleted by finish() and made anew when the light is shown again.
        if (prefs.boolean(QStringLiteral("hide_light_") + light.unique_id))
            continue;
        m_rows.add(
            light.lamp_id, [&](LightRow *row) { row->setLight(light); },
            [&] { return new LightRow(m_settings, m_builders, light, m_content); });
    }
    m_rows.finish(m_layout);
}

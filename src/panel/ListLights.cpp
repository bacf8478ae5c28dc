#include "ListLights.h"

#include "AppSettings.h"
#include "LightRow.h"
#include "PanelScrollArea.h"
#include "Preferences.h"
#include "Theme.h"

#include <QVBoxLayout>

ListLights::ListLights(AppSettings *settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("listLights"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new PanelScrollArea(this);
    m_content = new QWidget;
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(5, 5, 5, 5);
    m_layout->setSpacing(Theme::defaultSpacing);
    m_layout->addStretch(1);
    m_scroll->setContent(m_content);
    outer->addWidget(m_scroll);

    connect(settings, &AppSettings::lightsChanged, this, &ListLights::refresh);
    connect(settings, &AppSettings::showColorBarsForLightsChanged, this, &ListLights::refresh);
    refresh();
}

void ListLights::showEvent(QShowEvent *event)
{
    // The hide preferences are not watched; showing the list reads them afresh.
    refresh();
    QWidget::showEvent(event);
}

void ListLights::refresh()
{
    const Preferences &prefs = m_settings->preferences();
    QList<LightRow *> order;
    order.reserve(m_order.size());
    QHash<QString, LightRow *> rows;
    QHash<QString, int> seen;
    for (const HueLight &light : m_settings->lights()) {
        if (prefs.boolean(QStringLiteral("hide_light_") + light.unique_id))
            continue;
        const int n = seen[light.lamp_id]++;
        const QString key
            = n == 0 ? light.lamp_id : light.lamp_id + QChar(0x1f) + QString::number(n);
        LightRow *row = m_rows.take(key);
        if (row)
            row->setLight(light);
        else
            row = new LightRow(m_settings, light, m_content);
        rows.insert(key, row);
        order.append(row);
    }
    for (LightRow *gone : std::as_const(m_rows)) {
        m_layout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    m_rows = rows;
    if (order != m_order) {
        for (LightRow *row : std::as_const(order))
            m_layout->removeWidget(row);
        for (qsizetype i = 0; i < order.size(); ++i) {
            m_layout->insertWidget(int(i), order[i]);
            order[i]->show();
        }
        m_order = order;
    }
}

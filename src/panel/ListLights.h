#pragma once

#include "panel/KeyedRows.h"
#include <QHash>

#include <QWidget>

class AppSettings;
class RequestBuilders;
class LightRow;
class PanelScrollArea;
class QVBoxLayout;

// The LIGHTS tab's list: a row per light of settings->lights() in list order, except the
// lights hidden by their "hide_light_<unique_id>" preference. Rows are keyed by lamp_id and
// updated in place whenever the settings publish or a light is hidden or shown, so a drag in
// progress and the scroll position survive a poll; rows of lights that went away are removed, new
// ones inserted in their place. While the list is not on screen a publish only marks it stale: rows
// are rebuilt when it is shown, before it is painted, so a closed panel costs a poll nothing.
class ListLights final : public QWidget
{
    Q_OBJECT
public:
    ListLights(AppSettings *settings, RequestBuilders &builders, QWidget *parent = nullptr);

    // The rows from top to bottom.
    QList<LightRow *> rows() const { return m_rows.order(); }
    PanelScrollArea *scrollArea() const { return m_scroll; }

    // Re-reads the lights, the hide preferences and the display options.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshIfShown();

    AppSettings *m_settings;
    RequestBuilders &m_builders;
    PanelScrollArea *m_scroll;
    QWidget *m_content;
    QVBoxLayout *m_layout;
    KeyedRows<LightRow> m_rows;
};

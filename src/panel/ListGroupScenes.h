#pragma once

#include "panel/KeyedRows.h"
#include <QHash>

#include <QWidget>

class AppSettings;
class RequestBuilders;
class PanelScrollArea;
class QVBoxLayout;
class SceneRow;

// The scenes of one room or zone as tiles, newest scene id first (orderedScenes), in a
// scroll view. Follows settings->scenes(); tiles are kept per scene_id across fetches so
// that the pointer's hover and the scroll position survive a poll.
class ListGroupScenes final : public QWidget
{
    Q_OBJECT
public:
    ListGroupScenes(AppSettings *settings, RequestBuilders &builders, const QString &groupId,
        QWidget *parent = nullptr);

    QString groupId() const { return m_groupId; }
    // The tiles from top to bottom.
    QList<SceneRow *> rows() const { return m_rows.order(); }
    // Height of the tiles with their padding (what the popover wants to show).
    int contentHeight() const;

signals:
    void contentChanged();

private:
    void refresh();

    AppSettings *m_settings;
    RequestBuilders &m_builders;
    const QString m_groupId;
    PanelScrollArea *m_scroll;
    QWidget *m_content;
    QVBoxLayout *m_layout;
    KeyedRows<SceneRow> m_rows;
};

/*
 * Lists the scenes of one group as tiles in a scroll area. refresh() runs at construction and on
 * every scenesChanged, keeping or making one tile per scene_id through KeyedRows. It then emits
 * contentChanged so that the height from contentHeight() can be read again.
 */
#include "panel/ListGroupScenes.h"

#include "core/AppSettings.h"
#include "core/Ordering.h"
#include "panel/PanelScrollArea.h"
#include "panel/SceneRow.h"
#include "panel/Theme.h"

#include <QVBoxLayout>

ListGroupScenes::ListGroupScenes(
    AppSettings *settings, RequestBuilders &builders, const QString &groupId, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_builders(builders)
    , m_groupId(groupId)
{
    setObjectName(QStringLiteral("listGroupScenes"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new PanelScrollArea(this);
    m_content = new QWidget;
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(5, 5, 5, 5);
    m_layout->setSpacing(Theme::defaultSpacing);
    m_layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_scroll->setContent(m_content);
    outer->addWidget(m_scroll);
    connect(settings, &AppSettings::scenesChanged, this, &ListGroupScenes::refresh);
    refresh();
}

int ListGroupScenes::contentHeight() const
{
    // The tiles are 180 wide inside 5 points of padding.
    return m_content->layout()->totalHeightForWidth(190);
}

void ListGroupScenes::refresh()
{
    m_rows.begin();
    for (const HueScene &scene : orderedScenes(m_settings->scenes())) {
        // Scenes of other groups are skipped, and the rest keep orderedScenes' order.
        if (scene.group != m_groupId)
            continue;
        m_rows.add(
            scene.scene_id, [&](SceneRow *row) { row->setScene(scene); },
            [&] { return new SceneRow(m_builders, scene, m_content); });
    }
    m_rows.finish(m_layout);
    // Emitted after every refresh, even when no tile changed.
    emit contentChanged();
}

#include "ListGroupScenes.h"

#include "AppSettings.h"
#include "Ordering.h"
#include "PanelScrollArea.h"
#include "SceneRow.h"
#include "Theme.h"

#include <QVBoxLayout>

ListGroupScenes::ListGroupScenes(AppSettings *settings, const QString &groupId, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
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
    QList<SceneRow *> order;
    QHash<QString, SceneRow *> rows;
    QHash<QString, int> seen;
    for (const HueScene &scene : orderedScenes(m_settings->scenes())) {
        if (scene.group != m_groupId)
            continue;
        const int n = seen[scene.scene_id]++;
        const QString key
            = n == 0 ? scene.scene_id : scene.scene_id + QChar(0x1f) + QString::number(n);
        SceneRow *row = m_rows.take(key);
        if (row)
            row->setScene(scene);
        else
            row = new SceneRow(scene, m_content);
        rows.insert(key, row);
        order.append(row);
    }
    for (SceneRow *gone : std::as_const(m_rows)) {
        m_layout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    m_rows = rows;
    if (order != m_order) {
        for (SceneRow *row : std::as_const(order))
            m_layout->removeWidget(row);
        for (qsizetype i = 0; i < order.size(); ++i) {
            m_layout->insertWidget(int(i), order[i]);
            order[i]->show();
        }
        m_order = order;
    }
    emit contentChanged();
}

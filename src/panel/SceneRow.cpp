/*
 * One scene tile, centred in a column with no margins. A click asks the shared RequestBuilders to
 * recall whichever scene the row holds at that moment.
 */
#include "panel/SceneRow.h"

#include "core/Dispatch.h"
#include "core/RequestBuilders.h"
#include "panel/SceneButton.h"

#include <QVBoxLayout>

SceneRow::SceneRow(RequestBuilders &builders, const HueScene &scene, QWidget *parent)
    : QWidget(parent)
    , m_builders(builders)
    , m_scene(scene)
{
    setObjectName(QStringLiteral("sceneRow_") + scene.scene_id);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new SceneButton(scene.name, 0.2, this);
    m_button->setObjectName(QStringLiteral("sceneTile_") + scene.scene_id);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    // Only a copy of the scene id and a pointer to the builders go into the callable handed to UI,
    // so it holds nothing of this row.
    connect(m_button, &SceneButton::clicked, this, [this] {
        const QString sceneId = m_scene.scene_id;
        RequestBuilders *builders = &m_builders;
        UI([builders, sceneId] { builders->recallScene(sceneId); });
    });
}

void SceneRow::setScene(const HueScene &scene)
{
    m_scene = scene;
    m_button->setSceneName(scene.name);
}

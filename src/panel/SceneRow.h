#pragma once

#include "bridge/DataTypes.h"

#include <QWidget>

class RequestBuilders;
class SceneButton;

// One scene of the scenes popover; a click on its tile recalls the scene.
class SceneRow final : public QWidget
{
    Q_OBJECT
public:
    SceneRow(RequestBuilders &builders, const HueScene &scene, QWidget *parent = nullptr);

    const HueScene &scene() const { return m_scene; }
    void setScene(const HueScene &scene);
    SceneButton *button() const { return m_button; }

private:
    RequestBuilders &m_builders;
    HueScene m_scene;
    SceneButton *m_button;
};

#pragma once

#include "platform/gui/ColorScheme.h"

#include <QColor>
#include <QWidget>

class PanelText;

// A scene's tile: its name centred (wrapping), on a background of black (dark appearance)
// or white (light), made visible on the popover, at 0.2 opacity, 0.5 while the pointer is
// over it; 180 points wide. Takes the keyboard focus: Space or Enter presses it.
class SceneButton final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double backgroundOpacity READ backgroundOpacity)
public:
    explicit SceneButton(const QString &sceneName, double opacity = 0.2, QWidget *parent = nullptr);

    QString sceneName() const;
    void setSceneName(const QString &name);
    double backgroundOpacity() const { return m_opacity; }
    static QColor tileColor(ColorScheme scheme);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setBackgroundOpacity(double opacity);

    PanelText *m_text;
    double m_opacity;
    bool m_pressed = false;
};

#pragma once

#include <QWidget>

class QSizeGrip;

// The panel's window: no title bar or frame, above other windows, kept out of the task bar,
// with a rounded background. It takes the keyboard focus when shown and can be resized from
// its size grip.
class PanelWindow final : public QWidget
{
    Q_OBJECT
public:
    explicit PanelWindow(QWidget *parent = nullptr);

    // Puts content in the window (the window takes it over).
    void setContentWidget(QWidget *content);
    QWidget *contentWidget() const { return m_content; }

    // The size grip sits in the corner facing away from the tray icon.
    void setGripAtTop(bool top);

    // Gives the window this size for good (no size grip): where the compositor places windows,
    // a fixed size is what keeps a tiling one from tiling it.
    void setFixedPanelSize(const QSize &size);

signals:
    // The window's content height changed, while the window can be resized (a fixed-size
    // window's height is ours, not the user's).
    void contentHeightChanged(int height);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeGrip();

    QWidget *m_content = nullptr;
    QSizeGrip *m_grip = nullptr;
    bool m_gripAtTop = false;
};

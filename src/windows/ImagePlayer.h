#pragma once

#include <QString>
#include <QWidget>

class QSvgRenderer;
class QTimer;

// The welcome window's looping animation: the frames "frame_00" to "frame_62", one every
// 0.07 s, the last one held for 30 ticks before the loop starts again. 320 × 180. The timer
// runs only while the player is on screen.
class ImagePlayer final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int lastFrame = 62;
    static constexpr int holdTicks = 30;
    static constexpr int tickMs = 70;

    explicit ImagePlayer(QWidget *parent = nullptr);

    int imageIndex() const { return m_imageIndex; }
    int resetDelay() const { return m_resetDelay; }
    QTimer *timer() const { return m_timer; }

    // "frame_07" for 7.
    static QString frameName(int index);
    QString currentFrameName() const { return frameName(m_imageIndex); }

    // One step of the animation (what the timer does every 0.07 s).
    void tick();

    QSize sizeHint() const override { return {320, 180}; }

signals:
    // A click (press and release) on the animation.
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_imageIndex = 0;
    int m_resetDelay = 0;
    bool m_pressed = false;
    QTimer *m_timer;
    QSvgRenderer *m_renderer;
    int m_loadedIndex = -1;
};

/*
 * Plays the welcome animation by advancing a frame index on a precise timer. Painting loads the
 * matching SVG from resources only when the index differs from the one last loaded. The timer
 * starts on show and stops on hide, and a click is reported only when a left press is released
 * inside the widget.
 */
#include "windows/ImagePlayer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTimer>

ImagePlayer::ImagePlayer(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
    , m_renderer(new QSvgRenderer(this))
{
    setObjectName(QStringLiteral("imagePlayer"));
    setFixedSize(320, 180);
    setCursor(Qt::PointingHandCursor);
    m_timer->setInterval(tickMs);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &ImagePlayer::tick);
}

QString ImagePlayer::frameName(int index)
{
    return QStringLiteral("frame_%1").arg(index, 2, 10, QLatin1Char('0'));
}

void ImagePlayer::tick()
{
    // Trace: the tick after reaching 62 sets the delay to 30 and at once takes it to 29; the 29
    // ticks after that count it down, and the last of them resets to frame 0, so frame 62 stays
    // for 30 intervals.
    if (m_imageIndex < lastFrame)
        ++m_imageIndex;
    else if (m_resetDelay == 0)
        m_resetDelay = holdTicks;
    if (m_resetDelay > 0) {
        --m_resetDelay;
        if (m_resetDelay == 0)
            m_imageIndex = 0;
    }
    update();
}

void ImagePlayer::paintEvent(QPaintEvent *)
{
    // m_loadedIndex starts at -1, so the first paint always loads.
    if (m_loadedIndex != m_imageIndex) {
        // Frame 7 loads ":/images/frame_07.svg".
        m_renderer->load(QStringLiteral(":/images/%1.svg").arg(currentFrameName()));
        m_loadedIndex = m_imageIndex;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Softly rounded corners, like the windows it shows.
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()), 8, 8);
    p.setClipPath(frame);
    // A failed load leaves the renderer invalid, and nothing is drawn inside the rounded clip.
    if (m_renderer->isValid())
        m_renderer->render(&p, QRectF(rect()));
}

void ImagePlayer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void ImagePlayer::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

void ImagePlayer::mousePressEvent(QMouseEvent *event)
{
    // Any other button's press cancels a pending left click.
    m_pressed = event->button() == Qt::LeftButton;
}

void ImagePlayer::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must also be the left button and land inside the widget, so dragging off and
    // releasing emits nothing.
    const bool click = m_pressed && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        emit clicked();
}

/*
 * Animates the link-button hint: a one-second timer, running only between show and hide events,
 * flips the frame index and asks for a repaint. Each paint then loads that frame's SVG from
 * resources and draws it centred in the widget.
 */
#include "windows/LinkExplainer.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QTimer>
#include <QtMath>

namespace {
// The drawings' frame, in points.
constexpr double kWidth = 286.0 / 3.0;
constexpr double kHeight = 274.0 / 3.0;
constexpr int kIntervalMs = 1000;
} // namespace

LinkExplainer::LinkExplainer(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("linkExplainer"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    m_timer->setInterval(kIntervalMs);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &LinkExplainer::tick);
}

QString LinkExplainer::imageName() const
{
    return QStringLiteral("link_") + QString::number(m_imageIndex);
}

void LinkExplainer::tick()
{
    // Flips 0 to 1 and 1 to 0, so only the two frames link_0 and link_1 are ever named.
    m_imageIndex = 1 - m_imageIndex;
    update();
}

QSize LinkExplainer::sizeHint() const
{
    // Rounded up so the fractional frame fits: 95.33 by 91.33 points gives a 96 by 92 widget.
    return QSize(qCeil(kWidth), qCeil(kHeight));
}

void LinkExplainer::showEvent(QShowEvent *event)
{
    m_timer->start();
    QWidget::showEvent(event);
}

void LinkExplainer::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

void LinkExplainer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer renderer(QStringLiteral(":/images/%1.svg").arg(imageName()));
    // A missing or unreadable asset leaves the widget blank instead of failing.
    if (renderer.isValid())
        renderer.render(
            &p, QRectF((width() - kWidth) / 2, (height() - kHeight) / 2, kWidth, kHeight));
}

#include "panel/TemperatureStrip.h"

#include "bridge/WholeNumber.h"
#include "panel/CustomSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <cmath>
#include <limits>

namespace {

QPixmap stripPixmap(QSize size, qreal dpr)
{
    const QString key = QStringLiteral("lanterly-tempcurve-%1x%2-%3")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(dpr);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = QPixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/images/temp_curve.svg"));
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    QPainter p(&pixmap);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    p.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace

TemperatureStrip::TemperatureStrip(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

std::optional<qint64> TemperatureStrip::temperatureAt(qint64 ctMin, qint64 ctMax, double x)
{
    // The range check guards the conversion, the builtin the addition.
    const std::optional<qint64> product
        = wholeInt64(std::trunc(double(ctMax - ctMin) * (x / 180.0)));
    if (!product)
        return std::nullopt;
    qint64 result = 0;
    if (__builtin_add_overflow(ctMin, *product, &result))
        return std::nullopt;
    return result;
}

void TemperatureStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 5, 5);
    p.setClipPath(clip);
    p.drawPixmap(0, 0, stripPixmap(size(), devicePixelRatioF()));
}

void TemperatureStrip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
}

void TemperatureStrip::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    const double x = event->position().x();
    emit released(std::isfinite(x) ? clamped(x, 0.0, kStripWidth) : 0.0);
}

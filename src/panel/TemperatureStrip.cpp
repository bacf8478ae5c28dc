/*
 * Shows the colour-temperature picture as a strip and turns clicks and keys into a strip position
 * between 0 and 180, sent through released(). Turning that position into a temperature is left to
 * temperatureAt() for the receiver. The bounds and temperature from setTemperature() are the only
 * state the keys read, and positionOf() turns them into the point the arrows step from.
 */
#include "panel/TemperatureStrip.h"

#include "core/RequestBuilders.h"
#include "panel/CustomSlider.h"
#include "panel/FocusRing.h"
#include "panel/PanelAccessibility.h"
#include "panel/PanelKeys.h"

#include <QAccessible>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

namespace {

QPixmap stripPixmap(QSize size, qreal dpr)
{
    // There is one cache entry per size and device pixel ratio, so a strip that is resized or
    // changes ratio renders the SVG once more and then reuses the result.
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
    setFocusPolicy(Qt::TabFocus);
    PanelAccessibility::install();
}

double TemperatureStrip::positionOf(qint64 ctMin, qint64 ctMax, qint64 ct)
{
    // In doubles throughout: bounds at the ends of the 64-bit range have no integer difference.
    const double span = double(ctMax) - double(ctMin);
    const double x = (double(ct) - double(ctMin)) / span * kStripWidth;
    // A span of zero or less returns 0 whatever x is. Otherwise bounds 153 and 453 with ct 303
    // give 150 / 300 × 180 = 90.
    if (!(span > 0) || !std::isfinite(x))
        return 0;
    return clamped(x, 0.0, kStripWidth);
}

void TemperatureStrip::setTemperature(qint64 ctMin, qint64 ctMax, qint64 ct)
{
    // No accessibility event is sent when show() passes the same values again.
    if (ctMin == m_ctMin && ctMax == m_ctMax && ct == m_ct)
        return;
    m_ctMin = ctMin;
    m_ctMax = ctMax;
    m_ct = ct;
    QAccessibleValueChangeEvent event(this, shownKelvin());
    QAccessible::updateAccessibility(&event);
}

qint64 TemperatureStrip::kelvin(qint64 mired)
{
    // 250 mired gives 4000 K; zero or negative mired gives 0.
    return mired > 0 ? std::llround(1e6 / double(mired)) : 0;
}

qint64 TemperatureStrip::shownKelvin() const
{
    // std::min and std::max order the bounds first, because std::clamp needs the low bound not
    // above the high one, even when the record's bounds are swapped. With bounds 153 and 500 and
    // ct 600, the result is kelvin(500) = 2000.
    return kelvin(std::clamp(m_ct, std::min(m_ctMin, m_ctMax), std::max(m_ctMin, m_ctMax)));
}

void TemperatureStrip::pick(double x)
{
    emit released(std::isfinite(x) ? clamped(x, 0.0, kStripWidth) : 0.0);
}

void TemperatureStrip::keyPressEvent(QKeyEvent *event)
{
    // Only keys without modifiers are taken, with the keypad allowed. A key with any other
    // modifier is passed on to QWidget.
    if (!(event->modifiers() & ~Qt::KeypadModifier)) {
        if (const int step = PanelKeys::horizontalStep(event)) {
            // From position 90, a step of +1 asks for 90 + 9 = 99, and pick() holds the result
            // within the strip.
            pick(positionOf(m_ctMin, m_ctMax, m_ct) + step * keyStep);
            return;
        }
        if (event->key() == Qt::Key_Home || event->key() == Qt::Key_End) {
            pick(event->key() == Qt::Key_Home ? 0.0 : kStripWidth);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

std::optional<qint64> TemperatureStrip::temperatureAt(qint64 ctMin, qint64 ctMax, double x)
{
    const std::optional<TemperatureRange> range = sendableTemperatures(ctMin, ctMax);
    if (!range || !std::isfinite(x))
        return std::nullopt;
    // Each bound becomes a double before the subtraction: the difference of two 64-bit bounds
    // need not be one. The result is held within what may be sent before it is converted back.
    const double ct = double(ctMin) + std::trunc((double(ctMax) - double(ctMin)) * (x / 180.0));
    return qint64(std::clamp(ct, double(range->lowest), double(range->highest)));
}

void TemperatureStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 5, 5);
    p.setClipPath(clip);
    p.drawPixmap(0, 0, stripPixmap(size(), devicePixelRatioF()));
    FocusRing::paint(p, this, QRectF(rect()), 5);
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
    // The release point is used even when it lies outside the strip; pick() holds it to the nearer
    // edge.
    pick(event->position().x());
}

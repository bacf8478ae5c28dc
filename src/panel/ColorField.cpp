/*
 * A hue and saturation picker drawn as stacked one-pixel gradient lines: hue runs left to right,
 * and saturation grows downward line by line. Mouse presses, drags and arrow keys only emit
 * picked, with a location in the field's own line coordinates. The owner turns that location into
 * values with hueAt and saturationAt and passes them back through setColor. setColor moves the
 * stored location and notifies accessibility. The gradient picture is cached per width and pixel
 * ratio.
 */
#include "panel/ColorField.h"

#include "panel/ColorInfo.h"
#include "panel/CustomSlider.h"
#include "panel/FocusRing.h"
#include "panel/PanelAccessibility.h"
#include "panel/PanelKeys.h"

#include <QAccessible>

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <cmath>

namespace {

// The 24 gradients drawn once per size; every field of the panel shares the picture.
QPixmap fieldPixmap(int width, qreal dpr)
{
    // Width and ratio are both part of the key, so a resized field, or one moved to a screen with
    // another ratio, draws a new picture.
    const QString key = QStringLiteral("lanterly-colorfield-%1-%2").arg(width).arg(dpr);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = QPixmap(QSize(width, ColorField::kHeight) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    for (int i = 1; i <= ColorField::kLines; ++i) {
        QLinearGradient gradient(0, 0, width, 0);
        constexpr int kStops = 71;
        for (int k = 0; k < kStops; ++k)
            gradient.setColorAt(double(k) / (kStops - 1), ColorInfo {k * 5, 4 * i, 100}.color());
        // Line i fills pixel row i−1, one pixel high.
        p.fillRect(QRectF(0, i - 1, width, 1), gradient);
    }
    p.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace

ColorField::ColorField(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::TabFocus);
    PanelAccessibility::install();
}

namespace {
// A whisker into the line, so that the saturation read back from it is the line's own.
constexpr double kWithinLine = 0.05;

int lineOf(double y)
{
    return clamped(int(std::floor(y / 2)), 1, ColorField::kLines);
}
} // namespace

void ColorField::setColor(qint64 hue, qint64 saturation)
{
    // Line i stands for saturation 10·i (its y of 2·i is i / 25 of the 250 the handler scales to).
    const double x = clamped(double(hue) / 65535.0 * kFieldWidth, 0.0, kFieldWidth);
    const int line = clamped(int(std::lround(double(saturation) / 10.0)), 1, kLines);
    const QPointF location(std::isfinite(x) ? x : 0.0, 2.0 * line + kWithinLine);
    // An unchanged location sends no accessibility event.
    if (location == m_location)
        return;
    m_location = location;
    QAccessibleValueChangeEvent event(this, hueDegrees());
    QAccessible::updateAccessibility(&event);
}

int ColorField::hueDegrees() const
{
    // Example: an x at half of kFieldWidth reads as 180 degrees.
    return int(std::lround(m_location.x() / kFieldWidth * 360.0));
}

void ColorField::stepBy(double dx, int dy)
{
    // Steps start from the stored location, not from the mouse, and go out only through picked;
    // the field itself moves when setColor is called back.
    const double x = clamped(m_location.x() + dx, 0.0, kFieldWidth);
    const int line = clamped(lineOf(m_location.y()) + dy, 1, kLines);
    emit picked(QPointF(x, 2.0 * line + kWithinLine));
}

void ColorField::keyPressEvent(QKeyEvent *event)
{
    // Only plain or keypad arrow keys step; any other modifier passes the key to the base class.
    if (!(event->modifiers() & ~Qt::KeypadModifier)) {
        switch (event->key()) {
        case Qt::Key_Left:
            stepBy(-keyStep, 0);
            return;
        case Qt::Key_Right:
            stepBy(keyStep, 0);
            return;
        case Qt::Key_Up:
            stepBy(0, -1);
            return;
        case Qt::Key_Down:
            stepBy(0, 1);
            return;
        default:
            break;
        }
    }
    QWidget::keyPressEvent(event);
}

QPointF ColorField::lineLocation(QPointF pos)
{
    const double x = std::isfinite(pos.x()) ? clamped(pos.x(), 0.0, kFieldWidth) : 0.0;
    double row = std::isfinite(pos.y()) ? pos.y() : 0.0;
    const int line = clamped(int(std::floor(clamped(row, -1.0, double(kLines)))) + 1, 1, kLines);
    const double within = clamped(row - (line - 1), 0.0, 1.0);
    return {x, 2.0 * line + within};
}

qint64 ColorField::saturationAt(double y)
{
    // This is y·5, truncated toward zero; e.g. 8.4 gives 42, and a line's own y of 2·i gives 10·i.
    return qint64(std::trunc(y / 50.0 * 250.0));
}

qint64 ColorField::hueAt(double x)
{
    // x is scaled against 180, not against kFieldWidth; e.g. 90 gives 32767, since 32767.5 is
    // truncated.
    return qint64(std::trunc(x / 180.0 * 65535.0));
}

void ColorField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 5, 5);
    // Clipping to the rounded rectangle hides the corners of the square cached picture; the focus
    // ring is drawn on top afterwards.
    p.setClipPath(clip);
    p.drawPixmap(0, 0, fieldPixmap(width(), devicePixelRatioF()));
    FocusRing::paint(p, this, QRectF(rect()), 5);
}

void ColorField::mousePressEvent(QMouseEvent *event)
{
    // Other buttons are ignored so the event can pass on to the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragging = true;
    emit picked(lineLocation(event->position()));
}

void ColorField::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        emit picked(lineLocation(event->position()));
}

void ColorField::mouseReleaseEvent(QMouseEvent *event)
{
    // A release emits one last pick at the release point; releasing another button during a drag
    // leaves the drag going.
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    emit picked(lineLocation(event->position()));
}

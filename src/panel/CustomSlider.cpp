#include "CustomSlider.h"

#include "Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {
constexpr int kTrackHeight = 16;
constexpr double kRadius = 5;
} // namespace

CustomSlider::CustomSlider(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void CustomSlider::setValue(float value)
{
    // The owner keeps the value within 0...1; a NaN would draw nothing sensible.
    if (std::isnan(value))
        return;
    if (value == m_value)
        return;
    m_value = value;
    update();
}

std::optional<float> CustomSlider::valueAt(double x, double w)
{
    if (!(w > 0) || !std::isfinite(x))
        return std::nullopt;
    return clamped(float(x / w), 0.0f, 1.0f);
}

QSize CustomSlider::sizeHint() const
{
    return {100, kTrackHeight};
}

QSize CustomSlider::minimumSizeHint() const
{
    return {10, kTrackHeight};
}

void CustomSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const bool dark = Theme::isDark(this);
    const double w = width();

    QPainterPath track;
    track.addRoundedRect(QRectF(0, 0, w, kTrackHeight), kRadius, kRadius);
    p.setOpacity(dark ? 1.0 : 0.6);
    p.fillPath(track, dark ? Theme::grey(0) : Theme::grey(1));

    const float v = clamped(m_value, 0.0f, 1.0f);
    const double fillWidth = (w - 2) * double(v);
    if (fillWidth > 0) {
        QPainterPath fill;
        fill.addRoundedRect(
            QRectF(1, 1, fillWidth, kTrackHeight - 2), qMin(kRadius, fillWidth / 2), kRadius);
        p.setOpacity(double(clamped(v * 0.5f + 0.3f, 0.3f, 0.8f)));
        p.fillPath(fill, dark ? Theme::grey(1) : Theme::grey(0.7));
    }
}

void CustomSlider::editAt(double x)
{
    if (const auto v = valueAt(x, width()))
        emit valueEdited(*v);
}

void CustomSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragging = true;
    editAt(event->position().x());
}

void CustomSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        editAt(event->position().x());
}

void CustomSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    editAt(event->position().x());
}

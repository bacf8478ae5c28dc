#include "panel/CustomSlider.h"

#include "panel/FocusRing.h"
#include "panel/PanelAccessibility.h"
#include "panel/PanelKeys.h"
#include "panel/Theme.h"

#include <QAccessible>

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
    setFocusPolicy(Qt::TabFocus);
    PanelAccessibility::install();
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
    QAccessibleValueChangeEvent event(this, qRound(double(value) * 100));
    QAccessible::updateAccessibility(&event);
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

CustomSlider::Colors CustomSlider::colors(ColorScheme scheme)
{
    // The track: black at full opacity in the dark appearance, white at 0.6 in the light one;
    // the fill: white or grey 0.7 over it. Neither track shows an edge on the panel's
    // background (black on grey 0.1, white on grey 250), so each is moved in lightness just
    // far enough to show one; the fill then keeps a visible edge on the track from the middle
    // of the range up (where its opacity is 0.55).
    const bool dark = scheme == ColorScheme::dark;
    Colors c;
    c.trackOpacity = dark ? 1.0 : 0.6;
    c.track = Theme::visibleAgainst(
        dark ? Theme::grey(0) : Theme::grey(1), Theme::panelBackground(scheme), c.trackOpacity);
    const QColor trackShown = Theme::over(c.track, c.trackOpacity, Theme::panelBackground(scheme));
    c.fill = Theme::visibleAgainst(
        dark ? Theme::grey(1) : Theme::grey(0.7), trackShown, fillOpacity(0.5f));
    // How long the fill is can only be told against where the track ends: a one-point edge
    // of the track's colour, moved on until it stands out as a control's part must.
    c.edge = Theme::visibleAgainst(
        trackShown, Theme::panelBackground(scheme), 1.0, Theme::controlContrast);
    return c;
}

float CustomSlider::fillOpacity(float value)
{
    return clamped(value * 0.5f + 0.3f, 0.3f, 0.8f);
}

void CustomSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const Colors c = colors(Theme::schemeOf(this));
    const double w = width();

    QPainterPath track;
    track.addRoundedRect(QRectF(0, 0, w, kTrackHeight), kRadius, kRadius);
    p.setOpacity(c.trackOpacity);
    p.fillPath(track, c.track);

    const float v = clamped(m_value, 0.0f, 1.0f);
    const double fillWidth = (w - 2) * double(v);
    if (fillWidth > 0) {
        QPainterPath fill;
        fill.addRoundedRect(
            QRectF(1, 1, fillWidth, kTrackHeight - 2), qMin(kRadius, fillWidth / 2), kRadius);
        p.setOpacity(double(fillOpacity(v)));
        p.fillPath(fill, c.fill);
    }
    p.setOpacity(1.0);
    QPainterPath edge;
    edge.addRoundedRect(QRectF(0.5, 0.5, w - 1, kTrackHeight - 1), kRadius - 0.5, kRadius - 0.5);
    p.strokePath(edge, QPen(c.edge, 1));
    FocusRing::paint(p, this, QRectF(0, 0, w, kTrackHeight), kRadius + 1);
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

void CustomSlider::edit(float value)
{
    if (std::isnan(value))
        return;
    emit valueEdited(clamped(value, 0.0f, 1.0f));
}

void CustomSlider::keyPressEvent(QKeyEvent *event)
{
    if (!(event->modifiers() & ~Qt::KeypadModifier)) {
        const float v = clamped(m_value, 0.0f, 1.0f);
        if (const int step = PanelKeys::horizontalStep(event)) {
            edit(v + float(step) * keyStep);
            return;
        }
        if (event->key() == Qt::Key_Home || event->key() == Qt::Key_End) {
            edit(event->key() == Qt::Key_Home ? 0.0f : 1.0f);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

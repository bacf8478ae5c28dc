/*
 * Picks and draws the focus ring of the drawn controls. The palette's active highlight colour is
 * made opaque and moved in lightness by Legibility::visibleAgainst until it reaches 3:1 against
 * the panel's or popover's background. It is then stroked 2 points wide just inside the frame, and
 * only while the widget has the focus.
 */
#include "panel/FocusRing.h"

#include "panel/Theme.h"
#include "platform/gui/Legibility.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace {
// What a control's boundary needs against its surroundings to be seen.
constexpr double kRingContrast = 3.0;
constexpr double kRingWidth = 2.0;
} // namespace

QColor FocusRing::color(const QWidget *widget, On background)
{
    const ColorScheme scheme = Theme::schemeOf(widget);
    const QColor behind = background == On::popover ? Theme::popoverBackground(scheme)
                                                    : Theme::panelBackground(scheme);
    QColor highlight = widget->palette().color(QPalette::Active, QPalette::Highlight);
    // Made opaque so the contrast is measured on the colour as it will be drawn.
    highlight.setAlpha(255);
    return Legibility::visibleAgainst(highlight, behind, 1.0, kRingContrast);
}

void FocusRing::paint(
    QPainter &painter, const QWidget *widget, const QRectF &frame, double radius, On background)
{
    if (!widget->hasFocus())
        return;
    // Saved and restored so the caller's opacity, clip, brush and pen come back after the ring.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1.0);
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color(widget, background), kRingWidth));
    // Inset by half the pen so the stroke stays inside frame: a 16-high frame gets a path from 1
    // to 15.
    const double inset = kRingWidth / 2;
    QPainterPath ring;
    ring.addRoundedRect(frame.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.drawPath(ring);
    painter.restore();
}

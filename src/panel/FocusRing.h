#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

// The keyboard focus of the panel's drawn controls: an outline in the desktop's highlight colour
// around the control, moved in lightness where needed until it stands at 3:1 against the
// background it is drawn on, so the focus is seen in the dark and in the light appearance.
namespace FocusRing {

enum class On { panel, popover };

// The ring's colour for widget, drawn on the panel's or the popover's background.
QColor color(const QWidget *widget, On background = On::panel);
// Draws the ring along frame (a rounded rectangle of radius) when widget has the focus.
void paint(QPainter &painter, const QWidget *widget, const QRectF &frame, double radius,
    On background = On::panel);

} // namespace FocusRing

/*
 * Draws a one-pixel, full-width rule: the window text colour at 16% opacity, filling the widget's
 * whole rect.
 */
#include "platform/gui/Divider.h"

#include <QPainter>

Divider::Divider(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
}

void Divider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.16);
    p.fillRect(rect(), line);
}

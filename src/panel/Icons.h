#pragma once

#include <QColor>
#include <QPixmap>

// The small monochrome symbols of the panel, drawn in one colour (a template) at a given
// height in device-independent pixels.
namespace Icons {

QPixmap gear(const QColor &color, int height, qreal dpr); // settings
QPixmap xmarkCircle(const QColor &color, int height, qreal dpr); // quit
QPixmap paintPalette(const QColor &color, int height, qreal dpr); // scenes
// The "heart" image resource with its colours inverted.
QPixmap invertedHeart(int height, qreal dpr);

} // namespace Icons

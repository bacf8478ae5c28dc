/*
 * Draws the panel's small symbols into transparent pixmaps of a given logical height at a device
 * pixel ratio, so they stay sharp on high-density screens. The gear, the circled cross and the
 * palette are built from painter paths and filled or stroked in the given colour. The heart is
 * rendered from an SVG resource and its colours are inverted. Each pixmap carries its ratio, so
 * drawing it at logical coordinates covers height points.
 */
#include "panel/Icons.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QtMath>

namespace Icons {

namespace {

QPixmap canvas(QSizeF size, qreal dpr)
{
    // The physical size is the logical size times dpr: 12 points at dpr 2 give 24×24 pixels, which
    // then paint as 12 points.
    QPixmap pixmap((size * dpr).toSize());
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

QPixmap gear(const QColor &color, int height, qreal dpr)
{
    QPixmap pixmap = canvas(QSizeF(height, height), dpr);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(height / 2.0, height / 2.0);
    const double outer = height / 2.0;
    const double root = outer * 0.74;
    constexpr int kTeeth = 8;
    QPolygonF teeth;
    for (int t = 0; t < kTeeth; ++t) {
        // Each tooth adds four points, two at the root radius (0.74 of the outer) and two at the
        // tip. The points sit 0.95 and 0.45 of a half-step around the tooth's angle, so tips are
        // narrower than roots, and neighbouring roots nearly meet.
        const double a = 2 * M_PI * t / kTeeth;
        const double half = M_PI / kTeeth;
        const auto at = [&](double angle, double r) {
            return c + QPointF(std::cos(angle) * r, std::sin(angle) * r);
        };
        teeth << at(a - half * 0.95, root) << at(a - half * 0.45, outer)
              << at(a + half * 0.45, outer) << at(a + half * 0.95, root);
    }
    QPainterPath body;
    body.addPolygon(teeth);
    body.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, outer * 0.32, outer * 0.32);
    p.fillPath(body.subtracted(hole), color);
    return pixmap;
}

QPixmap xmarkCircle(const QColor &color, int height, qreal dpr)
{
    QPixmap pixmap = canvas(QSizeF(height, height), dpr);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is at least 1 point and grows with the height. The circle is inset by half the pen
    // so the stroke stays inside the pixmap.
    const double pen = qMax(1.0, height / 11.0);
    p.setPen(QPen(color, pen, Qt::SolidLine, Qt::RoundCap));
    const QRectF circle
        = QRectF(0, 0, height, height).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    p.drawEllipse(circle);
    // The cross's ends lie 0.32 of the height in from each edge.
    const double k = height * 0.32;
    p.drawLine(QPointF(k, k), QPointF(height - k, height - k));
    p.drawLine(QPointF(height - k, k), QPointF(k, height - k));
    return pixmap;
}

QPixmap paintPalette(const QColor &color, int height, qreal dpr)
{
    // 1.1 times as wide as high, the same width ScenesButton reserves for it.
    const double w = height * 1.1;
    QPixmap pixmap = canvas(QSizeF(w, height), dpr);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = height;
    QPainterPath blob;
    blob.addEllipse(QRectF(0.5, 0.5, w - 1, h - 1));
    // The thumb notch at the lower right.
    QPainterPath notch;
    notch.addEllipse(QPointF(w * 0.72, h * 0.78), h * 0.16, h * 0.16);
    QPainterPath holes;
    const double r = h * 0.1;
    holes.addEllipse(QPointF(w * 0.28, h * 0.38), r, r);
    holes.addEllipse(QPointF(w * 0.5, h * 0.24), r, r);
    holes.addEllipse(QPointF(w * 0.72, h * 0.38), r, r);
    holes.addEllipse(QPointF(w * 0.32, h * 0.68), r, r);
    p.fillPath(blob.subtracted(notch).subtracted(holes), color);
    return pixmap;
}

QPixmap invertedHeart(int height, qreal dpr)
{
    QSvgRenderer renderer(QStringLiteral(":/images/heart.svg"));
    QSizeF size = renderer.defaultSize();
    // A zero-size SVG falls back to a square, so the scaling below never divides by zero.
    if (size.isEmpty())
        size = QSizeF(height, height);
    // Scaled to height while keeping the SVG's aspect ratio.
    const QSizeF scaled(size.width() * height / size.height(), height);
    QImage image((scaled * dpr).toSize(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        // Rendered at the physical size. The ratio is set on the pixmap after conversion, since
        // the QImage is drawn in raw pixels.
        renderer.render(&p, QRectF(QPointF(0, 0), scaled * dpr));
    }
    // Invert the colours, not the coverage: work on straight (not premultiplied) pixels.
    image.invertPixels(QImage::InvertRgb);
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

} // namespace Icons

#pragma once

// Header-only: measuring on rendered widgets whether a control stands out from what lies
// behind it. A widget's window is rendered (over a backdrop where it is translucent), pixels
// are taken from the control and from its background, and their contrast ratio is the WCAG 2
// one: (L1 + 0.05) / (L2 + 0.05) of the relative luminances, 1 for equal colours, 21 for black
// and white.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QTest>
#include <QWidget>
#include <cmath>

namespace Contrast {

inline double luminance(const QColor &colour)
{
    const auto linear
        = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor c = colour.toRgb();
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

inline double ratio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The window of widget as it appears over a backdrop of the given colour, at one image pixel
// per device-independent pixel.
inline QImage renderWindow(QWidget *widget, const QColor &backdrop)
{
    QWidget *top = widget->window();
    QImage image(top->size(), QImage::Format_RGB32);
    image.fill(backdrop);
    QPainter p(&image);
    const QPixmap shot = top->grab();
    p.drawPixmap(QRect(QPoint(0, 0), top->size()), shot);
    p.end();
    return image;
}

// Where a rectangle of widget's own coordinates lies in its window's image.
inline QRect inWindow(const QWidget *widget, const QRect &local)
{
    return local.translated(widget->mapTo(widget->window(), QPoint(0, 0)));
}

// The most frequent colour in area (what a region is mostly painted with).
inline QColor dominant(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb best = 0;
    int bestCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    return QColor::fromRgb(best);
}

// The colour in area that differs most from against (the ink of a text or a glyph).
inline QColor farthest(const QImage &image, const QRect &area, const QColor &against)
{
    QColor best = against;
    double bestRatio = 1;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            const double q = ratio(c, against);
            if (q > bestRatio) {
                best = c;
                bestRatio = q;
            }
        }
    return best;
}

inline QString describe(const QColor &a, const QColor &b)
{
    return QStringLiteral("%1 on %2: %3:1").arg(a.name(), b.name()).arg(ratio(a, b), 0, 'f', 2);
}

} // namespace Contrast

// In a test function: checks a measured contrast against bound and reports it either way.
#define VERIFY_CONTRAST(control, background, bound)                                                \
    do {                                                                                           \
        const QString measured = Contrast::describe(control, background);                          \
        qInfo("%s: %s", #control, qPrintable(measured));                                           \
        QVERIFY2(Contrast::ratio(control, background) >= (bound), qPrintable(measured));           \
    } while (false)

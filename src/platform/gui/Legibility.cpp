#include "platform/gui/Legibility.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <array>
#include <bit>
#include <cmath>
#include <map>

namespace Legibility {

double luminance(const QColor &c)
{
    const auto linear
        = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor rgb = c.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF())
        + 0.0722 * linear(rgb.blueF());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor over(const QColor &colour, double opacity, const QColor &background)
{
    const QColor c = colour.toRgb();
    const QColor b = background.toRgb();
    const double a = qBound(0.0, opacity * c.alphaF(), 1.0);
    const auto mix = [a](float f, float g) { return float(a * f + (1 - a) * g); };
    return QColor::fromRgbF(
        mix(c.redF(), b.redF()), mix(c.greenF(), b.greenF()), mix(c.blueF(), b.blueF()));
}

namespace {
QColor searchVisible(const QColor &colour, const QColor &background, double opacity, double ratio)
{
    const auto reaches = [&](const QColor &c, double wanted) {
        return contrastRatio(over(c, opacity, background), background) >= wanted;
    };
    if (reaches(colour, ratio))
        return colour;
    // A little above the bound, so that painting in 8-bit channels still reaches it.
    const double wanted = ratio + 0.05;
    const QColor hsl = colour.toHsl();
    const float hue = hsl.hslHueF();
    const float saturation = hsl.hslSaturationF();
    const float lightness = hsl.lightnessF();
    // At equal distance the lightness away from the background's comes first.
    const float away = luminance(colour) >= luminance(background) ? 1.0f : -1.0f;
    constexpr float step = 1.0f / 1024;
    for (float d = step; d <= 1.0f + step; d += step) {
        for (const float l : {lightness + away * d, lightness - away * d}) {
            if (l < 0.0f || l > 1.0f)
                continue;
            const QColor candidate
                = QColor::fromHslF(hue, saturation, l, float(colour.alphaF())).toRgb();
            if (reaches(candidate, wanted))
                return candidate;
        }
    }
    return colour; // no lightness reaches it
}
} // namespace

QColor visibleAgainst(const QColor &colour, const QColor &background, double opacity, double ratio)
{
    // Painting asks for the same few colours over and over; the search above runs once each.
    using Key = std::array<quint64, 4>;
    thread_local std::map<Key, QColor> known;
    const Key key {colour.rgba64(), background.rgba64(), std::bit_cast<quint64>(opacity),
        std::bit_cast<quint64>(ratio)};
    const auto it = known.find(key);
    if (it != known.end())
        return it->second;
    return known.emplace(key, searchVisible(colour, background, opacity, ratio)).first->second;
}

QIcon visibleGlyph(const QIcon &icon, const QColor &background, const QList<int> &sizes)
{
    QIcon result;
    bool changed = false;
    QHash<QRgb, QRgb> moved; // opaque colour -> its visible counterpart
    for (const int size : sizes) {
        QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        // Each clearly painted pixel that would not show takes the least change that shows
        // it; the glyph's other pixels, and its shape (alpha), stay.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb px = image.pixel(x, y);
                if (qAlpha(px) < 128)
                    continue;
                const QRgb opaque = px | 0xff000000u;
                auto it = moved.find(opaque);
                if (it == moved.end())
                    it = moved.insert(
                        opaque, visibleAgainst(QColor::fromRgb(opaque), background).rgb());
                if (it.value() != opaque) {
                    changed = true;
                    image.setPixel(x, y, (it.value() & 0x00ffffffu) | (px & 0xff000000u));
                }
            }
        result.addPixmap(QPixmap::fromImage(image));
    }
    return changed ? result : icon;
}

} // namespace Legibility

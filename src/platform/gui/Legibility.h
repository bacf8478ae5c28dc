#pragma once

#include <QColor>

class QIcon;

// Whether a colour stands out from what lies behind it, by the contrast ratio of WCAG 2: the
// ratio (L1 + 0.05) / (L2 + 0.05) of the relative luminances of two opaque colours, from 1
// (the same) to 21 (black and white). A shape needs at least 1.5:1 against its background to
// show an edge, a control that is to be found and operated at least 3:1, a text at least 4.5:1
// to be read.
namespace Legibility {

inline constexpr double shapeContrast = 1.5;
inline constexpr double controlContrast = 3.0;
inline constexpr double textContrast = 4.5;

double luminance(const QColor &c);
double contrastRatio(const QColor &a, const QColor &b);
// colour (with its own alpha) painted at opacity over the opaque background.
QColor over(const QColor &colour, double opacity, const QColor &background);
// colour, or, where painting it at opacity over background would not reach ratio, the colour
// of the same hue and saturation nearest in lightness that does: the least change that makes
// it visible.
QColor visibleAgainst(const QColor &colour, const QColor &background, double opacity = 1.0,
    double ratio = shapeContrast);
// A glyph whose painted pixels are each recoloured with visibleAgainst() for the background it
// is shown on, at the given pixel sizes; the icon itself where all of them show already.
QIcon visibleGlyph(const QIcon &icon, const QColor &background, const QList<int> &sizes);

} // namespace Legibility

#pragma once

#include <QColor>
#include <QFont>

class QEvent;
class QWidget;

enum class ColorScheme { light, dark };

// Dark or light appearance, read from the palette that a widget inherits from the desktop
// (the lightness of its window colour), so the panel follows the desktop's appearance and
// any change of it while running (PaletteChange / ApplicationPaletteChange).
namespace Theme {

ColorScheme schemeOf(const QWidget *widget);
inline bool isDark(const QWidget *widget)
{
    return schemeOf(widget) == ColorScheme::dark;
}

// True for the events by which a widget learns that the appearance may have changed.
bool isAppearanceChange(const QEvent *event);

// An sRGB grey with red = green = blue = g (0...1).
QColor grey(double g, double opacity = 1.0);
// White in the dark appearance, black in the light one.
QColor primary(ColorScheme scheme, double opacity = 1.0);
QColor withOpacity(QColor c, double opacity);

// The system font at a size given in points of the panel's layout (one point is one
// device-independent pixel, so the layout keeps its proportions whatever the screen's DPI).
QFont font(double size, QFont::Weight weight = QFont::Normal);

// The spacing between the children of a stack where no spacing is given.
inline constexpr int defaultSpacing = 8;

} // namespace Theme

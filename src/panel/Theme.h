#pragma once

#include "platform/gui/ColorScheme.h"
#include "platform/gui/Legibility.h"

#include <QColor>
#include <QFont>
#include <QPalette>

class ColorSchemeWatcher;
class QEvent;
class QWidget;

// Dark or light appearance, and the colours that depend on it.
//
// Every view decides dark or light here, from the palette it inherits (the lightness of its
// window colour), so it follows any change of appearance while running (PaletteChange /
// ApplicationPaletteChange). The desktop's stated preference reaches the views through that
// same palette: followPreference() keeps the application's palette on the appearance the
// desktop portal asks for.
namespace Theme {

ColorScheme schemeOf(const QPalette &palette);
ColorScheme schemeOf(const QWidget *widget);
inline bool isDark(const QWidget *widget)
{
    return schemeOf(widget) == ColorScheme::dark;
}

// True for the events by which a widget learns that the appearance may have changed.
bool isAppearanceChange(const QEvent *event);

// A palette of the given appearance for a desktop whose own palette is desktop: that palette
// itself when it already is of that appearance, otherwise a neutral one of the other
// appearance that keeps the desktop's accent (highlight and link) colours.
QPalette paletteFor(ColorScheme scheme, const QPalette &desktop);

// From now on the application's palette follows watcher's preference: a palette of the
// preferred appearance while the desktop states one, the desktop's palette as it is now while
// it states none (or no portal answers).
void followPreference(ColorSchemeWatcher &watcher);

// An sRGB grey with red = green = blue = g (0...1).
QColor grey(double g, double opacity = 1.0);
// White in the dark appearance, black in the light one.
QColor primary(ColorScheme scheme, double opacity = 1.0);
QColor withOpacity(QColor c, double opacity);

// The menu panel's background and the scenes popover's, as opaque colours.
QColor panelBackground(ColorScheme scheme);
QColor popoverBackground(ColorScheme scheme);

// Legibility of a colour on a background (see Legibility.h).
using Legibility::contrastRatio;
using Legibility::controlContrast;
using Legibility::over;
using Legibility::shapeContrast;
using Legibility::textContrast;
using Legibility::visibleAgainst;

// A text colour that reads on background: colour painted at opacity over it, as an opaque
// colour, moved in lightness just far enough to reach the text contrast with some room above
// it (the strokes of type as small as the panel's are anti-aliased and never quite reach their
// colour on screen).
QColor readableOn(const QColor &colour, const QColor &background, double opacity = 1.0);
inline constexpr double smallTextContrast = textContrast + 1.0;

// The system font at a size given in points of the panel's layout (one point is one
// device-independent pixel, so the layout keeps its proportions whatever the screen's DPI).
QFont font(double size, QFont::Weight weight = QFont::Normal);

// The spacing between the children of a stack where no spacing is given.
inline constexpr int defaultSpacing = 8;

} // namespace Theme

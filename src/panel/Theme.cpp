/*
 * Derives light or dark from a palette's window colour and supplies the greys, backgrounds, fonts
 * and contrast-adjusted colours the panel paints with. followPreference() watches the user's
 * scheme preference and installs a matching application palette. That palette is built from the
 * desktop palette captured when followPreference() was called: kept as is when it already matches,
 * otherwise replaced by a hand-made dark palette or the style's light one. Either replacement
 * carries over the desktop's highlight and adjusted link colours.
 */
#include "panel/Theme.h"

#include "platform/gui/ColorSchemeWatcher.h"

#include <QApplication>
#include <QEvent>
#include <QStyle>
#include <QWidget>

namespace Theme {

ColorScheme schemeOf(const QPalette &palette)
{
    // A window colour of (45, 45, 45) has a lightness of about 0.18, so it counts as dark.
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? ColorScheme::dark
                                                              : ColorScheme::light;
}

ColorScheme schemeOf(const QWidget *widget)
{
    // With no widget, the application palette decides.
    return schemeOf(widget ? widget->palette() : QApplication::palette());
}

bool isAppearanceChange(const QEvent *event)
{
    return event->type() == QEvent::PaletteChange
        || event->type() == QEvent::ApplicationPaletteChange;
}

namespace {

QPalette darkPalette(const QPalette &desktop)
{
    const QColor text(235, 235, 235);
    const QColor disabledText(130, 130, 130);
    QPalette p(QColor(60, 60, 60), QColor(45, 45, 45));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
             QPalette::ToolTipText, QPalette::HighlightedText}) {
        p.setColor(QPalette::Active, role, text);
        p.setColor(QPalette::Inactive, role, text);
        p.setColor(QPalette::Disabled, role, disabledText);
    }
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::AlternateBase, QColor(38, 38, 38));
    p.setColor(QPalette::ToolTipBase, QColor(45, 45, 45));
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    p.setColor(QPalette::BrightText, QColor(255, 90, 90));
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        // The desktop's highlight is kept, and its links are lightened so they read on the dark
        // base.
        p.setColor(group, QPalette::Highlight, desktop.color(group, QPalette::Highlight));
        p.setColor(group, QPalette::Link, desktop.color(group, QPalette::Link).lighter(150));
    }
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    return p;
}

QPalette lightPalette(const QPalette &desktop)
{
    QPalette p = QApplication::style()->standardPalette();
    // When the style's standard palette is itself dark, it is replaced by one built from a light
    // grey.
    if (schemeOf(p) == ColorScheme::dark)
        p = QPalette(QColor(239, 239, 239));
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Highlight, desktop.color(group, QPalette::Highlight));
        p.setColor(group, QPalette::Link, desktop.color(group, QPalette::Link).darker(150));
    }
    return p;
}

} // namespace

QPalette paletteFor(ColorScheme scheme, const QPalette &desktop)
{
    if (schemeOf(desktop) == scheme)
        return desktop;
    return scheme == ColorScheme::dark ? darkPalette(desktop) : lightPalette(desktop);
}

void followPreference(ColorSchemeWatcher &watcher)
{
    const QPalette desktop = QApplication::palette();
    // desktop is a copy taken now, so the palettes that apply() installs never feed into the ones
    // derived later.
    const auto apply = [&watcher, desktop] {
        const std::optional<ColorScheme> preferred = watcher.preference();
        const QPalette wanted = preferred ? paletteFor(*preferred, desktop) : desktop;
        // The palette is set only on a real difference, which spares widgets a palette-change
        // event.
        if (wanted != QApplication::palette())
            QApplication::setPalette(wanted);
    };
    QObject::connect(&watcher, &ColorSchemeWatcher::preferenceChanged, &watcher, apply);
    // Applied at once, so the current preference takes effect before any change is reported.
    apply();
}

QColor grey(double g, double opacity)
{
    return QColor::fromRgbF(float(g), float(g), float(g), float(opacity));
}

QColor primary(ColorScheme scheme, double opacity)
{
    return scheme == ColorScheme::dark ? grey(1.0, opacity) : grey(0.0, opacity);
}

QColor withOpacity(QColor c, double opacity)
{
    // This replaces the alpha instead of multiplying it: a colour at 0.5 asked for 0.2 comes back
    // at 0.2.
    c.setAlphaF(float(opacity));
    return c;
}

QColor panelBackground(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? grey(0.1) : grey(250.0 / 255.0);
}

QColor popoverBackground(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? grey(0.16) : grey(0.96);
}

QColor readableOn(const QColor &colour, const QColor &background, double opacity)
{
    return visibleAgainst(over(colour, opacity, background), background, 1.0, smallTextContrast);
}

QFont font(double size, QFont::Weight weight)
{
    QFont f = QApplication::font();
    // The size is in pixels, rounded and at least 1: 0.4 gives 1, and 8.5 gives 9.
    f.setPixelSize(qMax(1, qRound(size)));
    f.setWeight(weight);
    return f;
}

} // namespace Theme

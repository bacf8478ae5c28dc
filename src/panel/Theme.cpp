#include "Theme.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace Theme {

ColorScheme schemeOf(const QWidget *widget)
{
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? ColorScheme::dark
                                                              : ColorScheme::light;
}

bool isAppearanceChange(const QEvent *event)
{
    return event->type() == QEvent::PaletteChange
        || event->type() == QEvent::ApplicationPaletteChange;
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
    c.setAlphaF(float(opacity));
    return c;
}

QFont font(double size, QFont::Weight weight)
{
    QFont f = QApplication::font();
    f.setPixelSize(qMax(1, qRound(size)));
    f.setWeight(weight);
    return f;
}

} // namespace Theme

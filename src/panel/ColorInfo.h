#pragma once

#include <QColor>

// A colour by hue (degrees, 0...360), saturation and brightness (percent, 0...100).
struct ColorInfo
{
    int hue = 0;
    int saturation = 0;
    int brightness = 0;

    QColor color() const
    {
        const auto unit = [](double v) { return float(qBound(0.0, v, 1.0)); };
        return QColor::fromHsvF(
            unit(hue / 360.0), unit(saturation / 100.0), unit(brightness / 100.0));
    }
};

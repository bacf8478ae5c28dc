#pragma once

#include "platform/gui/ColorScheme.h"

#include <QColor>
#include <QWidget>
#include <cmath>
#include <optional>

// x limited to lower...upper, the lower bound applied first (so with lower > upper the
// result is upper). A value that compares neither less nor greater (NaN) comes back as is.
template<typename T> constexpr T clamped(T x, T lower, T upper)
{
    T result = x;
    if (result < lower)
        result = lower;
    if (result > upper)
        result = upper;
    return result;
}

// The brightness (0...255) a slider value stands for: value × 255 in 32-bit float, truncated
// toward zero, then limited (bounded first so the conversion to an integer is always
// defined). No value for NaN, which has no brightness to send.
inline std::optional<qint64> brightnessForSliderValue(float value)
{
    const float scaled = value * 255.0f;
    if (std::isnan(scaled))
        return std::nullopt;
    return clamped<qint64>(qint64(std::trunc(clamped(scaled, -1.0f, 256.0f))), 0, 255);
}

// The panel's flat brightness slider. It shows value() (0...1) as the filled part of a
// rounded track, and on a press, every pointer movement and the release it reports the
// value under the pointer through valueEdited(); like a binding, it shows a new value only
// once its owner sets it. From the keyboard the arrow keys move it by keyStep (Left and Down
// down, Right and Up up), Home and End to either end, each reported through valueEdited() as a
// drag is.
class CustomSlider final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(float value READ value WRITE setValue)
public:
    explicit CustomSlider(QWidget *parent = nullptr);

    float value() const { return m_value; }
    void setValue(float value);
    // Reports value (held within 0...1) as the user's, as the pointer and the keys do.
    void edit(float value);

    static constexpr float keyStep = 0.1f;

    // Value for a pointer at x in a slider w wide; nothing for a slider without width.
    static std::optional<float> valueAt(double x, double w);

    // What the slider paints in an appearance: the track and the fill, each at its opacity
    // (the fill's rises with the value, fillOpacity()), and the track's edge.
    struct Colors
    {
        QColor track;
        double trackOpacity;
        QColor fill;
        QColor edge;
    };
    static Colors colors(ColorScheme scheme);
    static float fillOpacity(float value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void valueEdited(float value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void editAt(double x);

    float m_value = 0;
    bool m_dragging = false;
};

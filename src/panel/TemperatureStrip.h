#pragma once

#include <QWidget>
#include <optional>

// The colour-temperature strip of the light and room rows: the "temp_curve" picture,
// stretched, 14 points high with rounded corners. Its left edge stands for ct_min and its
// right edge for ct_max of the row's record. From the keyboard the arrows move from the
// temperature the row shows (setTemperature()) by a 20th of the strip (Left and Down toward
// ct_min, Right and Up toward ct_max), Home and End to either edge, each reported through
// released() as a click there would be.
class TemperatureStrip final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 14;
    static constexpr double kStripWidth = 180;

    explicit TemperatureStrip(QWidget *parent = nullptr);

    // ct_min + (ct_max − ct_min) × (x / 180), the product truncated toward zero, held within
    // the record's bounds and the bridge's range; nothing when those two do not meet.
    static std::optional<qint64> temperatureAt(qint64 ctMin, qint64 ctMax, double x);
    // Where on the strip ct lies between ctMin and ctMax, held within 0...180 (0 for a range
    // without width).
    static double positionOf(qint64 ctMin, qint64 ctMax, qint64 ct);

    // A colour temperature in mired as kelvin (1 000 000 / mired, rounded); 0 for none.
    static qint64 kelvin(qint64 mired);
    // The kelvin of where the keys move from: the temperature held within the bounds.
    qint64 shownKelvin() const;

    // The record's bounds and temperature, which the keys move from.
    void setTemperature(qint64 ctMin, qint64 ctMax, qint64 ct);
    qint64 minimumTemperature() const { return m_ctMin; }
    qint64 maximumTemperature() const { return m_ctMax; }
    qint64 temperature() const { return m_ct; }
    // Reports x (held within the strip) as the user's choice.
    void pick(double x);

    static constexpr double keyStep = kStripWidth / 20;

    QSize sizeHint() const override { return {int(kStripWidth), kHeight}; }
    QSize minimumSizeHint() const override { return {10, kHeight}; }

signals:
    // Once, when a click or drag ends; x held within 0...180.
    void released(double x);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_pressed = false;
    qint64 m_ctMin = 0;
    qint64 m_ctMax = 0;
    qint64 m_ct = 0;
};

#pragma once

#include <QWidget>
#include <optional>

// The colour-temperature strip of the light and room rows: the "temp_curve" picture,
// stretched, 14 points high with rounded corners. Its left edge stands for ct_min and its
// right edge for ct_max of the row's record.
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

    QSize sizeHint() const override { return {int(kStripWidth), kHeight}; }
    QSize minimumSizeHint() const override { return {10, kHeight}; }

signals:
    // Once, when a click or drag ends; x held within 0...180.
    void released(double x);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};

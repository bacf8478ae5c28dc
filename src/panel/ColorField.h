#pragma once

#include <QPointF>
#include <QWidget>

// The hue/saturation field of the light and room rows: 24 one-point lines, each a gradient
// of 71 hues (0, 5, ... 350 degrees) at saturation 4·i % (line i = 1...24), stacked from
// top to bottom in a 25-point-high field with rounded corners.
//
// Positions are reported in the coordinate space of the line under the pointer, whose top
// is the top of the line's 2·i padding: a pointer on line i has y from 2·i to 2·i + 1. Line i
// covers the field's pixel row i − 1, so a pointer at field row r (fractional f) lies on
// line r + 1 at y = 2·(r + 1) + f. The pointer is held within the field: x within 0...180 and
// y within the 24 lines, so every reported position yields a hue and saturation inside the
// bridge's ranges.
//
// From the keyboard the arrows move from the colour the row shows (setColor()): Left and Right
// by a 36th of the hues, Up and Down by one line; each move is reported through picked() at
// the middle of its line's first tenth, as a click there would be.
class ColorField final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLines = 24;
    static constexpr int kHeight = 25;
    static constexpr double kFieldWidth = 180;

    explicit ColorField(QWidget *parent = nullptr);

    // The line-space location of a pointer at field position pos.
    static QPointF lineLocation(QPointF pos);
    // The handler's arithmetic on a line-space location: y / 50 × 250 and x / 180 × 65535,
    // each truncated toward zero.
    static qint64 saturationAt(double y);
    static qint64 hueAt(double x);

    // The colour the row shows (the bridge's hue 0...65535 and saturation 0...254), where the
    // keys move from.
    void setColor(qint64 hue, qint64 saturation);
    // The line-space location of the shown colour.
    QPointF colorLocation() const { return m_location; }
    // The hue of the shown colour in whole degrees (0...360).
    int hueDegrees() const;
    // Reports the location dx points right and dy lines down of the shown colour, held within
    // the field.
    void stepBy(double dx, int dy);

    static constexpr double keyStep = kFieldWidth / 36;

    QSize sizeHint() const override { return {int(kFieldWidth), kHeight}; }
    QSize minimumSizeHint() const override { return {10, kHeight}; }

signals:
    // On the press, every movement of the drag and its release.
    void picked(QPointF lineLocation);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_dragging = false;
    QPointF m_location {0, 2};
};

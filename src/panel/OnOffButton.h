#pragma once

#include "platform/gui/ColorScheme.h"

#include <QWidget>

// The ON/OFF switch of the light and room rows: a 30 × 12 label on a rounded coloured
// background (amber with black text when on, dark grey with white text when off), each fill
// with a visible edge on the panel's background. Takes the keyboard focus: Space or Enter
// presses it.
class OnOffButton final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool on READ isOn WRITE setOn)
public:
    explicit OnOffButton(QWidget *parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on);
    QString text() const;
    static QColor fillColor(bool on, ColorScheme scheme);

    QSize sizeHint() const override { return {34, 16}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRectF labelRect() const;
    bool hit(QPointF pos) const;

    bool m_on = false;
    bool m_pressed = false;
};

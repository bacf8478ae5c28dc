#pragma once

#include <QAbstractButton>

class QVariantAnimation;

// An on/off switch drawn like the desktop's switches: a rounded track that fills with the
// highlight colour when on, and a round knob that slides to the on side. Checkable, toggled
// by a click or by Space; the knob's slide is a short animation of the painting only, the
// checked state changes at once. It has no text; its baseline for label alignment is where
// a line of its font would sit centred on the track.
class SwitchToggle final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SwitchToggle(QWidget *parent = nullptr);
    ~SwitchToggle() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Whether the switch sits on the highlight of a selected row: the highlight colour would
    // not show there, so the track is drawn in the highlighted-text colour instead, with a
    // knob of the highlight colour.
    void setOnHighlight(bool onHighlight);
    bool isOnHighlight() const { return m_onHighlight; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void checkStateSet() override;
    void nextCheckState() override;
    void changeEvent(QEvent *event) override;

private:
    void startSlide();
    void updateBaseline();

    QVariantAnimation *m_slide = nullptr;
    double m_position = 0.0; // 0 = off, 1 = on (what is painted)
    bool m_onHighlight = false;
};

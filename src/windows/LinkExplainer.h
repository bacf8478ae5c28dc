#pragma once

#include <QString>
#include <QWidget>

class QTimer;

// The link-button hint: a drawing of the bridge that alternates once a second between its
// two frames, "link_0" (at rest) and "link_1" (the round link button pressed), so the user
// sees which button to press. Starts at "link_0"; the timer runs while the hint is on screen
// and restarts afresh each time it appears.
class LinkExplainer final : public QWidget
{
    Q_OBJECT
public:
    explicit LinkExplainer(QWidget *parent = nullptr);

    int imageIndex() const { return m_imageIndex; }
    // The asset name of the frame on show: "link_" + imageIndex().
    QString imageName() const;
    QTimer *timer() const { return m_timer; }
    // One timer tick: shows the other frame.
    void tick();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_imageIndex = 0;
    QTimer *m_timer = nullptr;
};

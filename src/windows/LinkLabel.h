#pragma once

#include <QLabel>

// A text that acts on a single click (a left-button press and release inside it), with a
// pointing-hand cursor. Used for the send-debug link and the version line.
class LinkLabel final : public QLabel
{
    Q_OBJECT
public:
    explicit LinkLabel(const QString &text = QString(), QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};

#pragma once

#include <QLabel>

// A text that acts as a link: a single click (a left-button press and release inside it), or
// Space, Return or Enter while it has the keyboard focus, follows it. It is on the Tab walk,
// shows the focus with a ring around the text, has a pointing-hand cursor, and a screen
// reader knows it as a link named by its text. Used for the send-debug link and the version
// line.
class LinkLabel final : public QLabel
{
    Q_OBJECT
public:
    explicit LinkLabel(const QString &text = QString(), QWidget *parent = nullptr);

    // Follows the link, as a click does.
    void activate() { emit clicked(); }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_pressed = false;
};

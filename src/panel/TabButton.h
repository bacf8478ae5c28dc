#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>

// One tab of the panel's tab strip: a bold caption in a rounded outline (the outline drawn
// at half the colour's opacity); the whole padded rectangle takes the click, on release.
// Takes the keyboard focus too: Space or Enter selects it.
class TabButton final : public QWidget
{
    Q_OBJECT
public:
    TabButton(const QString &text, int leading, int trailing, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QColor outlineColor() const { return m_color; }
    void setOutlineColor(const QColor &color);
    // Whether this is the tab on show (what assistive technology is told).
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_text;
    int m_leading;
    int m_trailing;
    QColor m_color;
    bool m_pressed = false;
    bool m_selected = false;
};

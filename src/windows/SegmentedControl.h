#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

// The platform's segmented picker: a row of joined segments of which one is selected, each
// showing an icon or a title and standing for a value. Segments of equal width; the selected
// one is drawn as a raised tile. A click or the arrow keys select a segment and emit
// activated(); setCurrentValue() (from code, e.g. a binding) selects without emitting it. A
// value that is no segment's leaves no segment selected. Assistive technology sees a tab list
// under the control's accessible name, each segment a tab named by its title or tool tip.
class SegmentedControl final : public QWidget
{
    Q_OBJECT
public:
    explicit SegmentedControl(QWidget *parent = nullptr);

    // A segment showing icon, painted at iconSize(); padding is the room around it.
    void addSegment(const QVariant &value, const QIcon &icon, const QString &toolTip = QString());
    // A segment showing title, in the widget's font.
    void addSegment(const QVariant &value, const QString &title);
    void setSegmentIcon(int index, const QIcon &icon);
    void setIconSize(QSize size);
    QSize iconSize() const { return m_iconSize; }
    void setSegmentPadding(int padding);

    int count() const { return int(m_segments.size()); }
    QVariant value(int index) const;
    int currentIndex() const { return m_current; }
    QVariant currentValue() const { return value(m_current); }
    void setCurrentValue(const QVariant &value);
    // What a segment is called: its title, else its tool tip.
    QString segmentName(int index) const;
    // Selects segment index as a click on it does.
    void activate(int index) { choose(index); }

    // Where segment index is drawn, in widget coordinates.
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The user selected a segment (also one already selected).
    void activated(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Segment
    {
        QVariant value;
        QIcon icon;
        QString title;
        QString toolTip;
    };
    void append(const Segment &segment);
    int segmentAt(const QPoint &pos) const;
    void choose(int index);

    QList<Segment> m_segments;
    QSize m_iconSize {14, 14};
    int m_padding = 5;
    int m_current = -1;
    int m_pressed = -1;
};

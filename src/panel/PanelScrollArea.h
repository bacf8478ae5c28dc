#pragma once

#include <QScrollArea>

class QScrollBar;

// A vertical scroll view whose scroll indicator floats over the content's right edge
// instead of taking width from it, so the rows keep their full 180-point width.
class PanelScrollArea final : public QScrollArea
{
    Q_OBJECT
public:
    explicit PanelScrollArea(QWidget *parent = nullptr);

    // Puts content in the scroll view (transparent, as wide as the view).
    void setContent(QWidget *content);
    QScrollBar *indicator() const { return m_indicator; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void placeIndicator();
    void styleIndicator();

    QScrollBar *m_indicator;
};

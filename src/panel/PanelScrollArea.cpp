/*
 * Gives the panel a frameless, transparent scroll view whose own scroll bars stay hidden. A
 * separate six-pixel QScrollBar child is laid over the right edge, kept in step both ways with the
 * hidden vertical bar, and shown only while there is something to scroll. A resize repositions it
 * and an appearance change restyles it.
 */
#include "panel/PanelScrollArea.h"

#include "panel/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>

PanelScrollArea::PanelScrollArea(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content is stretched to the view's width, so the rows never need the hidden horizontal
    // bar.
    setWidgetResizable(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The rows' controls take the focus, not the view around them; the view scrolls to show
    // whichever of them gets it, by Tab or Shift+Tab from anywhere in the panel.
    setFocusPolicy(Qt::NoFocus);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Only focus that moves into the content scrolls; ensureWidgetVisible keeps no horizontal
        // margin and 5 pixels above and below.
        if (now && widget() && widget()->isAncestorOf(now))
            ensureWidgetVisible(now, 0, 5);
    });

    m_indicator = new QScrollBar(Qt::Vertical, this);
    m_indicator->setObjectName(QStringLiteral("scrollIndicator"));
    m_indicator->setAccessibleName(tr("Scroll"));
    m_indicator->setFocusPolicy(Qt::NoFocus);
    m_indicator->hide();
    QScrollBar *inner = verticalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, this, [this](int min, int max) {
        m_indicator->setRange(min, max);
        m_indicator->setPageStep(verticalScrollBar()->pageStep());
        // Content that fits gives an empty range (max equal to min), which hides the indicator.
        m_indicator->setVisible(max > min);
        placeIndicator();
    });
    // These two connections cannot loop: a QScrollBar emits valueChanged only when its value
    // really changes, so the echo stops after one step.
    connect(inner, &QScrollBar::valueChanged, m_indicator, &QScrollBar::setValue);
    connect(m_indicator, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    styleIndicator();
}

void PanelScrollArea::setContent(QWidget *content)
{
    setWidget(content);
    // setWidget() makes the content paint its own background; the panel's shows through.
    content->setAutoFillBackground(false);
}

void PanelScrollArea::placeIndicator()
{
    // The page step is read again here because a resize changes the inner bar's page step without
    // always changing its range.
    m_indicator->setPageStep(verticalScrollBar()->pageStep());
    // The indicator is inset one pixel from the right and two from the top and bottom: a 180×400
    // view puts it at (173, 2), 6×396.
    m_indicator->setGeometry(width() - 7, 2, 6, qMax(0, height() - 4));
    m_indicator->raise();
}

void PanelScrollArea::styleIndicator()
{
    // The handle takes the primary text colour at 0.35 opacity, written as rgba() for the style
    // sheet, and is rebuilt on each appearance change.
    const QColor handle = Theme::primary(Theme::schemeOf(this), 0.35);
    m_indicator->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 3px;"
                       " min-height: 20px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"
                       " { height: 0; border: none; background: none; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
                       " { background: none; }")
            .arg(QStringLiteral("rgba(%1, %2, %3, %4)")
                     .arg(handle.red())
                     .arg(handle.green())
                     .arg(handle.blue())
                     .arg(handle.alpha())));
}

void PanelScrollArea::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    placeIndicator();
}

void PanelScrollArea::changeEvent(QEvent *event)
{
    if (Theme::isAppearanceChange(event))
        styleIndicator();
    QScrollArea::changeEvent(event);
}

/*
 * Draws one tab as a bold caption in a rounded outline, inset by the leading and trailing margins.
 * A left press and release inside the widget, or an activating key, becomes clicked(). Selection
 * is only reported to accessibility; the tab's look follows the outline colour its owner sets.
 */
#include "panel/TabButton.h"

#include "panel/FocusRing.h"
#include "panel/PanelAccessibility.h"
#include "panel/PanelKeys.h"
#include "panel/Theme.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

TabButton::TabButton(const QString &text, int leading, int trailing, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_leading(leading)
    , m_trailing(trailing)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    PanelAccessibility::install();
}

void TabButton::setSelected(bool selected)
{
    // Painting does not depend on the selected state, so nothing is repainted here. Assistive
    // technology is told only on a real change.
    if (selected == m_selected)
        return;
    m_selected = selected;
    PanelAccessibility::selectionChanged(this);
}

void TabButton::setOutlineColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize TabButton::sizeHint() const
{
    const QFontMetrics metrics(Theme::font(8, QFont::Bold));
    // The width is the margins, the caption and 10 of padding: leading 4, trailing 4 and a caption
    // of 40 give 58. The height is the text's height plus 10.
    return {m_leading + metrics.horizontalAdvance(m_text) + 10 + m_trailing, metrics.height() + 10};
}

QSize TabButton::minimumSizeHint() const
{
    // The caption may be squeezed out entirely; only the margins and padding are kept.
    return {m_leading + m_trailing + 10, sizeHint().height()};
}

void TabButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(m_leading, 0, -m_trailing, 0);
    // The outline colour as given, moved in lightness just far enough on the panel for the
    // caption to be read and for the outline (at half the colour's opacity) to show where the
    // tab is and, lighter or darker, whether it is the one shown.
    const QColor panel = Theme::panelBackground(Theme::schemeOf(this));
    // A colour with alpha 0.8 gives an outline at 0.4. The lightness is adjusted on the opaque
    // colour first, and this opacity is applied afterwards.
    const double outlineOpacity = m_color.alphaF() * 0.5;
    const QColor outlineColor = Theme::visibleAgainst(
        Theme::withOpacity(m_color, 1.0), panel, outlineOpacity, Theme::controlContrast);
    QPainterPath outline;
    // The inset of half a point keeps the 1-point pen inside the frame instead of straddling its
    // edge.
    outline.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    p.setPen(QPen(Theme::withOpacity(outlineColor, outlineOpacity), 1));
    p.drawPath(outline);
    p.setPen(Theme::readableOn(m_color, panel));
    p.setFont(Theme::font(8, QFont::Bold));
    p.drawText(frame, Qt::AlignCenter, m_text);
    FocusRing::paint(p, this, frame, 5);
}

void TabButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
}

void TabButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    // A press that is dragged off the tab and released outside it sends nothing.
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}

void TabButton::keyPressEvent(QKeyEvent *event)
{
    if (PanelKeys::activates(event)) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

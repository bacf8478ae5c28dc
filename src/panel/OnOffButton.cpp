/*
 * Draws the ON/OFF switch by hand and turns a left click on its label, or an activating key while
 * it has focus, into clicked(). setOn() only changes what is drawn and what assistive tools are
 * told; it never emits clicked().
 */
#include "panel/OnOffButton.h"

#include "panel/FocusRing.h"
#include "panel/PanelAccessibility.h"
#include "panel/PanelKeys.h"
#include "panel/Theme.h"

#include <QAccessible>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

OnOffButton::OnOffButton(QWidget *parent)
    : QWidget(parent)
{
    // Fixed at 34 × 16: the label rectangle plus a point on every side.
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Installs the panel's accessibility factory before assistive tools can ask for this button's
    // interface.
    PanelAccessibility::install();
}

void OnOffButton::setOn(bool on)
{
    // An unchanged value neither repaints nor announces a change.
    if (on == m_on)
        return;
    m_on = on;
    update();
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

QString OnOffButton::text() const
{
    return m_on ? tr("ON") : tr("OFF");
}

QRectF OnOffButton::labelRect() const
{
    // 1 point around the coloured label, whose text frame is 30 × 12 with 1 point inside.
    return QRectF(1, 1, 32, 14);
}

bool OnOffButton::hit(QPointF pos) const
{
    QPainterPath shape;
    shape.addRoundedRect(labelRect(), 5, 5);
    return shape.contains(pos);
}

QColor OnOffButton::fillColor(bool on, ColorScheme scheme)
{
    // Amber when on; when off a dark grey, which in the dark appearance is the panel's own
    // background and is lightened just enough to show the button's edge.
    const QColor fill = on ? QColor::fromRgbF(1.0f, 191.0f / 255.0f, 0.0f) : Theme::grey(0.1);
    return Theme::visibleAgainst(fill, Theme::panelBackground(scheme));
}

void OnOffButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(labelRect(), 5, 5);
    p.fillPath(background, fillColor(m_on, Theme::schemeOf(this)));
    p.setPen(m_on ? Qt::black : Qt::white);
    p.setFont(Theme::font(10, QFont::Bold));
    p.drawText(labelRect().adjusted(1, 1, -1, -1), Qt::AlignCenter, text());
    FocusRing::paint(p, this, QRectF(rect()), 6);
}

void OnOffButton::mousePressEvent(QMouseEvent *event)
{
    // Ignored presses go on to the parent, so a press on the margin or the corners outside the
    // rounded label reaches the row.
    if (event->button() != Qt::LeftButton || !hit(event->position())) {
        event->ignore();
        return;
    }
    m_pressed = true;
}

void OnOffButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    // A press that started on the label clicks only if it is also released on the label; dragging
    // off cancels it.
    if (hit(event->position()))
        emit clicked();
}

void OnOffButton::keyPressEvent(QKeyEvent *event)
{
    if (PanelKeys::activates(event)) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

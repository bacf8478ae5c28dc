/*
 * A frameless tool window that stays on top, paints its own rounded background, holds one content
 * widget in a layout with no margins and keeps a size grip in a right-hand corner. Each resize
 * moves the grip back to its corner and, unless the size was fixed, reports the new height through
 * contentHeightChanged.
 */
#include "shell/PanelWindow.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QSizeGrip>
#include <QVBoxLayout>

namespace {
constexpr qreal kCornerRadius = 3.0;
}

PanelWindow::PanelWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Keeps the corners outside the rounded rectangle drawn in paintEvent transparent.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Lanterly"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_grip = new QSizeGrip(this);
    resize(344, 320);
}

void PanelWindow::setContentWidget(QWidget *content)
{
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    if (content)
        layout()->addWidget(content);
    // Content added after the grip stacks above it, so the grip is raised again to stay clickable.
    m_grip->raise();
}

void PanelWindow::setGripAtTop(bool top)
{
    m_gripAtTop = top;
    placeGrip();
}

void PanelWindow::setFixedPanelSize(const QSize &size)
{
    setFixedSize(size);
    m_grip->hide();
}

void PanelWindow::placeGrip()
{
    const QSize hint = m_grip->sizeHint();
    // Bottom-right by default, top-right when the panel opens above the icon; x is always the
    // right edge minus the grip's width.
    const int y = m_gripAtTop ? 0 : height() - hint.height();
    m_grip->setGeometry(width() - hint.width(), y, hint.width(), hint.height());
    m_grip->raise();
}

void PanelWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, palette().window());
}

void PanelWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeGrip();
    // Equal minimum and maximum sizes mean setFixedPanelSize set the size, so those resizes are
    // not reported as the user's.
    if (event->size().height() != event->oldSize().height() && minimumSize() != maximumSize())
        emit contentHeightChanged(event->size().height());
}

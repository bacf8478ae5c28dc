#include "ScenesPopover.h"

#include "ListGroupScenes.h"
#include "Theme.h"

#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr int kMaximumHeight = 300;
constexpr int kWidth = 190;
} // namespace

ScenesPopover::ScenesPopover(AppSettings *settings, const QString &groupId, QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("scenesPopover"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_list = new ListGroupScenes(settings, groupId, this);
    layout->addWidget(m_list);
    connect(m_list, &ListGroupScenes::contentChanged, this, [this] {
        if (isVisible())
            place();
    });
}

void ScenesPopover::popup(QWidget *anchor)
{
    m_anchor = anchor;
    place();
    show();
}

void ScenesPopover::place()
{
    const int height = qBound(12, m_list->contentHeight() + 2, kMaximumHeight);
    resize(kWidth + 2, height);
    if (!m_anchor)
        return;
    const QPoint below = m_anchor->mapToGlobal(QPoint(m_anchor->width() / 2, m_anchor->height()));
    QPoint topLeft(below.x() - width() / 2, below.y() + 2);
    if (const QScreen *screen = m_anchor->screen()) {
        const QRect area = screen->availableGeometry();
        if (topLeft.y() + height > area.bottom()) {
            const int above = m_anchor->mapToGlobal(QPoint(0, 0)).y() - 2 - height;
            if (above >= area.top())
                topLeft.setY(above);
        }
        topLeft.setX(qBound(area.left(), topLeft.x(), qMax(area.left(), area.right() - width())));
    }
    move(topLeft);
}

void ScenesPopover::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool dark = Theme::isDark(this);
    p.fillRect(rect(), dark ? Theme::grey(0.16) : Theme::grey(0.96));
    p.setPen(dark ? Theme::grey(1, 0.15) : Theme::grey(0, 0.15));
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

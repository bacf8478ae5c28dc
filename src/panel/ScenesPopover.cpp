#include "panel/ScenesPopover.h"

#include "panel/ListGroupScenes.h"
#include "panel/SceneButton.h"
#include "panel/SceneRow.h"
#include "panel/Theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr int kMaximumHeight = 300;
constexpr int kWidth = 190;
constexpr int kGap = 2; // between the button and the popover
} // namespace

ScenesPopover::ScenesPopover(
    AppSettings *settings, RequestBuilders &builders, const QString &groupId, QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("scenesPopover"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_list = new ListGroupScenes(settings, builders, groupId, this);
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
    // Opened from the keyboard, the keyboard goes on in the popover, at its first tile.
    if (anchor && anchor->hasFocus() && !m_list->rows().isEmpty())
        m_list->rows().first()->button()->setFocus(Qt::PopupFocusReason);
}

void ScenesPopover::place()
{
    const int wanted = qBound(12, m_list->contentHeight() + 2, kMaximumHeight);
    if (!m_anchor) {
        resize(kWidth + 2, wanted);
        return;
    }
    const QPoint anchorTop = m_anchor->mapToGlobal(QPoint(m_anchor->width() / 2, 0));
    const int anchorBottom = anchorTop.y() + m_anchor->height();
    const QScreen *screen = QGuiApplication::screenAt(anchorTop);
    if (!screen)
        screen = m_anchor->screen();
    if (!screen) {
        resize(kWidth + 2, wanted);
        move(anchorTop.x() - width() / 2, anchorBottom + kGap);
        return;
    }
    // Within the screen the popover opens on: below the button, or above it when only there
    // is room; where neither side has room for all of it, on the roomier side and shorter
    // (the list scrolls).
    const QRect area = screen->availableGeometry();
    const int roomBelow = area.bottom() + 1 - (anchorBottom + kGap);
    const int roomAbove = anchorTop.y() - kGap - area.top();
    int height = wanted;
    bool below = true;
    if (wanted > roomBelow) {
        if (wanted <= roomAbove)
            below = false;
        else {
            below = roomBelow >= roomAbove;
            height = qMax(below ? roomBelow : roomAbove, 12);
        }
    }
    height = qMin(height, area.height());
    const int w = qMin(kWidth + 2, area.width());
    resize(w, height);
    QPoint topLeft(
        anchorTop.x() - w / 2, below ? anchorBottom + kGap : anchorTop.y() - kGap - height);
    topLeft.setX(qBound(area.left(), topLeft.x(), area.right() + 1 - w));
    topLeft.setY(qBound(area.top(), topLeft.y(), area.bottom() + 1 - height));
    move(topLeft);
}

void ScenesPopover::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool dark = Theme::isDark(this);
    p.fillRect(rect(), Theme::popoverBackground(Theme::schemeOf(this)));
    p.setPen(dark ? Theme::grey(1, 0.15) : Theme::grey(0, 0.15));
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

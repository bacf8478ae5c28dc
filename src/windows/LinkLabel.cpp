/*
 * Makes a plain-text label work as a link. A left press and release inside the label, or an
 * activating key, emits clicked. A focus ring is painted over the label while it has focus. An
 * accessibility factory, installed once by the first constructor, presents each LinkLabel to
 * screen readers as a link whose press action calls activate().
 */
#include "windows/LinkLabel.h"

#include "panel/PanelKeys.h"
#include "panel/Theme.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kRingWidth = 2;

// A link to a screen reader: named by its text (unless named otherwise), followed by its press
// action.
class AccessibleLink final : public QAccessibleWidget
{
public:
    explicit AccessibleLink(LinkLabel *link)
        : QAccessibleWidget(link, QAccessible::Link)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        // An explicit accessible name wins; otherwise the visible text is read.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const LinkLabel *>(object())->text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        return QStringList {pressAction()} << QAccessibleWidget::actionNames();
    }
    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction())
            static_cast<LinkLabel *>(object())->activate();
        else
            QAccessibleWidget::doAction(actionName);
    }
};

QAccessibleInterface *linkInterface(const QString &className, QObject *object)
{
    // Qt asks each installed factory by class name, so returning null here leaves every other
    // class to the other factories or the default interface.
    if (className == QLatin1String("LinkLabel") && object && object->isWidgetType())
        return new AccessibleLink(static_cast<LinkLabel *>(object));
    return nullptr;
}

} // namespace

LinkLabel::LinkLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    // The function-local static runs this lambda once per process, so the factory is installed
    // only by the first LinkLabel, however many are made.
    static const bool installed = [] {
        QAccessible::installFactory(linkInterface);
        return true;
    }();
    Q_UNUSED(installed);
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::StrongFocus);
    // Room for the focus ring around the text.
    setContentsMargins(kRingWidth + 1, kRingWidth, kRingWidth + 1, kRingWidth);
}

void LinkLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    QLabel::mousePressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the label, or one with no left press before it, is not a click. The flag
    // is cleared in every case, so a later release cannot reuse an old press.
    const bool click = m_pressed && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

void LinkLabel::keyPressEvent(QKeyEvent *event)
{
    if (PanelKeys::activates(event)) {
        emit clicked();
        // The key is consumed here, so the base label never sees an activating key.
        return;
    }
    QLabel::keyPressEvent(event);
}

void LinkLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // The desktop's highlight, moved in lightness until it stands out on the window.
    const QColor ring = Theme::visibleAgainst(palette().color(QPalette::Highlight),
        palette().color(QPalette::Window), 1.0, Theme::controlContrast);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    // A stroke is centred on its path, so insetting by half the 2-pixel width keeps the whole ring
    // inside the widget: the rect shrinks by 1 on each side.
    const double inset = kRingWidth / 2.0;
    frame.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 4, 4);
    p.strokePath(frame, QPen(ring, kRingWidth));
}

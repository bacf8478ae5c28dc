/*
 * Draws a row of equal-width segments, tracks the selected and the pressed segment, and turns
 * clicks, arrow keys and accessibility actions into a selection plus the activated signal. A mouse
 * press records m_pressed, and a release on the same segment calls choose(), which updates
 * m_current, repaints, tells assistive technology about a change and emits activated every time.
 * segmentRect() splits the current width evenly, and painting, hit testing, tool tips and the
 * accessible tab rectangles all use it. The first constructor installs a factory once, which gives
 * each control an accessible tab list whose tab children are created lazily and kept until that
 * interface is destroyed.
 */
#include "windows/SegmentedControl.h"

#include "panel/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>

namespace {
// Corner radius of the groove; the pressed shade and the selected tile use smaller radii so their
// curves sit inside it.
constexpr double kRadius = 6.0;

// One segment, for assistive technology: a tab of the control's tab list.
class AccessibleSegment final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    AccessibleSegment(SegmentedControl *control, int index)
        : m_control(control)
        , m_index(index)
    {
    }
    // The QPointer turns null when the control is destroyed, and the index check covers a control
    // with fewer segments than this tab's position, so the queries below return empty answers
    // instead of touching the widget.
    bool isValid() const override { return m_control && m_index < m_control->count(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_control ? m_control->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        // The tab's parent is the control's own accessible interface, which is the tab list the
        // factory below creates.
        return QAccessible::queryAccessibleInterface(m_control);
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? m_control->segmentName(m_index) : QString();
    }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // Segment rectangles are in widget coordinates, but assistive technology expects screen
        // coordinates, so the top left corner is mapped and the size kept.
        const QRect r = m_control->segmentRect(m_index);
        return QRect(m_control->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        s.selectable = true;
        // Only the tab at the control's current index is reported selected; with no selection
        // (index -1) none is.
        s.selected = m_control->currentIndex() == m_index;
        s.invisible = !m_control->isVisible();
        s.disabled = !m_control->isEnabled();
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // Only the action interface is offered, and its single press action is how assistive
        // technology selects a tab.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                 : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // Pressing goes through activate(), so it acts like a click: it selects the segment and
        // emits activated even when the segment is already selected.
        if (name == pressAction() && isValid())
            m_control->activate(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<SegmentedControl> m_control;
    int m_index;
};

// The control: a tab list whose children are its segments, kept for the interface's life.
class AccessibleSegmentedControl final : public QAccessibleWidget
{
public:
    explicit AccessibleSegmentedControl(SegmentedControl *control)
        : QAccessibleWidget(control, QAccessible::PageTabList)
    {
    }
    ~AccessibleSegmentedControl() override
    {
        // child() registered each tab interface with the accessibility registry; they are
        // unregistered and deleted here so no tab outlives its list.
        for (QAccessible::Id id : std::as_const(m_segments))
            QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return control()->count(); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Tabs are created lazily up to the requested index and cached by id, so repeated queries
        // return the same interface. For example, asking first for child 2 creates tabs 0, 1 and
        // 2. The cache only grows.
        while (m_segments.size() <= index)
            m_segments.append(QAccessible::registerAccessibleInterface(
                new AccessibleSegment(control(), int(m_segments.size()))));
        return QAccessible::accessibleInterface(m_segments.at(index));
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // A linear search through the cached ids; a tab that child() has not created yet is
        // reported as -1.
        for (int i = 0; i < m_segments.size(); ++i)
            if (QAccessible::accessibleInterface(m_segments.at(i)) == child)
                return i;
        return -1;
    }
    QString text(QAccessible::Text t) const override
    {
        // The list's value is the selected segment's name, which is empty with nothing selected
        // because segmentName() rejects -1.
        if (t == QAccessible::Value)
            return control()->segmentName(control()->currentIndex());
        return QAccessibleWidget::text(t);
    }

private:
    SegmentedControl *control() const { return static_cast<SegmentedControl *>(object()); }
    mutable QList<QAccessible::Id> m_segments;
};

QAccessibleInterface *segmentedControlInterface(const QString &className, QObject *object)
{
    // The factory is consulted with each object's class name; only SegmentedControl widgets get
    // this interface, and every other class gets nullptr so Qt falls back to its defaults.
    if (className == QLatin1String("SegmentedControl") && object && object->isWidgetType())
        return new AccessibleSegmentedControl(static_cast<SegmentedControl *>(object));
    return nullptr;
}

} // namespace

SegmentedControl::SegmentedControl(QWidget *parent)
    : QWidget(parent)
{
    // Strong focus lets Tab and clicks focus the control, so the arrow keys reach keyPressEvent;
    // the fixed size policy keeps the control at sizeHint().
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The function-local static runs the lambda once per process, so only the first control
    // installs the factory, however many controls are built.
    static const bool installed = [] {
        QAccessible::installFactory(segmentedControlInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

QString SegmentedControl::segmentName(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const Segment &segment = m_segments.at(index);
    // Icon segments have no title, so their tool tip serves as the name for assistive technology.
    return segment.title.isEmpty() ? segment.toolTip : segment.title;
}

void SegmentedControl::addSegment(const QVariant &value, const QIcon &icon, const QString &toolTip)
{
    append({value, icon, QString(), toolTip});
}

void SegmentedControl::addSegment(const QVariant &value, const QString &title)
{
    append({value, QIcon(), title, QString()});
}

void SegmentedControl::append(const Segment &segment)
{
    m_segments.append(segment);
    // A new segment changes sizeHint(), so the layout is told to ask for it again.
    updateGeometry();
    update();
}

void SegmentedControl::setSegmentIcon(int index, const QIcon &icon)
{
    if (index < 0 || index >= count())
        return;
    // Only the icon changes, not the size, so a repaint is enough.
    m_segments[index].icon = icon;
    update();
}

void SegmentedControl::setIconSize(QSize size)
{
    m_iconSize = size;
    updateGeometry();
    update();
}

void SegmentedControl::setSegmentPadding(int padding)
{
    m_padding = padding;
    updateGeometry();
    update();
}

QVariant SegmentedControl::value(int index) const
{
    return index >= 0 && index < count() ? m_segments.at(index).value : QVariant();
}

void SegmentedControl::setCurrentValue(const QVariant &value)
{
    int index = -1;
    // When several segments share the value, the loop keeps the last match; no match leaves -1, so
    // nothing is selected. This selects quietly, with no activated signal and no accessibility
    // event.
    for (int i = 0; i < count(); ++i)
        if (m_segments.at(i).value == value)
            index = i;
    if (index == m_current)
        return;
    m_current = index;
    update();
}

QSize SegmentedControl::sizeHint() const
{
    // Every segment as wide as the widest content; titles keep a little more room at their ends.
    QSize content(0, 0);
    for (const Segment &segment : m_segments) {
        // Icon segments need iconSize(); title segments need the text's advance plus padding at
        // both ends, on top of the padding added per segment below.
        const QSize size = segment.title.isEmpty()
            ? m_iconSize
            : QSize(fontMetrics().horizontalAdvance(segment.title) + 2 * m_padding,
                fontMetrics().height());
        content = content.expandedTo(size);
    }
    if (content.isEmpty())
        content = m_iconSize;
    // Example: three icon segments at the default 14 by 14 with padding 5 give 3 * (14 + 10) = 72
    // by 24, and an empty control still reserves room for one icon segment.
    return {qMax(1, count()) * (content.width() + 2 * m_padding), content.height() + 2 * m_padding};
}

QRect SegmentedControl::segmentRect(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const int n = count();
    // Edges come from the index through integer division, so the segments tile the width exactly.
    // For example, width 100 with three segments gives 0 to 33, 33 to 66 and 66 to 100, and the
    // last segment absorbs the remainder.
    const int left = width() * index / n;
    const int right = width() * (index + 1) / n;
    return QRect(left, 0, right - left, height());
}

int SegmentedControl::segmentAt(const QPoint &pos) const
{
    for (int i = 0; i < count(); ++i)
        if (segmentRect(i).contains(pos))
            return i;
    return -1;
}

void SegmentedControl::choose(int index)
{
    if (index < 0 || index >= count())
        return;
    // The selection changes and the accessibility notice is sent only on a change, but activated
    // is emitted every time, so a click on the selected segment still reaches listeners.
    if (m_current != index) {
        m_current = index;
        update();
        QAccessibleEvent event(this, QAccessible::Selection);
        QAccessible::updateAccessibility(&event);
    }
    emit activated(m_segments.at(index).value);
}

void SegmentedControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press outside every segment records -1, so its release selects nothing.
    m_pressed = segmentAt(event->position().toPoint());
    update();
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int pressed = m_pressed;
    m_pressed = -1;
    update();
    // The release must land on the segment that was pressed; dragging off it cancels the choice.
    if (pressed >= 0 && pressed == segmentAt(event->position().toPoint()))
        choose(pressed);
}

void SegmentedControl::keyPressEvent(QKeyEvent *event)
{
    int step = 0;
    if (event->key() == Qt::Key_Left)
        step = -1;
    else if (event->key() == Qt::Key_Right)
        step = 1;
    // Other keys, and arrows on an empty control, go to QWidget so they can propagate to the
    // parent.
    if (step == 0 || count() == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (layoutDirection() == Qt::RightToLeft)
        step = -step;
    // With nothing selected, either arrow selects the first segment. Otherwise the step is
    // clamped, with no wrap-around, so at either end the same segment is chosen again and
    // activated is emitted once more. Example: current 2 of 3 with Right gives qBound(0, 3, 2) =
    // 2.
    choose(m_current < 0 ? 0 : qBound(0, m_current + step, count() - 1));
}

bool SegmentedControl::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // Tool tips are per segment, and passing the segment rectangle to showText hides the tip
        // once the pointer leaves that segment. The event is always consumed, so the widget's own
        // tool tip never shows.
        const int index = segmentAt(help->pos());
        if (index >= 0 && !m_segments.at(index).toolTip.isEmpty())
            QToolTip::showText(
                help->globalPos(), m_segments.at(index).toolTip, this, segmentRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void SegmentedControl::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // sizeHint() takes title widths and heights from the font metrics, so a font change must
    // relayout.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

void SegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const bool darkWindow = Theme::isDark(this);
    // Inset by half a pixel so the one-pixel border lands on whole pixels.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

    // The groove.
    QColor groove = darkWindow ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 18);
    QColor border = darkWindow ? QColor(255, 255, 255, 50) : QColor(0, 0, 0, 45);
    p.setPen(QPen(border, 1));
    p.setBrush(groove);
    p.drawRoundedRect(frame, kRadius, kRadius);

    // Separators between segments that are not next to the selected one.
    p.setPen(QPen(border, 1));
    for (int i = 1; i < count(); ++i) {
        // Separators beside the selected segment are left out because the tile's own outline marks
        // that edge.
        if (i == m_current || i - 1 == m_current)
            continue;
        const double x = segmentRect(i).left() + 0.5;
        p.drawLine(QPointF(x, 5), QPointF(x, height() - 5));
    }

    // The selected segment: a raised tile; the pressed one a darker groove.
    if (m_pressed >= 0 && m_pressed != m_current) {
        // Only a pressed segment other than the selected one is shaded, inset two pixels inside
        // the groove.
        p.setPen(Qt::NoPen);
        p.setBrush(darkWindow ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 25));
        p.drawRoundedRect(
            QRectF(segmentRect(m_pressed)).adjusted(2, 2, -2, -2), kRadius - 2, kRadius - 2);
    }
    if (m_current >= 0) {
        // The tile is drawn after the separators and the pressed shade, so it sits on top of both.
        const QRectF tile = QRectF(segmentRect(m_current)).adjusted(1.5, 1.5, -1.5, -1.5);
        p.setPen(QPen(darkWindow ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 40), 1));
        p.setBrush(darkWindow ? QColor(110, 110, 110) : QColor(255, 255, 255));
        p.drawRoundedRect(tile, kRadius - 1.5, kRadius - 1.5);
    }

    // The focus ring is drawn inside the widget's rect in the palette's highlight colour at 60
    // percent opacity.
    if (hasFocus()) {
        QColor ring = pal.color(QPalette::Highlight);
        ring.setAlphaF(0.6);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius, kRadius);
    }

    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    p.setPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    for (int i = 0; i < count(); ++i) {
        const Segment &segment = m_segments.at(i);
        const QRect r = segmentRect(i);
        if (!segment.title.isEmpty()) {
            const QRect textRect = r.adjusted(m_padding, 0, -m_padding, 0);
            // Titles are elided on the right to the segment's width minus padding, so a narrow
            // control cuts the text instead of letting it overlap its neighbours.
            p.drawText(textRect, Qt::AlignCenter,
                fontMetrics().elidedText(segment.title, Qt::ElideRight, textRect.width()));
            continue;
        }
        // Icons are centred at exactly iconSize(), whatever the segment's size.
        const QRect iconRect(QPoint(r.left() + (r.width() - m_iconSize.width()) / 2,
                                 r.top() + (r.height() - m_iconSize.height()) / 2),
            m_iconSize);
        segment.icon.paint(&p, iconRect, Qt::AlignCenter, mode);
    }
}

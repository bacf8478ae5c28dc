/*
 * Lays out a settings pane as a grid: each section puts a right-aligned label in column 0 and a
 * vertical stack of content widgets in column 1, and dividers span both columns. firstBaseline()
 * measures a widget from a declared property, its layout or its font, and the helpers in the
 * anonymous namespace walk box layouts to find the first shown item's baseline. realign() runs
 * after each addSection() and on layout, polish, font and style events, and lowers the label or
 * the content by the difference between their baselines. Sections and dividers share m_nextRow.
 */
#include "windows/SettingsContainer.h"

#include "platform/gui/Divider.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kSideMargin = 30;
constexpr int kTopBottomMargin = 20;
// Becomes the label's right contents margin in realign(), because the grid has no horizontal
// spacing; a hidden label gets none, so an unlabelled section starts at the column edge.
constexpr int kLabelGap = 8; // between a label and its content
constexpr int kRowSpacing = 8;

// The height a layout gives the widget at its hint: a hint of 20 with a minimum of 24 gives 24.
int effectiveHeight(const QWidget *w)
{
    const QSize hint = w->sizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
    return hint.height();
}

int layoutBaseline(const QLayout *layout);

int itemBaseline(QLayoutItem *item)
{
    if (QWidget *w = item->widget())
        return SettingsContainer::firstBaseline(w);
    if (QLayout *l = item->layout())
        return layoutBaseline(l);
    return -1;
}

// Hidden widgets cannot hold the first baseline; nested layouts always count, spacers and
// stretches never do.
bool isShownItem(QLayoutItem *item)
{
    if (QWidget *w = item->widget())
        return !w->isHidden();
    return item->layout() != nullptr;
}

// The first shown item's baseline, offset by where the layout places that item vertically.
int layoutBaseline(const QLayout *layout)
{
    const QMargins margins = layout->contentsMargins();
    const auto *box = qobject_cast<const QBoxLayout *>(layout);
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (!isShownItem(item))
            continue;
        const int base = itemBaseline(item);
        // The search stops at the first shown item: if it has no baseline, the layout has none,
        // and later items are not tried.
        if (base < 0)
            return -1;
        int offset = 0;
        const bool horizontal = box
            && (box->direction() == QBoxLayout::LeftToRight
                || box->direction() == QBoxLayout::RightToLeft);
        // Only horizontal box layouts get an offset; every other layout adds just its top margin.
        if (horizontal) {
            // Items of a row are centred in its height unless aligned otherwise.
            const int rowHeight = layout->sizeHint().height() - margins.top() - margins.bottom();
            const int itemHeight = item->sizeHint().height();
            const Qt::Alignment align = item->alignment() & Qt::AlignVertical_Mask;
            // In a row 30 high with an item 20 high, bottom alignment gives an offset of 10, no
            // vertical alignment 5, and top alignment 0.
            if (align & Qt::AlignBottom)
                offset = rowHeight - itemHeight;
            else if (!(align & Qt::AlignTop))
                offset = (rowHeight - itemHeight) / 2;
        }
        return margins.top() + offset + base;
    }
    return -1;
}
} // namespace

SettingsContainer::SettingsContainer(int contentWidth, QWidget *parent)
    : QWidget(parent)
    , m_contentWidth(contentWidth)
    , m_grid(new QGridLayout(this))
{
    m_grid->setContentsMargins(kSideMargin, kTopBottomMargin, kSideMargin, kTopBottomMargin);
    m_grid->setHorizontalSpacing(0);
    m_grid->setVerticalSpacing(kRowSpacing);
    m_grid->setColumnStretch(1, 1);
    setFixedWidth(contentWidth + 2 * kSideMargin);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

int SettingsContainer::addSection(const QString &label, const QList<QWidget *> &content)
{
    Section section;
    section.label = new QLabel(label, this);
    section.label->setObjectName(QStringLiteral("sectionLabel"));
    section.label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // An empty label is hidden and takes no width, so when every label is empty column 0
    // collapses.
    section.label->setVisible(!label.isEmpty());
    section.content = new QWidget(this);
    section.content->setObjectName(QStringLiteral("sectionContent"));
    section.stack = new QVBoxLayout(section.content);
    section.stack->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : content) {
        if (!w)
            continue;
        // Expanding and MinimumExpanding widgets fill the column; the rest keep their hint width,
        // pinned left.
        const bool expands = w->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
        section.stack->addWidget(w, 0, expands ? Qt::Alignment() : Qt::AlignLeft);
    }

    const int row = m_nextRow++;
    m_grid->addWidget(section.label, row, 0, Qt::AlignRight | Qt::AlignTop);
    m_grid->addWidget(section.content, row, 1, Qt::AlignTop);
    // Keep the rows together at the top when the window is taller than they are.
    m_grid->setRowStretch(row, 0);
    // The empty row after the last one soaks up spare height; the next addSection() claims it and
    // sets its stretch back to 0.
    m_grid->setRowStretch(m_nextRow, 1);
    m_sections.append(section);
    realign();
    // Indexes m_sections only, which dividers never enter, so it matches sectionLabel() and
    // sectionContent().
    return int(m_sections.size()) - 1;
}

void SettingsContainer::addDivider(int paddingAbove, int paddingBelow)
{
    auto *divider = new Divider;
    QWidget *holder = padded(divider, QMargins(0, paddingAbove, 0, paddingBelow));
    holder->setParent(this);
    holder->setObjectName(QStringLiteral("sectionDivider"));
    const int row = m_nextRow++;
    m_grid->addWidget(holder, row, 0, 1, 2);
    m_grid->setRowStretch(m_nextRow, 1);
}

QLabel *SettingsContainer::sectionLabel(int section) const
{
    return section >= 0 && section < sectionCount() ? m_sections.at(section).label : nullptr;
}

QWidget *SettingsContainer::sectionContent(int section) const
{
    return section >= 0 && section < sectionCount() ? m_sections.at(section).content : nullptr;
}

QWidget *SettingsContainer::padded(QWidget *widget, QMargins padding)
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    layout->addWidget(widget);
    holder->setSizePolicy(widget->sizePolicy());
    return holder;
}

int SettingsContainer::firstBaseline(const QWidget *widget)
{
    if (!widget)
        return 0;
    bool declared = false;
    // A declared int property wins over any measurement; SwitchToggle sets one from its font.
    const int stated = widget->property("firstBaseline").toInt(&declared);
    if (declared)
        return stated;
    if (widget->layout()) {
        const int base = layoutBaseline(widget->layout());
        if (base >= 0)
            return base;
    }
    const QFontMetrics fm = widget->fontMetrics();
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        const int top = label->contentsMargins().top() + label->margin();
        if (label->alignment() & Qt::AlignTop || label->wordWrap())
            return top + fm.ascent();
        // Otherwise the text is centred in the label's height: height 30, no margins, hint 16 and
        // ascent 12 give 0 + (30 - 16) / 2 + 12 = 19.
        const int inner
            = effectiveHeight(label) - top - label->contentsMargins().bottom() - label->margin();
        const int textHeight = label->sizeHint().height() - 2 * label->margin()
            - label->contentsMargins().top() - label->contentsMargins().bottom();
        return top + qMax(0, (inner - textHeight) / 2) + fm.ascent();
    }
    // One-line controls draw their text centred in their height.
    return (effectiveHeight(widget) - fm.height()) / 2 + fm.ascent();
}

bool SettingsContainer::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest:
    case QEvent::Polish:
    case QEvent::FontChange:
    case QEvent::StyleChange:
        // Font and style changes move baselines, and content changes arrive as layout requests, so
        // the offsets are worked out again before the base class handles the event.
        realign();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void SettingsContainer::realign()
{
    for (const Section &s : std::as_const(m_sections)) {
        int labelTop = 0;
        int contentTop = 0;
        const int gap = s.label->isHidden() ? 0 : kLabelGap;
        if (!s.label->isHidden()) {
            // Both start at the top of the row; move down whichever baseline is higher.
            const int labelBase = s.label->fontMetrics().ascent();
            // The stack's top margin is the offset realign() set last time; taking it off gives
            // the unshifted baseline, so an earlier result does not feed into the next.
            const int contentBase = layoutBaseline(s.stack) - s.stack->contentsMargins().top();
            if (contentBase >= 0 && layoutBaseline(s.stack) >= 0) {
                // Only one side moves: a label ascent of 12 and a content baseline of 16 put the
                // label 4 down and leave the content at 0.
                labelTop = qMax(0, contentBase - labelBase);
                contentTop = qMax(0, labelBase - contentBase);
            }
        }
        // Margins are set only when they differ, because each change queues another layout request
        // that leads back here; equal values end the cycle.
        if (s.label->contentsMargins() != QMargins(0, labelTop, gap, 0))
            s.label->setContentsMargins(0, labelTop, gap, 0);
        if (s.stack->contentsMargins() != QMargins(0, contentTop, 0, 0))
            s.stack->setContentsMargins(0, contentTop, 0, 0);
    }
}

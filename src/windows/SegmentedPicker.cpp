/*
 * Builds the picker from checkable tool buttons in a spacing-free row, held in an exclusive button
 * group whose ids are positions in m_values. A click maps the button id back to its value, stores
 * it and emits activated, while setValue() checks the matching button without emitting anything.
 * Style sheets built in restyle() join the buttons into one outline, and they are rebuilt when a
 * segment is added or the palette or style changes.
 */
#include "windows/SegmentedPicker.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

SegmentedPicker::SegmentedPicker(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
    , m_group(new QButtonGroup(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        // Button ids run from 0 and match positions in m_values; the bounds check ignores any id
        // outside that list.
        if (id < 0 || id >= m_values.size())
            return;
        m_value = m_values.at(id);
        emit activated(m_value);
    });
}

QToolButton *SegmentedPicker::addSegment(
    const QString &title, const QVariant &value, const QString &objectName)
{
    auto *button = new QToolButton(this);
    button->setText(title);
    button->setObjectName(objectName);
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFocusPolicy(Qt::TabFocus);
    // The id is the position the value is about to take in m_values, so id and index stay in step.
    m_group->addButton(button, int(m_values.size()));
    m_values.append(value);
    m_layout->addWidget(button);
    // A new segment changes which button is last, so every button is restyled. setValue then
    // rechecks the buttons, so a new segment whose value is already current shows as checked.
    restyle();
    setValue(m_value);
    return button;
}

void SegmentedPicker::setValue(const QVariant &value)
{
    m_value = value;
    // indexOf returns -1 for a value no segment has, which leaves every button unchecked; with
    // duplicate values, the first matching segment wins.
    const int index = int(m_values.indexOf(value));
    // An exclusive group cannot show none checked; let go while clearing.
    m_group->setExclusive(false);
    const QList<QAbstractButton *> buttons = m_group->buttons();
    for (QAbstractButton *button : buttons)
        button->setChecked(m_group->id(button) == index);
    m_group->setExclusive(true);
}

void SegmentedPicker::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        restyle();
}

void SegmentedPicker::restyle()
{
    // One rounded outline around all segments, a hairline between them, the selected one
    // filled with the accent colour.
    const int count = int(m_values.size());
    for (int i = 0; i < count; ++i) {
        QAbstractButton *button = m_group->button(i);
        // Only the first and last buttons round their outer corners. Every button but the last
        // drops its right border, so the next button's left border is the single hairline between
        // them. A lone segment is both first and last, so all its corners are rounded.
        const bool first = i == 0;
        const bool last = i == count - 1;
        button->setStyleSheet(QStringLiteral(
            "QToolButton { border: 1px solid palette(mid); %1 %2"
            " background: palette(button); color: palette(button-text); padding: 3px 10px; }"
            "QToolButton:hover { background: palette(midlight); }"
            "QToolButton:checked { background: palette(highlight);"
            " color: palette(highlighted-text); border-color: palette(highlight); }"
            "QToolButton:focus { outline: none; }")
                                  .arg(first ? QStringLiteral("border-top-left-radius: 5px;"
                                                              " border-bottom-left-radius: 5px;")
                                             : QString(),
                                      last ? QStringLiteral("border-top-right-radius: 5px;"
                                                            " border-bottom-right-radius: 5px;")
                                           : QStringLiteral("border-right: none;")));
    }
}

/*
 * Builds one room row. RowControls supplies the name, ON/OFF button, slider, strip and field;
 * GroupRow adds the ScenesButton and decides which optional parts show. refresh() is the one place
 * that reads m_group and the display options, and it runs at construction and on each setGroup.
 * The scenes button opens at most one ScenesPopover at a time, tracked by a QPointer that clears
 * when the popover is destroyed. ScenesButton is a drawn palette symbol: it emits clicked after a
 * left press inside its rounded shape and a release inside its rectangle, or after an activating
 * key.
 */
#include "panel/GroupRow.h"

#include "core/AppSettings.h"
#include "panel/FocusRing.h"
#include "panel/Icons.h"
#include "panel/PanelAccessibility.h"
#include "panel/PanelKeys.h"
#include "panel/PanelText.h"
#include "panel/ScenesPopover.h"
#include "panel/Theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

// Returns true for an empty group or an empty light list.
bool isGroupAmbientOnly(const AppSettings *settings, const QStringList &groupLights)
{
    for (const HueLight &light : settings->lights()) {
        if (light.allows_color && groupLights.contains(light.lamp_id))
            return false;
    }
    return true;
}

namespace {

bool hasSceneOf(const AppSettings *settings, const QString &groupId)
{
    for (const HueScene &scene : settings->scenes()) {
        if (scene.group == groupId)
            return true;
    }
    return false;
}

constexpr int kIconHeight = 12;

} // namespace

ScenesButton::ScenesButton(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    PanelAccessibility::install();
}

QSize ScenesButton::sizeHint() const
{
    // The symbol with 1 point above it, and 1 point of padding around the button.
    const int iconWidth = int(std::ceil(kIconHeight * 1.1));
    // With kIconHeight 12 the icon is ceil(13.2) = 14 wide, so the button is 16×15.
    return {iconWidth + 2, kIconHeight + 1 + 2};
}

void ScenesButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor tint = Theme::primary(Theme::schemeOf(this), 0.5);
    // Offset by the 1-point padding, plus the 1 point above the symbol on the vertical.
    p.drawPixmap(QPointF(1, 2), Icons::paintPalette(tint, kIconHeight, devicePixelRatioF()));
    FocusRing::paint(p, this, QRectF(rect()), 3);
}

void ScenesButton::keyPressEvent(QKeyEvent *event)
{
    if (PanelKeys::activates(event)) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScenesButton::mousePressEvent(QMouseEvent *event)
{
    QPainterPath shape;
    // Presses outside the shape (inset 1 point, corners of radius 5) are ignored and reach the
    // parent. The release test below uses the whole rectangle instead.
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    if (event->button() != Qt::LeftButton || !shape.contains(event->position())) {
        event->ignore();
        return;
    }
    m_pressed = true;
}

void ScenesButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    // A release outside the button clears the press without a click.
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}

GroupRow::GroupRow(
    AppSettings *settings, RequestBuilders &builders, const HueGroup &group, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_builders(builders)
    , m_group(group)
    , m_controls(this, group.name)
{
    setObjectName(QStringLiteral("groupRow_") + group.group_id);
    m_scenesButton = new ScenesButton(this);
    m_scenesButton->setObjectName(QStringLiteral("scenesButton"));
    m_controls.controlLine->addWidget(m_scenesButton, 0, Qt::AlignTop);
    // Tab follows the control line: the scenes button comes before the colour controls.
    QWidget::setTabOrder(m_controls.slider, m_scenesButton);
    m_controls.actOn(this, settings, builders, m_group);
    connect(m_scenesButton, &ScenesButton::clicked, this, &GroupRow::openScenes);
    refresh();
}

void GroupRow::setGroup(const HueGroup &group)
{
    m_group = group;
    refresh();
}

void GroupRow::refresh()
{
    m_controls.show(m_group);
    m_scenesButton->setAccessibleName(tr("%1 scenes").arg(m_group.name));
    // Bridge brightness 0...255 mapped to the slider's 0...1: 128 gives about 0.502.
    m_controls.slider->setValue(clamped(float(m_group.brightness) / 255.0f, 0.0f, 1.0f));
    m_scenesButton->setVisible(
        m_settings->showScenes() && hasSceneOf(m_settings, m_group.group_id));
    const bool bars = m_settings->showColorBarsForRooms();
    // Computed only when bars are shown; with bars off, both the strip and the field are hidden.
    const bool ambientOnly = bars && isGroupAmbientOnly(m_settings, m_group.lights);
    m_controls.strip->setVisible(bars && ambientOnly);
    m_controls.field->setVisible(bars && !ambientOnly);
}

void GroupRow::openScenes()
{
    // A second click while the popover is open does nothing.
    if (m_popover)
        return;
    m_popover = new ScenesPopover(m_settings, m_builders, m_group.group_id, this);
    m_popover->popup(m_scenesButton);
}

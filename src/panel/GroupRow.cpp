#include "panel/GroupRow.h"

#include "core/AppSettings.h"
#include "core/MiscHelpers.h"
#include "core/RequestBuilders.h"
#include "panel/ColorField.h"
#include "panel/CustomSlider.h"
#include "panel/Icons.h"
#include "panel/OnOffButton.h"
#include "panel/PanelText.h"
#include "panel/ScenesPopover.h"
#include "panel/TemperatureStrip.h"
#include "panel/Theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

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
}

QSize ScenesButton::sizeHint() const
{
    // The symbol with 1 point above it, and 1 point of padding around the button.
    const int iconWidth = int(std::ceil(kIconHeight * 1.1));
    return {iconWidth + 2, kIconHeight + 1 + 2};
}

void ScenesButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor tint = Theme::primary(Theme::schemeOf(this), 0.5);
    p.drawPixmap(QPointF(1, 2), Icons::paintPalette(tint, kIconHeight, devicePixelRatioF()));
}

void ScenesButton::mousePressEvent(QMouseEvent *event)
{
    QPainterPath shape;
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
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}

GroupRow::GroupRow(AppSettings *settings, RequestBuilders &builders, const HueGroup &group,
    QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_builders(builders)
    , m_group(group)
{
    setObjectName(QStringLiteral("groupRow_") + group.group_id);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(Theme::defaultSpacing);

    m_name
        = new PanelText(group.name.toUpper(), Theme::font(10), PanelText::Tone::primary, 0.8, this);
    m_name->setObjectName(QStringLiteral("nameLabel"));
    // A name takes at most two lines and says with an ellipsis that it goes on: rows stay
    // rows, however long a name the bridge hands over.
    m_name->setMaximumLines(2);
    layout->addWidget(m_name);

    auto *controlLine = new QHBoxLayout;
    controlLine->setSpacing(Theme::defaultSpacing);
    m_onOff = new OnOffButton(this);
    m_onOff->setObjectName(QStringLiteral("onOffButton"));
    controlLine->addWidget(m_onOff, 0, Qt::AlignTop);
    m_slider = new CustomSlider(this);
    m_slider->setObjectName(QStringLiteral("slider"));
    controlLine->addWidget(m_slider, 1, Qt::AlignTop);
    m_scenesButton = new ScenesButton(this);
    m_scenesButton->setObjectName(QStringLiteral("scenesButton"));
    controlLine->addWidget(m_scenesButton, 0, Qt::AlignTop);
    layout->addLayout(controlLine);

    m_field = new ColorField(this);
    m_field->setObjectName(QStringLiteral("colorField"));
    layout->addWidget(m_field);
    m_strip = new TemperatureStrip(this);
    m_strip->setObjectName(QStringLiteral("temperatureStrip"));
    layout->addWidget(m_strip);

    connect(m_onOff, &OnOffButton::clicked, this, &GroupRow::toggle);
    connect(m_slider, &CustomSlider::valueEdited, this, &GroupRow::brightnessEdited);
    connect(m_field, &ColorField::picked, this, &GroupRow::colorPicked);
    connect(m_strip, &TemperatureStrip::released, this, &GroupRow::temperaturePicked);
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
    m_name->setText(m_group.name.toUpper());
    m_onOff->setOn(m_group.is_on);
    m_slider->setValue(clamped(float(m_group.brightness) / 255.0f, 0.0f, 1.0f));
    m_scenesButton->setVisible(
        m_settings->showScenes() && hasSceneOf(m_settings, m_group.group_id));
    const bool bars = m_settings->showColorBarsForRooms();
    const bool ambientOnly = bars && isGroupAmbientOnly(m_settings, m_group.lights);
    m_strip->setVisible(bars && ambientOnly);
    m_field->setVisible(bars && !ambientOnly);
}

void GroupRow::openScenes()
{
    if (m_popover)
        return;
    m_popover = new ScenesPopover(m_settings, m_builders, m_group.group_id, this);
    m_popover->popup(m_scenesButton);
}

qsizetype GroupRow::liveIndex() const
{
    const QList<HueGroup> &groups = m_settings->groups();
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (groups[i].id == m_group.id)
            return i;
    }
    return -1;
}

void GroupRow::toggle()
{
    const bool on = !m_group.is_on;
    const qsizetype i = liveIndex();
    if (i < 0)
        return;
    HueGroup live;
    m_settings->modifyGroups([&](QList<HueGroup> &groups) {
        groups[i].is_on = on;
        live = groups[i];
    });
    m_builders.setGroupOn(live, on);
}

void GroupRow::brightnessEdited(float value)
{
    const std::optional<qint64> brightness = brightnessForSliderValue(value);
    if (!brightness)
        return;
    const qint64 b = *brightness;
    const qsizetype i = liveIndex();
    if (i < 0)
        return;
    HueGroup live;
    m_settings->modifyGroups([&](QList<HueGroup> &groups) {
        groups[i].brightness = b;
        groups[i].is_on = true;
        live = groups[i];
    });
    m_builders.setGroupBrightness(live, b);
}

void GroupRow::colorPicked(QPointF lineLocation)
{
    const qsizetype i = liveIndex();
    if (i < 0)
        return;
    const qint64 hue = ColorField::hueAt(lineLocation.x());
    HueGroup live;
    m_settings->modifyGroups([&](QList<HueGroup> &groups) {
        groups[i].saturation = ColorField::saturationAt(lineLocation.y());
        groups[i].hue = hue;
        groups[i].is_on = true;
        live = groups[i];
    });
    m_builders.setGroupHue(live, hue);
}

void GroupRow::temperaturePicked(double x)
{
    const QPointer<AppSettings> settings = m_settings;
    const QUuid id = m_group.id;
    const qint64 ctMin = m_group.ct_min;
    const qint64 ctMax = m_group.ct_max;
    RequestBuilders *builders = &m_builders; // lives as long as settings
    UI([settings, builders, id, ctMin, ctMax, x] {
        const std::optional<qint64> ct = TemperatureStrip::temperatureAt(ctMin, ctMax, x);
        if (!ct || !settings)
            return;
        const QList<HueGroup> &groups = settings->groups();
        qsizetype i = 0;
        while (i < groups.size() && groups[i].id != id)
            ++i;
        if (i == groups.size())
            return;
        HueGroup live;
        settings->modifyGroups([&](QList<HueGroup> &list) {
            list[i].color_temperature = *ct;
            list[i].is_on = true;
            live = list[i];
        });
        builders->setGroupTemperature(live, *ct);
    });
}

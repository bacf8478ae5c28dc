#include "panel/LightRow.h"

#include "core/AppSettings.h"
#include "core/MiscHelpers.h"
#include "core/RequestBuilders.h"
#include "panel/ColorField.h"
#include "panel/CustomSlider.h"
#include "panel/OnOffButton.h"
#include "panel/PanelText.h"
#include "panel/TemperatureStrip.h"
#include "panel/Theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

LightRow::LightRow(AppSettings *settings, RequestBuilders &builders, const HueLight &light,
    QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_builders(builders)
    , m_light(light)
{
    setObjectName(QStringLiteral("lightRow_") + light.lamp_id);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(Theme::defaultSpacing);

    m_name
        = new PanelText(light.name.toUpper(), Theme::font(10), PanelText::Tone::primary, 0.8, this);
    m_name->setObjectName(QStringLiteral("nameLabel"));
    // A name takes at most two lines and says with an ellipsis that it goes on: rows stay
    // rows, however long a name the bridge hands over.
    m_name->setMaximumLines(2);
    layout->addWidget(m_name);

    auto *controlLine = new QHBoxLayout;
    controlLine->setSpacing(Theme::defaultSpacing);
    m_onOff = new OnOffButton(this);
    m_onOff->setObjectName(QStringLiteral("onOffButton"));
    m_onOff->setOn(light.is_on);
    controlLine->addWidget(m_onOff, 0, Qt::AlignTop);
    m_slider = new CustomSlider(this);
    m_slider->setObjectName(QStringLiteral("slider"));
    controlLine->addWidget(m_slider, 1, Qt::AlignTop);
    m_sliderSpacer = new QWidget(this);
    m_sliderSpacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    controlLine->addWidget(m_sliderSpacer, 1);
    layout->addLayout(controlLine);

    m_field = new ColorField(this);
    m_field->setObjectName(QStringLiteral("colorField"));
    layout->addWidget(m_field);
    m_strip = new TemperatureStrip(this);
    m_strip->setObjectName(QStringLiteral("temperatureStrip"));
    layout->addWidget(m_strip);

    connect(m_onOff, &OnOffButton::clicked, this, &LightRow::toggle);
    connect(m_slider, &CustomSlider::valueEdited, this, &LightRow::brightnessEdited);
    connect(m_field, &ColorField::picked, this, &LightRow::colorPicked);
    connect(m_strip, &TemperatureStrip::released, this, &LightRow::temperaturePicked);
    refresh();
}

void LightRow::setLight(const HueLight &light)
{
    m_light = light;
    refresh();
}

void LightRow::refresh()
{
    m_name->setText(m_light.name.toUpper());
    m_onOff->setOn(m_light.is_on);
    m_slider->setValue(clamped(float(m_light.brightness) / 255.0f, 0.0f, 1.0f));
    m_slider->setVisible(m_light.allows_brightness);
    m_sliderSpacer->setVisible(!m_light.allows_brightness);
    const bool bars = m_settings->showColorBarsForLights();
    m_field->setVisible(bars && m_light.allows_color);
    m_strip->setVisible(bars && m_light.allows_ambient);
}

qsizetype LightRow::liveIndex() const
{
    const QList<HueLight> &lights = m_settings->lights();
    for (qsizetype i = 0; i < lights.size(); ++i) {
        if (lights[i].lamp_id == m_light.lamp_id)
            return i;
    }
    return -1;
}

void LightRow::toggle()
{
    const bool on = !m_light.is_on;
    const qsizetype i = liveIndex();
    if (i < 0)
        return;
    HueLight live;
    m_settings->modifyLights([&](QList<HueLight> &lights) {
        lights[i].is_on = on;
        live = lights[i];
    });
    m_builders.setLampOn(live, on);
}

void LightRow::brightnessEdited(float value)
{
    const std::optional<qint64> brightness = brightnessForSliderValue(value);
    if (!brightness)
        return;
    const qint64 b = *brightness;
    const qsizetype i = liveIndex();
    if (i < 0)
        return;
    HueLight live;
    m_settings->modifyLights([&](QList<HueLight> &lights) {
        lights[i].brightness = b;
        lights[i].is_on = true;
        live = lights[i];
    });
    m_builders.setLampBrightness(live, b);
}

void LightRow::colorPicked(QPointF lineLocation)
{
    const qsizetype i = liveIndex();
    if (i < 0)
        return;
    const qint64 hue = ColorField::hueAt(lineLocation.x());
    HueLight live;
    m_settings->modifyLights([&](QList<HueLight> &lights) {
        lights[i].saturation = ColorField::saturationAt(lineLocation.y());
        lights[i].hue = hue;
        lights[i].is_on = true;
        live = lights[i];
    });
    m_builders.setLampHue(live, hue);
}

void LightRow::temperaturePicked(double x)
{
    // Runs after the current event, acting on the record as the row showed it at the release.
    const QPointer<AppSettings> settings = m_settings;
    const QString lampId = m_light.lamp_id;
    const qint64 ctMin = m_light.ct_min;
    const qint64 ctMax = m_light.ct_max;
    RequestBuilders *builders = &m_builders; // lives as long as settings
    UI([settings, builders, lampId, ctMin, ctMax, x] {
        const std::optional<qint64> ct = TemperatureStrip::temperatureAt(ctMin, ctMax, x);
        if (!ct || !settings)
            return;
        const QList<HueLight> &lights = settings->lights();
        qsizetype i = 0;
        while (i < lights.size() && lights[i].lamp_id != lampId)
            ++i;
        if (i == lights.size())
            return;
        HueLight live;
        settings->modifyLights([&](QList<HueLight> &list) {
            list[i].color_temperature = *ct;
            list[i].is_on = true;
            live = list[i];
        });
        builders->setLampTemperature(live, *ct);
    });
}

/*
 * Keeps one light's row in step with its stored copy of the record. The constructor and setLight()
 * both end in refresh(), which redraws the shared controls from that copy and from the colour-bar
 * option.
 */
#include "panel/LightRow.h"

#include "core/AppSettings.h"

#include "panel/PanelText.h"

#include <QHBoxLayout>

LightRow::LightRow(
    AppSettings *settings, RequestBuilders &builders, const HueLight &light, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_builders(builders)
    , m_light(light)
    , m_controls(this, light.name)
{
    setObjectName(QStringLiteral("lightRow_") + light.lamp_id);
    m_sliderSpacer = new QWidget(this);
    m_sliderSpacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // With stretch 1 the spacer takes the line's spare width in place of the slider, which
    // refresh() hides for lights without brightness; exactly one of the two is shown.
    m_controls.controlLine->addWidget(m_sliderSpacer, 1);
    m_controls.actOn(this, settings, builders, m_light);
    refresh();
}

void LightRow::setLight(const HueLight &light)
{
    m_light = light;
    refresh();
}

void LightRow::refresh()
{
    m_controls.show(m_light);
    // A brightness of 128 out of 255 gives about 0.502; the fraction is clamped to 0–1.
    m_controls.slider->setValue(clamped(float(m_light.brightness) / 255.0f, 0.0f, 1.0f));
    m_controls.slider->setVisible(m_light.allows_brightness);
    m_sliderSpacer->setVisible(!m_light.allows_brightness);
    const bool bars = m_settings->showColorBarsForLights();
    m_controls.field->setVisible(bars && m_light.allows_color);
    m_controls.strip->setVisible(bars && m_light.allows_ambient);
}

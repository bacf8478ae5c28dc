#pragma once

#include "bridge/DataTypes.h"
#include "panel/RowControls.h"

#include <QWidget>

class AppSettings;
class RequestBuilders;

// One light of the lights list: its name, the ON/OFF button, the brightness slider (for a
// dimmable light), the hue/saturation field (colour light) and the temperature strip
// (white-ambiance light). Shows its own copy of the record, which the list replaces after
// every change; the controls change the live record (the first of settings->lights() with
// the copy's lamp_id) and queue the write, and do nothing when that record is gone.
class LightRow final : public QWidget
{
    Q_OBJECT
public:
    LightRow(AppSettings *settings, RequestBuilders &builders, const HueLight &light,
        QWidget *parent = nullptr);

    const HueLight &light() const { return m_light; }
    // A fresh copy from the list (and the display options); updates only what changed.
    void setLight(const HueLight &light);

private:
    void refresh();

    AppSettings *m_settings;
    RequestBuilders &m_builders;
    HueLight m_light;
    RowControls m_controls;
    QWidget *m_sliderSpacer;
};

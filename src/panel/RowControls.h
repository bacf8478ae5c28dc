#pragma once

#include "panel/ColorField.h"
#include "panel/CustomSlider.h"
#include "panel/OnOffButton.h"
#include "panel/RowActions.h"
#include "panel/TemperatureStrip.h"

#include <QObject>

class PanelText;
class QHBoxLayout;
class QWidget;

// The controls the light row and the room row share, laid out down row (which gets its column
// layout here): the name in capitals, at most two lines; a line with the ON/OFF button and the
// brightness slider, to which the row adds what follows them; the hue/saturation field; the
// temperature strip.
struct RowControls
{
    RowControls(QWidget *row, const QString &name);

    // The row's name: shown in capitals, and in each control's accessible name as it is.
    void setRowName(const QString &name);
    // What the record shows, for the controls the keyboard moves from that.
    template<typename Record> void show(const Record &record);

    // Each control acts on the live record of shown (a member of the row, which it keeps
    // current) through RowActions, for as long as row lives.
    template<typename Record>
    void actOn(QWidget *row, AppSettings *settings, RequestBuilders &builders, const Record &shown);

    PanelText *name;
    QHBoxLayout *controlLine;
    OnOffButton *onOff;
    CustomSlider *slider;
    ColorField *field;
    TemperatureStrip *strip;

private:
    QWidget *m_row;
    QString m_rowName;
};

template<typename Record> void RowControls::show(const Record &record)
{
    setRowName(record.name);
    onOff->setOn(record.is_on);
    field->setColor(record.hue, record.saturation);
    strip->setTemperature(record.ct_min, record.ct_max, record.color_temperature);
}

template<typename Record>
void RowControls::actOn(
    QWidget *row, AppSettings *settings, RequestBuilders &builders, const Record &shown)
{
    QObject::connect(onOff, &OnOffButton::clicked, row,
        [settings, &builders, &shown] { RowActions::toggle(*settings, builders, shown); });
    QObject::connect(
        slider, &CustomSlider::valueEdited, row, [settings, &builders, &shown](float value) {
            RowActions::brightnessEdited(*settings, builders, shown, value);
        });
    QObject::connect(
        field, &ColorField::picked, row, [settings, &builders, &shown](QPointF lineLocation) {
            RowActions::colorPicked(*settings, builders, shown, lineLocation);
        });
    QObject::connect(
        strip, &TemperatureStrip::released, row, [settings, &builders, &shown](double x) {
            RowActions::temperaturePicked(settings, builders, shown, x);
        });
}

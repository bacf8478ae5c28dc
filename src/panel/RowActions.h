#pragma once

#include "core/AppSettings.h"
#include "core/Dispatch.h"
#include "core/RequestBuilders.h"
#include "panel/ColorField.h"
#include "panel/TemperatureStrip.h"

#include <QPointer>
#include <functional>
#include <optional>

// What the light row and the room row do when their controls are used. Both show a copy of a
// record; each action changes the live record (the first of the settings' list with the copy's
// identity) in place and queues the matching write with the changed record, and does nothing
// when that record is gone. What differs between a light and a group is in RowRecord.
template<typename Record> struct RowRecord;

template<> struct RowRecord<HueLight>
{
    static const QList<HueLight> &list(const AppSettings &settings) { return settings.lights(); }
    static void modify(AppSettings &settings, const std::function<void(QList<HueLight> &)> &fn)
    {
        settings.modifyLights(fn);
    }
    static bool sameRecord(const HueLight &a, const HueLight &b) { return a.lamp_id == b.lamp_id; }
    static constexpr auto setOn = &RequestBuilders::setLampOn;
    static constexpr auto setBrightness = &RequestBuilders::setLampBrightness;
    static constexpr auto setHue = &RequestBuilders::setLampHue;
    static constexpr auto setTemperature = &RequestBuilders::setLampTemperature;
};

template<> struct RowRecord<HueGroup>
{
    static const QList<HueGroup> &list(const AppSettings &settings) { return settings.groups(); }
    static void modify(AppSettings &settings, const std::function<void(QList<HueGroup> &)> &fn)
    {
        settings.modifyGroups(fn);
    }
    // A group row follows its record instance, not the bridge's group id.
    static bool sameRecord(const HueGroup &a, const HueGroup &b) { return a.id == b.id; }
    static constexpr auto setOn = &RequestBuilders::setGroupOn;
    static constexpr auto setBrightness = &RequestBuilders::setGroupBrightness;
    static constexpr auto setHue = &RequestBuilders::setGroupHue;
    static constexpr auto setTemperature = &RequestBuilders::setGroupTemperature;
};

namespace RowActions {

// Applies edit to the live record of shown and returns the record as changed; no value (and
// no change) when the settings hold no such record.
template<typename Record, typename Edit>
std::optional<Record> editLive(AppSettings &settings, const Record &shown, Edit &&edit)
{
    using R = RowRecord<Record>;
    const QList<Record> &records = R::list(settings);
    qsizetype i = 0;
    while (i < records.size() && !R::sameRecord(records[i], shown))
        ++i;
    if (i == records.size())
        return std::nullopt;
    Record live;
    R::modify(settings, [&](QList<Record> &list) {
        edit(list[i]);
        live = list[i];
    });
    return live;
}

// The ON/OFF button: the opposite of what the row shows.
template<typename Record>
void toggle(AppSettings &settings, RequestBuilders &builders, const Record &shown)
{
    const bool on = !shown.is_on;
    if (const auto live = editLive(settings, shown, [on](Record &r) { r.is_on = on; }))
        (builders.*RowRecord<Record>::setOn)(*live, on);
}

// The brightness slider, at value (0...1); switches the record on.
template<typename Record>
void brightnessEdited(
    AppSettings &settings, RequestBuilders &builders, const Record &shown, float value)
{
    const std::optional<qint64> brightness = brightnessForSliderValue(value);
    if (!brightness)
        return;
    const qint64 b = *brightness;
    const auto live = editLive(settings, shown, [b](Record &r) {
        r.brightness = b;
        r.is_on = true;
    });
    if (live)
        (builders.*RowRecord<Record>::setBrightness)(*live, b);
}

// The hue/saturation field, at lineLocation; switches the record on.
template<typename Record>
void colorPicked(
    AppSettings &settings, RequestBuilders &builders, const Record &shown, QPointF lineLocation)
{
    const qint64 hue = ColorField::hueAt(lineLocation.x());
    const auto live = editLive(settings, shown, [&](Record &r) {
        r.saturation = ColorField::saturationAt(lineLocation.y());
        r.hue = hue;
        r.is_on = true;
    });
    if (live)
        (builders.*RowRecord<Record>::setHue)(*live, hue);
}

// The temperature strip, released at x. Runs after the current event, acting on the record as
// the row showed it at the release; builders lives as long as settings.
template<typename Record>
void temperaturePicked(
    AppSettings *settings, RequestBuilders &builders, const Record &shown, double x)
{
    UI([settings = QPointer<AppSettings>(settings), builders = &builders, shown, x] {
        const std::optional<qint64> ct
            = TemperatureStrip::temperatureAt(shown.ct_min, shown.ct_max, x);
        if (!ct || !settings)
            return;
        const auto live = editLive(*settings, shown, [&](Record &r) {
            r.color_temperature = *ct;
            r.is_on = true;
        });
        if (live)
            (builders->*RowRecord<Record>::setTemperature)(*live, *ct);
    });
}

} // namespace RowActions

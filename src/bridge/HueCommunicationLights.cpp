/*
 * Turns a lights reply into the list of reachable lights, with their state and what each can do.
 * forEachRecord walks the top-level records, and each record's state and capabilities go through
 * nested parsers built the same way, down to control.ct. A record is kept only when its state
 * reads and reports reachable as true. Its fields are then mapped, and the colour and brightness
 * flags are derived from the colour mode and the type text. The colour-temperature range comes
 * from the capabilities with fixed fallbacks, and one model's values are overridden last.
 */
#include "bridge/HueCommunicationLights.h"

#include "bridge/FetchFrame.h"
#include "bridge/LenientJson.h"

namespace {

using namespace LenientJson;

struct DeviceState
{
    std::optional<bool> reachable;
    std::optional<std::string_view> colormode;
    std::optional<LeadingFloats> xy;
    std::optional<qint64> ct, bri, hue, sat;
    std::optional<bool> on;
};

struct ControlCt
{
    std::optional<qint64> min, max;
};

struct Control
{
    std::optional<qint64> mindimlevel, maxlumen;
    std::optional<QString> colorgamuttype;
    std::optional<ControlCt> ct;
};

struct Capabilities
{
    std::optional<Control> control;
};

// Rejects the whole state when it is not an object or any present field has the wrong type; xy is
// kept as leading floats and used only when exactly two arrive.
std::optional<DeviceState> deviceState(Element e)
{
    Object obj;
    if (e.get_object().get(obj) != simdjson::SUCCESS)
        return std::nullopt;
    static constexpr Names<8> names(
        {"reachable", "colormode", "xy", "ct", "bri", "hue", "sat", "on"});
    const auto m = names.pick(obj);
    Nested n;
    DeviceState s;
    s.reachable = n.optional(m[0], boolean);
    s.colormode = n.optional(m[1], view);
    s.xy = n.optional(m[2], floats);
    s.ct = n.optional(m[3], integer);
    s.bri = n.optional(m[4], integer);
    s.hue = n.optional(m[5], integer);
    s.sat = n.optional(m[6], integer);
    s.on = n.optional(m[7], boolean);
    if (n.mistyped)
        return std::nullopt;
    return s;
}

std::optional<ControlCt> controlCt(Element e)
{
    Object obj;
    if (e.get_object().get(obj) != simdjson::SUCCESS)
        return std::nullopt;
    static constexpr Names<2> names({"min", "max"});
    const auto m = names.pick(obj);
    Nested n;
    ControlCt ct {n.optional(m[0], integer), n.optional(m[1], integer)};
    if (n.mistyped)
        return std::nullopt;
    return ct;
}

std::optional<Control> control(Element e)
{
    Object obj;
    if (e.get_object().get(obj) != simdjson::SUCCESS)
        return std::nullopt;
    static constexpr Names<4> names({"mindimlevel", "maxlumen", "colorgamuttype", "ct"});
    const auto m = names.pick(obj);
    Nested n;
    Control c;
    c.mindimlevel = n.optional(m[0], integer);
    c.maxlumen = n.optional(m[1], integer);
    c.colorgamuttype = n.optional(m[2], text);
    c.ct = n.optional(m[3], controlCt); // a fault inside "ct" counts as a fault here
    if (n.mistyped)
        return std::nullopt;
    return c;
}

std::optional<Capabilities> capabilities(Element e)
{
    Object obj;
    if (e.get_object().get(obj) != simdjson::SUCCESS)
        return std::nullopt;
    static constexpr Names<1> names({"control"});
    const auto m = names.pick(obj);
    Nested n;
    // A mistyped control, or a mistyped ct within it, leaves the whole capabilities value empty,
    // so the light falls back to the default range.
    Capabilities c {n.optional(m[0], control)};
    if (n.mistyped)
        return std::nullopt;
    return c;
}

} // namespace

template class ListFetcher<HueCommunicationLights, HueDevicesProtocol, LightsResult>;

std::optional<QList<HueLight>> HueCommunicationLights::decode(
    const QByteArray &json, const QString &bridgeIP, const QString &apiKey)
{
    QList<HueLight> lights;
    Interner intern;
    const auto internedText = [&intern](Element e) { return intern.text(e); };
    const bool ok = forEachRecord(
        json, [&](qsizetype n) { lights.reserve(n); },
        [&](std::string_view id, Object record) {
            static constexpr Names<7> names(
                {"state", "capabilities", "name", "type", "modelid", "uniqueid", "productname"});
            const auto m = names.pick(record);
            const std::optional<DeviceState> state = nested(m[0], deviceState);
            // An absent reachable field counts like false: only a value of exactly true keeps the
            // light.
            if (!state || state->reachable != true)
                return;
            // Unlike the state, unreadable capabilities do not drop the light; they only lose its
            // range.
            const std::optional<Capabilities> caps = nested(m[1], capabilities);

            HueLight &light = lights.emplaceBack();
            light.lamp_id = fromView(id);
            light.name = field(m[2], text, QString());
            const std::string_view type = field(m[3], view, std::string_view());
            light.model_id = field(m[4], internedText, QString());
            light.unique_id = field(m[5], text, QString());
            light.product_name = field(m[6], internedText, QString());
            light.hue_ip = bridgeIP;
            light.hue_key = apiKey;

            light.is_on = state->on.value_or(false);
            light.brightness = state->bri.value_or(0);
            light.hue = state->hue.value_or(0);
            light.saturation = state->sat.value_or(0);
            light.color_temperature = state->ct.value_or(0);
            if (state->xy && state->xy->count == 2) {
                light.xy_x = state->xy->first[0];
                light.xy_y = state->xy->first[1];
            }

            // Capability flags: the colour mode first, then what the type text says.
            if (state->colormode) {
                const std::string_view mode = *state->colormode;
                light.allows_color = equalsLowered(mode, "hs") || equalsLowered(mode, "xy");
                light.allows_ambient = equalsLowered(mode, "ct");
            }
            const auto t
                = [type](std::string_view needle) { return containsLowered(type, needle); };
            // The type text is read only while colour is not yet allowed. "ambient" is tested
            // after "color light", so a type containing both ends up ambient. For example, mode
            // "ct" with type "Extended color light" first gives ambient, then the type switches it
            // to colour.
            if (!light.allows_color) {
                if (t("color light")) {
                    light.allows_color = true;
                    light.allows_ambient = false;
                }
                if (t("ambient")) {
                    light.allows_color = false;
                    light.allows_ambient = true;
                }
            }
            // Overrides everything before it, the colour mode included; "color temperature light"
            // does not contain "color light", so only this test matches such a type.
            if (t("color temperature light")) {
                light.allows_color = false;
                light.allows_ambient = true;
            }
            // Brightness is decided only here: any type containing "on/off" gets no colour,
            // ambient or brightness, and every other light gets brightness.
            if (t("on/off")) {
                light.allows_color = false;
                light.allows_ambient = false;
                light.allows_brightness = false;
            } else {
                light.allows_brightness = true;
            }

            const std::optional<ControlCt> range
                = caps && caps->control ? caps->control->ct : std::nullopt;
            // No range gives 0 to 10000; a range missing one end takes that end's fallback, so a
            // range with only max 500 gives 0 to 500.
            light.ct_min = range ? range->min.value_or(0) : 0;
            light.ct_max = range ? range->max.value_or(10000) : 10000;

            // This bulb reports a range and colour mode it does not honour.
            if (light.model_id == QLatin1String("TRADFRI bulb E27 WS opal 980lm")) {
                light.ct_min = 250;
                light.ct_max = 454;
                light.allows_ambient = true;
                light.allows_color = false;
            }
        });
    if (!ok)
        return std::nullopt;
    return lights;
}

/*
 * Turns a groups reply into a name-sorted list of rooms and zones. forEachRecord walks the reply's
 * top-level records and reserves room for them first. Each record's fields are picked by name, and
 * its state and action objects go through the nested parsers. A record is skipped unless its state
 * reads, it is not marked recycled, and its type is room or zone. One Interner shared by all
 * records stores repeated texts such as light ids, class and type once.
 */
#include "bridge/HueCommunicationGroups.h"

#include "bridge/FetchFrame.h"
#include "bridge/LenientJson.h"

#include <QCollator>
#include <algorithm>

namespace {

using namespace LenientJson;

struct GroupState
{
    std::optional<bool> all_on, any_on;
};

struct GroupAction
{
    std::optional<bool> on;
    std::optional<qint64> bri, sat, hue, ct;
};

// No value when e is not an object or a field is present with the wrong type; an absent field
// stays empty.
std::optional<GroupState> groupState(Element e)
{
    Object obj;
    if (e.get_object().get(obj) != simdjson::SUCCESS)
        return std::nullopt;
    static constexpr Names<2> names({"all_on", "any_on"});
    const auto m = names.pick(obj);
    Nested n;
    GroupState s {n.optional(m[0], boolean), n.optional(m[1], boolean)};
    if (n.mistyped)
        return std::nullopt;
    return s;
}

std::optional<GroupAction> groupAction(Element e)
{
    Object obj;
    if (e.get_object().get(obj) != simdjson::SUCCESS)
        return std::nullopt;
    static constexpr Names<5> names({"on", "bri", "sat", "hue", "ct"});
    const auto m = names.pick(obj);
    Nested n;
    GroupAction a;
    a.on = n.optional(m[0], boolean);
    a.bri = n.optional(m[1], integer);
    a.sat = n.optional(m[2], integer);
    a.hue = n.optional(m[3], integer);
    a.ct = n.optional(m[4], integer);
    if (n.mistyped)
        return std::nullopt;
    return a;
}

} // namespace

// Explicit instantiation, paired with the extern declaration in the header so that other files use
// this one copy.
template class ListFetcher<HueCommunicationGroups, HueGroupsProtocol, GroupsResult>;

std::optional<QList<HueGroup>> HueCommunicationGroups::decode(
    const QByteArray &json, const QString &bridgeIP, const QString &apiKey)
{
    QList<HueGroup> groups;
    Interner intern;
    const auto internedText = [&intern](Element e) { return intern.text(e); };
    const auto internedTexts = [&intern](Element e) { return intern.texts(e); };
    const bool ok = forEachRecord(
        json, [&](qsizetype n) { groups.reserve(n); },
        [&](std::string_view id, Object record) {
            static constexpr Names<7> names(
                {"name", "lights", "type", "state", "recycle", "class", "action"});
            const auto m = names.pick(record);
            // A record whose state yields no value is dropped, even when its other fields would be
            // usable.
            const std::optional<GroupState> state = nested(m[3], groupState);
            if (!state)
                return;
            // An absent or unreadable recycle flag reads false; only true drops the record.
            if (field(m[4], boolean, false))
                return;
            const std::string_view typeText = field(m[2], view, std::string_view());
            // Compared ignoring case: "Room" and "ZONE" pass, while any other type, or none (an
            // empty view), drops the record.
            if (!equalsLowered(typeText, "room") && !equalsLowered(typeText, "zone"))
                return;

            HueGroup &group = groups.emplaceBack();
            group.group_id = fromView(id);
            group.name = field(m[0], text, QString());
            group.lights = field(m[1], internedTexts, QStringList());
            group.type = intern(typeText);
            group.group_class = field(m[5], internedText, QString());
            // Without a readable action the group keeps its own values for these five fields;
            // within an action, each absent field becomes false or 0.
            if (const std::optional<GroupAction> action = nested(m[6], groupAction)) {
                group.is_on = action->on.value_or(false);
                group.brightness = action->bri.value_or(0);
                group.saturation = action->sat.value_or(0);
                group.hue = action->hue.value_or(0);
                group.color_temperature = action->ct.value_or(0);
            }
            // Each flag that is absent from the state reads false.
            group.all_on = state->all_on.value_or(false);
            group.any_on = state->any_on.value_or(false);
            group.hue_ip = bridgeIP;
            group.hue_key = apiKey;
        });
    if (!ok)
        return std::nullopt;

    // By name as the user's locale orders it, ignoring case; equal names keep their order.
    // Not numeric: "Room 10" comes before "Room 2".
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    std::stable_sort(
        groups.begin(), groups.end(), [&collator](const HueGroup &a, const HueGroup &b) {
            return collator.compare(a.name, b.name) < 0;
        });
    return groups;
}

/*
 * Turns user actions into typed bridge writes and hands each one to the action queue. Each write
 * is stamped with the clock's time and tagged with its target's id and the property it changes.
 * Light and group endpoints are built from the record's own key and id. The brightness builders
 * also update the cached on state in settings at once, before the next poll. Free helpers clamp
 * colour temperatures and brightness steps to what the bridge accepts.
 */
#include "core/RequestBuilders.h"

#include "bridge/HueBridge.h"
#include "core/ActionQueue.h"
#include "core/AppSettings.h"
#include "core/Clock.h"

#include <algorithm>
#include <limits>

namespace {

// Ids and the key come from the bridge: each stays one segment of the path, whatever it holds.
QString lightEndpoint(const HueLight &lamp)
{
    // Example: key "k" and lamp "3" give "api/k/lights/3/state", with each part passed through
    // pathSegment.
    return QStringLiteral("api/") + HueBridge::pathSegment(lamp.hue_key)
        + QStringLiteral("/lights/") + HueBridge::pathSegment(lamp.lamp_id)
        + QStringLiteral("/state");
}

QString groupEndpoint(const HueGroup &group)
{
    return QStringLiteral("api/") + HueBridge::pathSegment(group.hue_key)
        + QStringLiteral("/groups/") + HueBridge::pathSegment(group.group_id)
        + QStringLiteral("/action");
}

} // namespace

RequestBuilders::RequestBuilders(AppSettings &settings, ActionQueue &queue)
    : m_settings(settings)
    , m_queue(queue)
{
}

void RequestBuilders::queue(const QString &endpoint, WriteBody body, bool light, bool group,
    const QString &itemId, const QString &property, WriteMethod method)
{
    // item_id and property let the write policy replace a waiting write for the same setting; the
    // light and group flags keep light 1 and group 1 apart.
    ActionQueueItem item;
    item.endpoint = endpoint;
    item.body = std::move(body);
    item.method = method;
    item.issued_at = m_settings.clock().now();
    item.is_light_update = light;
    item.is_group_update = group;
    item.item_id = itemId;
    item.property = property;
    m_queue.addActionItem(item);
}

void RequestBuilders::queueLight(const HueLight &lamp, WriteBody body, const QString &property)
{
    queue(lightEndpoint(lamp), std::move(body), true, false, lamp.lamp_id, property);
}

void RequestBuilders::queueGroup(const HueGroup &group, WriteBody body, const QString &property)
{
    queue(groupEndpoint(group), std::move(body), false, true, group.group_id, property);
}

// Matches by lamp_id only, so an outdated copy of a record still finds its entry; the search is
// linear in the list size.
qsizetype getLampIndex(const QList<HueLight> &lights, const HueLight &lamp)
{
    for (qsizetype i = 0; i < lights.size(); ++i) {
        if (lights[i].lamp_id == lamp.lamp_id)
            return i;
    }
    return -1;
}

qsizetype getGroupIndex(const QList<HueGroup> &groups, const HueGroup &group)
{
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (groups[i].group_id == group.group_id)
            return i;
    }
    return -1;
}

std::optional<TemperatureRange> sendableTemperatures(qint64 ctMin, qint64 ctMax)
{
    constexpr qint64 kBridgeLowest = 153;
    constexpr qint64 kBridgeHighest = 500;
    // The bounds may come in either order and are intersected with 153...500. Example: 500 and 100
    // give 153...500. Bounds 600 and 700 give 600...500, which is empty, so the result is nothing.
    const TemperatureRange range {std::max(std::min(ctMin, ctMax), kBridgeLowest),
        std::min(std::max(ctMin, ctMax), kBridgeHighest)};
    if (range.lowest > range.highest)
        return std::nullopt;
    return range;
}

qint64 clampedRelativeStep(qint64 step)
{
    return std::clamp<qint64>(step, -254, 254);
}

qint64 clampedBrightnessStep(qint64 current, qint64 step)
{
    qint64 sum = 0;
    // On overflow the true sum lies beyond one end, so the sign of the step picks 255 or 0.
    // Without overflow: 250 plus 10 gives 255, and 3 minus 10 gives 0.
    if (__builtin_add_overflow(current, step, &sum))
        return step > 0 ? 255 : 0;
    return std::min<qint64>(std::max<qint64>(sum, 0), 255);
}

void RequestBuilders::setLampOn(const HueLight &lamp, bool on)
{
    queueLight(lamp, HueLampOnOffUpdate {on}, QStringLiteral("on"));
}

void RequestBuilders::setLampBrightness(const HueLight &lamp, qint64 brightness)
{
    // A brightness of 4 or less counts as off, for both the cached record and the on flag in the
    // body; 4 turns the light off, 5 leaves it on.
    const bool on = brightness > 4;
    const qsizetype i = getLampIndex(m_settings.lights(), lamp);
    // A lamp missing from settings still gets its write; only the cached flag update is skipped.
    if (i != -1)
        m_settings.modifyLights([&](QList<HueLight> &lights) { lights[i].is_on = on; });
    queueLight(lamp, HueLampBrightnessUpdate {brightness, on, 2}, QStringLiteral("brightness"));
}

void RequestBuilders::setLampHue(const HueLight &lamp, qint64 hue)
{
    // The lamp's cached saturation is sent with the new hue, so changing the hue keeps the
    // saturation the lamp had.
    queueLight(lamp, HueLampHueSatUpdate {hue, lamp.saturation, true, 2}, QStringLiteral("hue"));
}

void RequestBuilders::setLampTemperature(const HueLight &lamp, qint64 temperature)
{
    // A value the light or the bridge cannot take is never sent, whoever computed it.
    const std::optional<TemperatureRange> range = sendableTemperatures(lamp.ct_min, lamp.ct_max);
    if (!range)
        return;
    // Example: with bounds 153...454, a request of 500 sends 454 and a request of 100 sends 153.
    const qint64 ct = std::clamp(temperature, range->lowest, range->highest);
    queueLight(lamp, HueLampTemperatureUpdate {ct, true, 2}, QStringLiteral("ct"));
}

void RequestBuilders::setGroupOn(const HueGroup &group, bool on)
{
    queueGroup(group, HueGroupStateUpdate {on}, QStringLiteral("on"));
}

void RequestBuilders::setGroupBrightness(const HueGroup &group, qint64 brightness)
{
    const bool on = brightness > 4;
    const qsizetype i = getGroupIndex(m_settings.groups(), group);
    if (i != -1)
        m_settings.modifyGroups([&](QList<HueGroup> &groups) { groups[i].is_on = on; });
    queueGroup(group, HueGroupBrightnessUpdate {brightness, on, 2}, QStringLiteral("brightness"));
}

void RequestBuilders::groupBrightnessIncrease(const HueGroup &group, qint64 brightness)
{
    // When the group is not in settings, on stays true and the cached state is left untouched.
    bool on = true;
    const qsizetype i = getGroupIndex(m_settings.groups(), group);
    if (i != -1) {
        m_settings.modifyGroups([&](QList<HueGroup> &groups) {
            // The cached brightness moves by the step within 0...255, and the on flag follows the
            // same over-4 rule; e.g. 10 with a step of -8 gives 2, so the group is marked off.
            const qint64 updated = clampedBrightnessStep(groups[i].brightness, brightness);
            on = updated > 4;
            groups[i].brightness = updated;
            groups[i].is_on = on;
        });
    }
    // The bridge applies the step to its own brightness; the next poll brings it back. It
    // refuses a step beyond ±254 as a whole, and no step needs more to reach either end.
    queueGroup(group, HueGroupBrightnessIncrease {clampedRelativeStep(brightness), 1, on},
        QStringLiteral("brightness_increase"));
}

void RequestBuilders::setGroupHue(const HueGroup &group, qint64 hue)
{
    queueGroup(group, HueGroupHueUpdate {hue, group.saturation, true, 2}, QStringLiteral("hue"));
}

void RequestBuilders::setGroupTemperature(const HueGroup &group, qint64 temperature)
{
    const std::optional<TemperatureRange> range = sendableTemperatures(group.ct_min, group.ct_max);
    if (!range)
        return;
    const qint64 ct = std::clamp(temperature, range->lowest, range->highest);
    queueGroup(group, HueGroupTemperatureUpdate {ct, true, 2}, QStringLiteral("ct"));
}

void RequestBuilders::recallScene(const QString &sceneId)
{
    const QString key = HueBridge::pathSegment(m_settings.hueKey());
    // Scenes are recalled through group 0. The scene id is the item id, so only a newer recall of
    // the same scene replaces one that is still waiting.
    queue(QStringLiteral("api/") + key + QStringLiteral("/groups/0/action"),
        HueSceneRecall {sceneId}, false, false, sceneId, QStringLiteral("scene"));
}

void RequestBuilders::autoOffInMinutes(qint64 minutes)
{
    const QString key = HueBridge::pathSegment(m_settings.hueKey());
    // The command address inside the schedule begins with a slash, unlike the endpoints given to
    // the queue.
    const QString address = QStringLiteral("/api/") + key + QStringLiteral("/groups/0/action");
    // Minutes become an hours and minutes duration; e.g. 90 gives "PT01:30:00", and 5 gives
    // "PT00:05:00".
    const QString timer = QStringLiteral("PT%1:%2:00")
                              .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                              .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    const HueScheduleOffMinutes body {
        HueScheduleCommand {address, QStringLiteral("PUT"), HueScheduleCommandOn {false}}, true,
        timer, true};
    // Creates a schedule: a POST.
    queue(QStringLiteral("api/") + key + QStringLiteral("/schedules"), body, false, false,
        QString(), QStringLiteral("schedule"), WriteMethod::Post);
}

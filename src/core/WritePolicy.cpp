#include "core/WritePolicy.h"

#include "core/RequestBuilders.h"

#include <algorithm>
#include <cstring>

namespace {

// The same setting of the same thing. Light and group ids share one space of texts (light 1,
// group 1), which the kinds keep apart.
bool sameSetting(const ActionQueueItem &newer, const ActionQueueItem &waiting)
{
    const bool kindsClash = (waiting.is_light_update && newer.is_group_update)
        || (waiting.is_group_update && newer.is_light_update);
    return waiting.item_id == newer.item_id && waiting.property == newer.property && !kindsClash;
}

bool named(const char *name, const char *wanted)
{
    return std::strcmp(name, wanted) == 0;
}

} // namespace

namespace WritePolicy {

bool isRelativeStep(const ActionQueueItem &item)
{
    return std::holds_alternative<HueGroupBrightnessIncrease>(item.body);
}

bool isRepeatable(const ActionQueueItem &item)
{
    return item.method == WriteMethod::Put && !isRelativeStep(item);
}

bool covers(const WriteBody &newer, const WriteBody &older)
{
    const auto *newerScene = std::get_if<HueSceneRecall>(&newer);
    const auto *olderScene = std::get_if<HueSceneRecall>(&older);
    if (newerScene || olderScene)
        return newerScene && olderScene && newerScene->scene == olderScene->scene;
    const QList<const char *> made = memberNames(newer);
    const auto makes = [&made](const char *name) {
        return std::any_of(
            made.begin(), made.end(), [name](const char *m) { return named(m, name); });
    };
    for (const char *name : memberNames(older)) {
        if (named(name, "transitiontime") || makes(name))
            continue;
        if (named(name, "bri_inc") && makes("bri"))
            continue;
        return false;
    }
    return true;
}

void enqueue(QList<ActionQueueItem> &queue, const ActionQueueItem &item, const EndpointBusy &busy)
{
    ActionQueueItem arriving = item;
    if (auto *step = std::get_if<HueGroupBrightnessIncrease>(&arriving.body)) {
        // Steps add up: replacing a waiting step by the newer one would lose the first. Each
        // step is clamped first, so the sum cannot overflow; the bridge refuses a sum beyond
        // its range as a whole.
        for (const ActionQueueItem &waiting : std::as_const(queue)) {
            if (const auto *earlier = std::get_if<HueGroupBrightnessIncrease>(&waiting.body);
                earlier && sameSetting(item, waiting))
                step->bri_inc = clampedRelativeStep(
                    clampedRelativeStep(earlier->bri_inc) + clampedRelativeStep(step->bri_inc));
        }
        queue.removeIf([&item](const ActionQueueItem &w) { return sameSetting(item, w); });
    } else {
        const bool held = busy && busy(item.endpoint);
        queue.removeIf([&item, held](const ActionQueueItem &waiting) {
            if (sameSetting(item, waiting))
                return true;
            return held && waiting.endpoint == item.endpoint && waiting.method == item.method
                && covers(item.body, waiting.body);
        });
    }
    queue.append(std::move(arriving));
}

qsizetype nextToSend(const QList<ActionQueueItem> &queue, const EndpointBusy &busy)
{
    // The first write to an endpoint that is free goes; the later ones to that endpoint wait
    // behind it, so each endpoint's writes leave in the order they were made.
    for (qsizetype i = 0; i < queue.size(); ++i)
        if (!busy || !busy(queue[i].endpoint))
            return i;
    return -1;
}

} // namespace WritePolicy

#pragma once

#include "bridge/DataTypes.h"

#include <optional>

class ActionQueue;
class AppSettings;

// Each builder turns one user action into one queued bridge write (through
// ActionQueue::addActionItem). Call on the GUI thread. Light and group writes use the key of
// the record passed in; the scene recall and the timed all-off use AppSettings::hueKey().
// The widgets and the hotkey actions that write are handed the one instance.
class RequestBuilders final
{
public:
    RequestBuilders(AppSettings &settings, ActionQueue &queue);
    Q_DISABLE_COPY_MOVE(RequestBuilders)

    void setLampOn(const HueLight &lamp, bool on);
    void setLampBrightness(const HueLight &lamp, qint64 brightness);
    void setLampHue(const HueLight &lamp, qint64 hue);
    void setLampTemperature(const HueLight &lamp, qint64 temperature);
    void setGroupOn(const HueGroup &group, bool on);
    void setGroupBrightness(const HueGroup &group, qint64 brightness);
    void groupBrightnessIncrease(const HueGroup &group, qint64 brightness);
    void setGroupHue(const HueGroup &group, qint64 hue);
    void setGroupTemperature(const HueGroup &group, qint64 temperature);
    void recallScene(const QString &sceneId);
    void autoOffInMinutes(qint64 minutes);

    AppSettings &settings() const { return m_settings; }

private:
    void queue(const QString &endpoint, WriteBody body, bool light, bool group,
        const QString &itemId, const QString &property, WriteMethod method = WriteMethod::Put);
    void queueLight(const HueLight &lamp, WriteBody body, const QString &property);
    void queueGroup(const HueGroup &group, WriteBody body, const QString &property);

    AppSettings &m_settings;
    ActionQueue &m_queue;
};

// The colour temperatures (mired) that may be sent to a light or group whose bounds are ctMin
// and ctMax (in either order): within those bounds and within the 153...500 the bridge takes.
// Nothing when the two do not meet.
struct TemperatureRange
{
    qint64 lowest = 0;
    qint64 highest = 0;
};
std::optional<TemperatureRange> sendableTemperatures(qint64 ctMin, qint64 ctMax);

// A relative brightness step within what the bridge accepts (±254).
qint64 clampedRelativeStep(qint64 step);

// current + step limited to 0...255, without overflow.
qint64 clampedBrightnessStep(qint64 current, qint64 step);

// Index of the first entry with the same lamp_id / group_id, or -1.
qsizetype getLampIndex(const QList<HueLight> &lights, const HueLight &lamp);
qsizetype getGroupIndex(const QList<HueGroup> &groups, const HueGroup &group);

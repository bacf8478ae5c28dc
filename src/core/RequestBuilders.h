#pragma once

#include "DataTypes.h"

// Each builder turns one user action into one queued bridge write (through
// delegate->addActionItem). Call on the GUI thread. Light and group writes use the key of the
// record passed in; the scene recall and the timed all-off use AppSettings::hueKey().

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

// current + step limited to 0...255, without overflow.
qint64 clampedBrightnessStep(qint64 current, qint64 step);

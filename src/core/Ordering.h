#pragma once

#include "bridge/DataTypes.h"

#include <QList>
#include <QStringList>

class Preferences;

// The user's light order, stored as lamp ids joined by "," under "lightOrder".
void saveDeviceOrder(Preferences &prefs, const QList<HueLight> &lights);
QStringList loadDeviceOrder(const Preferences &prefs);
// The stored order as it stands (empty when none): what the order was, to tell a change.
QString storedDeviceOrder(const Preferences &prefs);
// The helper's established name; the implementation declares nothing that starts with "_get".
// NOLINTNEXTLINE(bugprone-reserved-identifier)
QStringList _getDeviceOrder(const QList<HueLight> &lights);

// Lights named by the stored order first, in that order, then the rest in input order; every
// lamp_id at most once.
QList<HueLight> orderedLights(const Preferences &prefs, const QList<HueLight> &lights);

// Stable sort by scene_id, descending (code-point order).
QList<HueScene> orderedScenes(const QList<HueScene> &scenes);

/*
 * Keeps the user's light order as lamp ids joined by commas in preferences, and reorders bridge
 * data for display. orderedLights reads back what saveDeviceOrder wrote, so the two must keep the
 * same key and separator. Scenes are ordered by their id alone, without preferences.
 */
#include "core/Ordering.h"

#include "platform/Preferences.h"

#include <QSet>
#include <algorithm>

QStringList _getDeviceOrder(const QList<HueLight> &lights)
{
    QStringList ids;
    ids.reserve(lights.size());
    for (const HueLight &l : lights)
        ids.append(l.lamp_id);
    return ids;
}

void saveDeviceOrder(Preferences &prefs, const QList<HueLight> &lights)
{
    prefs.setString(QStringLiteral("lightOrder"), _getDeviceOrder(lights).join(QLatin1Char(',')));
}

QString storedDeviceOrder(const Preferences &prefs)
{
    return prefs.string(QStringLiteral("lightOrder")).value_or(QString());
}

QStringList loadDeviceOrder(const Preferences &prefs)
{
    // With nothing stored, the empty string splits to one empty id; orderedLights skips empty ids,
    // so the lights then keep their input order.
    return storedDeviceOrder(prefs).split(QLatin1Char(','), Qt::KeepEmptyParts);
}

QList<HueLight> orderedLights(const Preferences &prefs, const QList<HueLight> &lights)
{
    QList<HueLight> result;
    result.reserve(lights.size());
    QSet<QString> taken;
    // Example: stored "3,1,3,9" with lights 1, 2 and 3 gives 3, 1, 2. The second 3 is already
    // taken, and 9 matches no light, so both are skipped.
    for (const QString &id : loadDeviceOrder(prefs)) {
        if (id.isEmpty() || taken.contains(id))
            continue;
        const auto it = std::find_if(
            lights.cbegin(), lights.cend(), [&](const HueLight &l) { return l.lamp_id == id; });
        if (it != lights.cend()) {
            result.append(*it);
            taken.insert(id);
        }
    }
    // Lights missing from the stored order follow in input order; a lamp_id that appears twice in
    // the input is added only once.
    for (const HueLight &l : lights) {
        if (taken.contains(l.lamp_id))
            continue;
        result.append(l);
        taken.insert(l.lamp_id);
    }
    return result;
}

QList<HueScene> orderedScenes(const QList<HueScene> &scenes)
{
    QList<HueScene> sorted = scenes;
    std::stable_sort(sorted.begin(), sorted.end(), [](const HueScene &a, const HueScene &b) {
        return QString::compare(a.scene_id, b.scene_id, Qt::CaseSensitive) > 0;
    });
    return sorted;
}

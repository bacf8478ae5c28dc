#pragma once

#include <QString>
#include <QStringList>
#include <utility>

class Preferences;

// Names of the global shortcuts as the registry persists them.
namespace HotKeyNames {
inline const QString actionAllLightsOn = QStringLiteral("allLightsOn");
inline const QString actionAllLightsOff = QStringLiteral("allLightsOff");
inline const QString actionAllLightsBrighter = QStringLiteral("allLightsBrighter");
inline const QString actionAllLightsDarker = QStringLiteral("allLightsDarker");
inline const QString actionAllLightsRed = QStringLiteral("allLightsRed");
inline const QString actionAllLightsBlue = QStringLiteral("allLightsBlue");
inline const QString actionAllLightsWhite = QStringLiteral("allLightsWhite");
inline const QString actionCustomGroup1 = QStringLiteral("actionCustomGroup1");
inline const QString actionCustomGroup2 = QStringLiteral("actionCustomGroup2");
inline const QString actionCustomGroup3 = QStringLiteral("actionCustomGroup3");
inline const QString actionCustomGroup4 = QStringLiteral("actionCustomGroup4");
inline const QString actionCustomGroup5 = QStringLiteral("actionCustomGroup5");

// All twelve, in registration order.
QStringList all();
} // namespace HotKeyNames

enum class HotKeyGroupActions { on, off, brighter, darker, nothing };

// Reads "hotkeyCustomGroupAction<k>": "no_action", or "<group id>_<on|off|brighter|darker>".
// Anything else means no action.
std::pair<HotKeyGroupActions, QString> getHotKeyGroupAction(
    const Preferences &prefs, int hotkeyIndex);

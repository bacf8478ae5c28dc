/*
 * Lists the global shortcut names and turns a custom slot's stored string into an action and a
 * group id.
 */
#include "core/HotKeys.h"

#include "platform/Preferences.h"

QStringList HotKeyNames::all()
{
    return {actionAllLightsOff, actionAllLightsOn, actionAllLightsBrighter, actionAllLightsDarker,
        actionAllLightsRed, actionAllLightsBlue, actionAllLightsWhite, actionCustomGroup1,
        actionCustomGroup2, actionCustomGroup3, actionCustomGroup4, actionCustomGroup5};
}

std::pair<HotKeyGroupActions, QString> getHotKeyGroupAction(
    const Preferences &prefs, int hotkeyIndex)
{
    // A slot with no stored value reads as "no_action".
    const QString stored
        = prefs.string(QStringLiteral("hotkeyCustomGroupAction") + QString::number(hotkeyIndex))
              .value_or(QStringLiteral("no_action"));
    std::pair<HotKeyGroupActions, QString> none {HotKeyGroupActions::nothing, QString()};
    if (stored == QLatin1String("no_action"))
        return none;
    // "12_brighter" splits into "12" and "brighter", giving {brighter, "12"}. A group id
    // containing "_" gives three pieces and no action. Empty parts are skipped, so "_on" is a
    // single piece and also gives none.
    const QStringList pieces = stored.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return none;
    const QString &action = pieces.at(1);
    if (action == QLatin1String("on"))
        return {HotKeyGroupActions::on, pieces.at(0)};
    if (action == QLatin1String("off"))
        return {HotKeyGroupActions::off, pieces.at(0)};
    if (action == QLatin1String("brighter"))
        return {HotKeyGroupActions::brighter, pieces.at(0)};
    if (action == QLatin1String("darker"))
        return {HotKeyGroupActions::darker, pieces.at(0)};
    // An unknown verb, such as "12_dim", falls through to no action.
    return none;
}

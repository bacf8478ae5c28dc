/*
 * Maps each global shortcut name to changes in AppSettings' group list and to bridge requests
 * built by RequestBuilders. Registry key-up callbacks hop to the GUI thread through UI, where
 * performHotkeyAction picks a branch. Every branch walks the groups by index through allGroups. It
 * updates the local model first, then sends the request built from the updated group.
 */
#include "core/HotkeyActions.h"

#include "core/AppSettings.h"
#include "core/Dispatch.h"
#include "core/HotKeys.h"
#include "core/RequestBuilders.h"
#include "platform/ShortcutRegistry.h"

#include <QPointer>

HotkeyActions::HotkeyActions(
    AppSettings &settings, Preferences &prefs, RequestBuilders &builders, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_prefs(prefs)
    , m_builders(builders)
{
}

void HotkeyActions::registerKeyboardHotkeys(ShortcutRegistry &registry)
{
    // A key-up that arrives after this object is destroyed then does nothing.
    QPointer<HotkeyActions> self = this;
    for (const QString &name : HotKeyNames::all()) {
        registry.onKeyUp(name, [self, name] {
            UI([self, name] {
                if (self)
                    self->performHotkeyAction(name);
            });
        });
    }
}

void HotkeyActions::allGroups(const std::function<void(qsizetype)> &step)
{
    const qsizetype n = m_settings.groups().size();
    // The live size is checked again on each pass, so a step that shrinks the list ends the walk
    // rather than indexing past its end. Groups added during the walk are never visited.
    for (qsizetype i = 0; i < n && i < m_settings.groups().size(); ++i)
        step(i);
}

void HotkeyActions::performHotkeyAction(const QString &name)
{
    using namespace HotKeyNames;
    AppSettings *s = &m_settings;
    RequestBuilders &b = m_builders;
    // Changes only the local model; every caller sends the matching bridge request itself.
    const auto setOn = [s](qsizetype i, bool on) {
        s->modifyGroups([&](QList<HueGroup> &g) { g[i].is_on = on; });
    };
    // Sets saturation, hue and on in the local model, but the bridge gets only the hue request.
    const auto colour = [this, s, &b, setOn](qint64 sat, qint64 hue) {
        allGroups([&](qsizetype i) {
            s->modifyGroups([&](QList<HueGroup> &g) {
                g[i].saturation = sat;
                g[i].hue = hue;
            });
            setOn(i, true);
            // Reads the group back after the local change, so the request carries the new values.
            b.setGroupHue(s->groups()[i], hue);
        });
    };
    // The stored step may hold any integer; clamped first, its negation cannot overflow.
    const qint64 step = clampedRelativeStep(s->keyIncrement());
    const auto act = [s, &b, setOn, step](qsizetype i, HotKeyGroupActions action) {
        switch (action) {
        case HotKeyGroupActions::on:
            setOn(i, true);
            b.setGroupOn(s->groups()[i], true);
            break;
        case HotKeyGroupActions::off:
            setOn(i, false);
            b.setGroupOn(s->groups()[i], false);
            break;
        case HotKeyGroupActions::brighter:
            setOn(i, true);
            // Brighter and darker also mark the group on locally before the relative request goes
            // out.
            b.groupBrightnessIncrease(s->groups()[i], step);
            break;
        case HotKeyGroupActions::darker:
            setOn(i, true);
            // With a clamped step of 10, brighter sends +10 and darker sends -10.
            b.groupBrightnessIncrease(s->groups()[i], -step);
            break;
        case HotKeyGroupActions::nothing:
            break;
        }
    };

    if (name == actionAllLightsOn)
        allGroups([&](qsizetype i) { act(i, HotKeyGroupActions::on); });
    else if (name == actionAllLightsOff)
        allGroups([&](qsizetype i) { act(i, HotKeyGroupActions::off); });
    else if (name == actionAllLightsBrighter)
        allGroups([&](qsizetype i) { act(i, HotKeyGroupActions::brighter); });
    else if (name == actionAllLightsDarker)
        allGroups([&](qsizetype i) { act(i, HotKeyGroupActions::darker); });
    else if (name == actionAllLightsRed)
        colour(255, 1913);
    else if (name == actionAllLightsBlue)
        colour(255, 47058);
    else if (name == actionAllLightsWhite)
        colour(0, 43413);
    else if (name.startsWith(QLatin1String("actionCustomGroup"))) {
        bool ok = false;
        // "actionCustomGroup3" leaves "3", which converts to 3, minus one gives slot 2, read from
        // "hotkeyCustomGroupAction2".
        const int slot = name.mid(int(qstrlen("actionCustomGroup"))).toInt(&ok) - 1;
        // A suffix that is not a number, or lies outside 1..5, is ignored.
        if (!ok || slot < 0 || slot > 4)
            return;
        const auto [action, groupId] = getHotKeyGroupAction(m_prefs, slot);
        if (action == HotKeyGroupActions::nothing)
            return;
        // The structured bindings are captured by init-capture. Every group whose id matches gets
        // the action, so duplicate ids are all acted on.
        allGroups([&, action = action, groupId = groupId](qsizetype i) {
            if (s->groups()[i].group_id == groupId)
                act(i, action);
        });
    }
}

/*
 * Tests how HotKeys turns stored preferences and hotkey names into group actions. A custom slot is
 * kept as a "<group>_<action>" string in a preference and parsed by getHotKeyGroupAction.
 * Registration hands each named handler to a ShortcutRegistry, replaced here by a fake that
 * records them. performHotkeyAction queues one body per group in the settings' action queue,
 * visible after CoreTestEnv::settle runs the event loop. Preferences are cleared before every
 * test, so no slot leaks between rows.
 */
#include "CoreTestEnv.h"
#include "core/HotKeys.h"
#include "platform/ShortcutRegistry.h"

#include <QHash>
#include <QTest>

namespace {

// Builds a group with a placeholder key and the given brightness, 100 unless stated, so actions
// can target it by id.
HueGroup group(const QString &id, qint64 brightness = 100)
{
    HueGroup g;
    g.group_id = id;
    g.hue_key = "k";
    g.brightness = brightness;
    return g;
}

class FakeRegistry final : public ShortcutRegistry
{
public:
    // Keeps registration order in a list and each handler by name; a repeated name would appear
    // twice in the order but keep only its last handler.
    void onKeyUp(const QString &name, std::function<void()> handler) override
    {
        order << name;
        handlers.insert(name, std::move(handler));
    }
    QStringList order;
    QHash<QString, std::function<void()>> handlers;
};

} // namespace

class TestHotKeys : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { CoreTestEnv::enableTestMode(); }
    void init() { CoreTestEnv::prefs().clear(); }

    void customGroupAction_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("groupId");
        const int nothing = int(HotKeyGroupActions::nothing);
        // Only an exact lower-case action after the underscore yields an action, and "3__darker"
        // is still accepted with group "3". An empty id, a trailing part, an unknown or upper-case
        // word, a missing value or a non-text value all give nothing with an empty id.
        QTest::newRow("3_on") << QVariant("3_on") << int(HotKeyGroupActions::on) << "3";
        QTest::newRow("3__darker")
            << QVariant("3__darker") << int(HotKeyGroupActions::darker) << "3";
        QTest::newRow("12_off") << QVariant("12_off") << int(HotKeyGroupActions::off) << "12";
        QTest::newRow("4_brighter")
            << QVariant("4_brighter") << int(HotKeyGroupActions::brighter) << "4";
        QTest::newRow("_on") << QVariant("_on") << nothing << "";
        QTest::newRow("3_on_x") << QVariant("3_on_x") << nothing << "";
        QTest::newRow("3_dim") << QVariant("3_dim") << nothing << "";
        QTest::newRow("3_ON") << QVariant("3_ON") << nothing << "";
        QTest::newRow("no_action") << QVariant("no_action") << nothing << "";
        QTest::newRow("absent") << QVariant() << nothing << "";
        QTest::newRow("not text") << QVariant(7) << nothing << "";
    }
    void customGroupAction()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, action);
        QFETCH(QString, groupId);
        // Text goes in as a string, other valid values as an integer, and an invalid variant
        // leaves the preference unset, so each failing path of the parser is reached.
        if (stored.typeId() == QMetaType::QString)
            CoreTestEnv::prefs().setString("hotkeyCustomGroupAction2", stored.toString());
        else if (stored.isValid())
            CoreTestEnv::prefs().setInteger("hotkeyCustomGroupAction2", stored.toInt());
        const auto [a, g] = getHotKeyGroupAction(CoreTestEnv::prefs(), 2);
        QCOMPARE(int(a), action);
        QCOMPARE(g, groupId);
    }

    void registrationOrderAndDeferral()
    {
        CoreTestEnv env;
        env.settings().setGroups({group("1")});
        FakeRegistry registry;
        env.app.hotkeys().registerKeyboardHotkeys(registry);
        QCOMPARE(registry.order, HotKeyNames::all());
        QCOMPARE(registry.order.first(), "allLightsOff");
        // The group is off here, so this first call changes nothing; the second, after switching
        // it on, only takes effect once the event loop runs.
        registry.handlers.value("allLightsOff")();
        QVERIFY(env.settings().groups()[0].is_on == false);
        env.settings().modifyGroups([](auto &g) { g[0].is_on = true; });
        registry.handlers.value("allLightsOff")();
        QVERIFY(env.settings().groups()[0].is_on); // deferred to the event loop
        CoreTestEnv::settle();
        QVERIFY(!env.settings().groups()[0].is_on);
    }

    void allGroupActions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("bodies");
        QTest::newRow("brighter") << "allLightsBrighter"
                                  << QStringList {R"({"bri_inc":25,"transitiontime":1,"on":true})",
                                         R"({"bri_inc":25,"transitiontime":1,"on":true})"};
        // With a step of 25, group 1 at brightness 100 stays on when darkened, while group 2 at 20
        // gets "on":false in its body.
        QTest::newRow("darker") << "allLightsDarker"
                                << QStringList {R"({"bri_inc":-25,"transitiontime":1,"on":true})",
                                       R"({"bri_inc":-25,"transitiontime":1,"on":false})"};
        QTest::newRow("on") << "allLightsOn" << QStringList {R"({"on":true})", R"({"on":true})"};
        QTest::newRow("red") << "allLightsRed"
                             << QStringList {
                                    R"({"hue":1913,"sat":255,"on":true,"transitiontime":2})",
                                    R"({"hue":1913,"sat":255,"on":true,"transitiontime":2})"};
        QTest::newRow("blue") << "allLightsBlue"
                              << QStringList {
                                     R"({"hue":47058,"sat":255,"on":true,"transitiontime":2})",
                                     R"({"hue":47058,"sat":255,"on":true,"transitiontime":2})"};
        QTest::newRow("white") << "allLightsWhite"
                               << QStringList {
                                      R"({"hue":43413,"sat":0,"on":true,"transitiontime":2})",
                                      R"({"hue":43413,"sat":0,"on":true,"transitiontime":2})"};
    }
    void allGroupActions()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, bodies);
        CoreTestEnv env;
        env.settings().setKeyIncrement(25);
        env.settings().setGroups({group("1", 100), group("2", 20)});
        env.app.hotkeys().performHotkeyAction(name);
        CoreTestEnv::settle();
        QStringList got, targets;
        // Bodies and targets are read in queue order, so the order in which the groups were set is
        // part of what is compared.
        for (const auto &i : env.settings().actionQueue()) {
            got << encodeBody(i.body);
            targets << i.item_id;
        }
        QCOMPARE(got, bodies);
        QCOMPARE(targets, (QStringList {"1", "2"}));
    }

    void offSetsEveryGroupAtOnce()
    {
        CoreTestEnv env;
        HueGroup a = group("1"), b = group("2");
        a.is_on = b.is_on = true;
        env.settings().setGroups({a, b});
        // Unlike the registered handler, a direct call turns every group off before the event loop
        // runs, with no settle needed.
        env.app.hotkeys().performHotkeyAction("allLightsOff");
        QVERIFY(!env.settings().groups()[0].is_on && !env.settings().groups()[1].is_on);
    }

    void customSlotReadsItsSlotEachPress()
    {
        CoreTestEnv env;
        // Two records of group 3 (as a light in a room and a zone could give): both act.
        env.settings().setGroups({group("3"), group("4"), group("3")});
        // The hotkey "actionCustomGroup3" reads this preference named with 2, and reads it at each
        // press, so changing it between presses changes the target.
        CoreTestEnv::prefs().setString("hotkeyCustomGroupAction2", "3_on");
        env.app.hotkeys().performHotkeyAction("actionCustomGroup3");
        CoreTestEnv::settle();
        QCOMPARE(env.settings().actionQueue().size(), 1); // same target and property: superseded
        QCOMPARE(env.settings().actionQueue()[0].item_id, "3");
        QVERIFY(env.settings().groups()[0].is_on && env.settings().groups()[2].is_on);
        QVERIFY(!env.settings().groups()[1].is_on);

        CoreTestEnv::prefs().setString("hotkeyCustomGroupAction2", "4_darker");
        env.app.hotkeys().performHotkeyAction("actionCustomGroup3");
        CoreTestEnv::settle();
        QCOMPARE(env.settings().actionQueue().last().item_id, "4");
        QCOMPARE(env.settings().actionQueue().last().property, "brightness_increase");

        // Group 99 is not in the list, so the queue keeps its two entries.
        CoreTestEnv::prefs().setString("hotkeyCustomGroupAction2", "99_on");
        env.app.hotkeys().performHotkeyAction("actionCustomGroup3");
        CoreTestEnv::settle();
        QCOMPARE(env.settings().actionQueue().size(), 2); // no such group: nothing queued
    }
};

QTEST_GUILESS_MAIN(TestHotKeys)
#include "tst_hotkeys.moc"

/*
 * Checks the core state object that a CoreTestEnv builds: its defaults, that setters notify
 * observers only on a real change, how loadPreferences reads and fills the preference store, how a
 * key moves from preferences into the backend store, the preferred window height for each panel,
 * and the log's capacity. Each case empties the shared preference store and builds its own env, so
 * nothing carries over between cases. Some results arrive on the event loop, so those cases wait
 * with settle() or the QTRY_ macros.
 */
#include "CoreTestEnv.h"

#include <QSignalSpy>
#include <QTest>

class TestState : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { CoreTestEnv::enableTestMode(); }
    // The preference store is reached statically and outlives each env, so it is emptied before
    // every case to keep one test's stored values out of the next.
    void init() { CoreTestEnv::prefs().clear(); }

    void initialValues()
    {
        CoreTestEnv env;
        AppSettings &s = env.settings();
        QVERIFY(s.actionQueue().isEmpty() && s.lights().isEmpty() && s.groups().isEmpty());
        QCOMPARE(s.appIcon(), "Icon_Lamp0");
        QCOMPARE(s.keyIncrement(), 50);
        QVERIFY(s.showZones());
        QVERIFY(!s.showScenes());
        QCOMPARE(s.presetWindowHeightLights(), 280);
        QCOMPARE(s.activeMainPanel(), MainPanels::lights);
        // The stamp equals the env's clock at construction, so the state reads the injected clock
        // and not wall time.
        QCOMPARE(s.lastUserActionAt(), env.clock.now());
        // Creating the state object touches no preference.
        QVERIFY(!CoreTestEnv::prefs().contains("showZones"));
    }

    // Assigning the value held is no change: observers (and the panel) hear nothing, as on
    // every poll that finds the bridge still connected.
    void settersEmitOnChangeOnly()
    {
        CoreTestEnv env;
        AppSettings &s = env.settings();
        QSignalSpy connected(&s, &AppSettings::bridgeConnectedChanged);
        QSignalSpy message(&s, &AppSettings::connectionErrorMessageChanged);
        QSignalSpy zones(&s, &AppSettings::showZonesChanged);
        // Three rounds, of which only the first can be a change; the two repeats assign the value
        // already held and must emit nothing.
        for (int i = 0; i < 3; ++i) {
            s.setBridgeConnected(true);
            s.setConnectionErrorMessage(QString());
            s.setShowZones(false);
        }
        // One emission: the initial value differs from true, and the repeats do not.
        QCOMPARE(connected.size(), 1);
        // The message starts empty, so assigning an empty QString is never a change.
        QCOMPARE(message.size(), 0);
        // showZones starts true, so false is a change exactly once, and that change is also
        // written to the store as a boolean.
        QCOMPARE(zones.size(), 1);
        QCOMPARE(CoreTestEnv::prefs().storedBoolean("showZones"), std::optional<bool>(false));
        // Flipping back shows the spy still counts real changes after the repeats.
        s.setBridgeConnected(false);
        QCOMPARE(connected.size(), 2);
    }

    // The same holds for the group and scene lists: equal records (same identity) are no
    // change.
    void listSettersEmitOnChangeOnly()
    {
        CoreTestEnv env;
        AppSettings &s = env.settings();
        QSignalSpy groups(&s, &AppSettings::groupsChanged);
        QSignalSpy scenes(&s, &AppSettings::scenesChanged);
        HueGroup kitchen;
        kitchen.group_id = "1";
        HueScene relax;
        relax.scene_id = "s1";
        for (int i = 0; i < 3; ++i) {
            s.setGroups({kitchen});
            s.setScenes({relax});
        }
        QCOMPARE(groups.size(), 1);
        QCOMPARE(scenes.size(), 1);
        // Same group_id with a new name does count as a change, so the comparison looks at more
        // than the id.
        kitchen.name = "Kitchen";
        s.setGroups({kitchen});
        QCOMPARE(groups.size(), 2);
    }

    void loadPreferencesFromEmpty()
    {
        CoreTestEnv env;
        env.app.loadPreferences();
        AppSettings &s = env.settings();
        Preferences &p = CoreTestEnv::prefs();
        QCOMPARE(s.hueIP(), QString());
        QVERIFY(s.hueKey().isEmpty());
        // An absent step falls back to 50, as does a stored 0 in the data rows below.
        QCOMPARE(s.keyIncrement(), 50);
        // Loading replaces the 280 of a fresh state with 0 when the store holds nothing.
        QCOMPARE(s.presetWindowHeightLights(), 0);
        QVERIFY(s.showColorBarsForLights() && s.showColorBarsForRooms());
        QVERIFY(!s.showScenes() && !s.showZones());
        // Loading writes the display options' values back, so the store holds them afterwards.
        QCOMPARE(p.storedBoolean("showColorBarsForRooms"), std::optional<bool>(true));
        QCOMPARE(p.storedBoolean("showColorBarsForLights"), std::optional<bool>(true));
        QCOMPARE(p.storedBoolean("showScenes"), std::optional<bool>(false));
        QCOMPARE(p.storedBoolean("showZones"), std::optional<bool>(false));
        QCOMPARE(p.integer("activePanel"), 0);
        // contains() tells a stored 0 apart from a missing key that also reads as 0.
        QVERIFY(p.contains("activePanel"));
    }

    void loadPreferencesValues_data()
    {
        QTest::addColumn<qint64>("storedStep");
        QTest::addColumn<qint64>("step");
        QTest::newRow("zero means default") << qint64(0) << qint64(50);
        QTest::newRow("25") << qint64(25) << qint64(25);
    }
    void loadPreferencesValues()
    {
        QFETCH(qint64, storedStep);
        QFETCH(qint64, step);
        Preferences &p = CoreTestEnv::prefs();
        p.setInteger("keyIncrement", storedStep);
        // An integer under a text key is read as absent, so hueIP stays empty.
        p.setInteger("bridgeIP", 42); // not a text: reads as absent
        p.setString("appIcon", "Icon_Lamp2");
        p.setBoolean("showColorBarsForLights", false);
        CoreTestEnv env;
        env.app.loadPreferences();
        QCOMPARE(env.settings().keyIncrement(), step);
        QCOMPARE(env.settings().hueIP(), QString());
        QCOMPARE(env.settings().appIcon(), "Icon_Lamp2");
        QVERIFY(!env.settings().showColorBarsForLights());
        // The stored step is either left as it was or removed; it is never overwritten with the
        // default 50.
        QVERIFY(!p.contains("keyIncrement") || p.integer("keyIncrement") == storedStep);
    }

    void storedKeyIsMigratedFromPreferences()
    {
        CoreTestEnv::prefs().setString("bridgeUser", "legacy-key-value");
        CoreTestEnv env;
        env.app.loadPreferences();
        // The key arrives from the store later; the old copy goes once the store holds it.
        QTRY_VERIFY(env.settings().hueKey() == "legacy-key-value");
        QTRY_VERIFY(!CoreTestEnv::prefs().contains("bridgeUser"));
        // The backend ends up holding the value that was under the old preference name.
        QVERIFY(env.backend->stored == QString("legacy-key-value"));
    }

    void preferredHeight_data()
    {
        QTest::addColumn<int>("panel");
        QTest::addColumn<bool>("haveRecords");
        QTest::addColumn<qint64>("preset");
        QTest::addColumn<qint64>("height");
        // Panel 0 is lights, 1 rooms, 2 scenes. With no records known, lights and rooms give 330
        // whatever the preset; with records, presets 0 and 120 both give 200 while 450 stays 450.
        QTest::newRow("lights, none known") << 0 << false << qint64(450) << qint64(330);
        QTest::newRow("lights, preset 0") << 0 << true << qint64(0) << qint64(200);
        QTest::newRow("lights, preset 450") << 0 << true << qint64(450) << qint64(450);
        QTest::newRow("rooms, none known") << 1 << false << qint64(450) << qint64(330);
        QTest::newRow("rooms, preset 120") << 1 << true << qint64(120) << qint64(200);
        // Scenes take the preset as it is, 120 included, without any records.
        QTest::newRow("scenes, unbounded") << 2 << false << qint64(120) << qint64(120);
    }
    void preferredHeight()
    {
        QFETCH(int, panel);
        QFETCH(bool, haveRecords);
        QFETCH(qint64, preset);
        QFETCH(qint64, height);
        CoreTestEnv env;
        AppSettings &s = env.settings();
        if (haveRecords) {
            HueLight l;
            l.lamp_id = "1";
            s.setLights({l});
            s.setGroups({HueGroup()});
        }
        // All three presets get the same value, so whichever panel is active sees the row's
        // preset.
        s.setPresetWindowHeightLights(preset);
        s.setPresetWindowHeightRooms(preset);
        s.setPresetWindowHeightScenes(preset);
        // The raw panel values in the table must all map to a panel, since the result is
        // dereferenced unchecked.
        s.setActiveMainPanel(*mainPanelsFromRaw(panel));
        QCOMPARE(s.getCurrentPreferredWindowHeight(), height);
    }

    void tabChangeStoresPostsAndReloadsLater()
    {
        CoreTestEnv env;
        AppSettings &s = env.settings();
        s.setGroups({HueGroup()});
        s.setPresetWindowHeightRooms(300);
        // The in-memory preset (300) and the stored one (480) differ, so the test can tell when
        // the reload has happened.
        CoreTestEnv::prefs().setInteger("preferredWindowHeightRooms", 480);
        QSignalSpy spy(&s, &AppSettings::windowResizeRequested);

        s.setActiveMainPanel(MainPanels::rooms);
        QCOMPARE(spy.size(), 1);
        // The height comes from the presets as they stood before the change ...
        QCOMPARE(spy[0][0].toLongLong(), 300);
        QCOMPARE(CoreTestEnv::prefs().integer("activePanel"), 1);
        // ... and the reload follows on the event loop.
        QCOMPARE(s.presetWindowHeightRooms(), 300);
        CoreTestEnv::settle();
        QCOMPARE(s.presetWindowHeightRooms(), 480);

        // The same tab again stores and asks again.
        s.setActiveMainPanel(MainPanels::rooms);
        // Re-selecting the active tab is not skipped as a no-change: it posts a second resize, now
        // with the reloaded 480.
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy[1][0].toLongLong(), 480);
    }

    void displayOptionsStoreThemselves()
    {
        CoreTestEnv env;
        AppSettings &s = env.settings();
        Preferences &p = CoreTestEnv::prefs();
        s.setActiveMainPanel(MainPanels::rooms);
        s.setShowScenes(false);
        // Hiding scenes sets the stored panel back to 0 while the in-memory panel stays on rooms.
        QCOMPARE(p.integer("activePanel"), 0);
        QCOMPARE(s.activeMainPanel(), MainPanels::rooms);
        s.setShowScenes(true);
        QCOMPARE(p.storedBoolean("showScenes"), std::optional<bool>(true));
        // Removing the key first makes the write of an unchanged value visible.
        p.remove("showZones");
        s.setShowZones(true); // same value: stored again
        QCOMPARE(p.storedBoolean("showZones"), std::optional<bool>(true));
        s.setShowColorBarsForRooms(false);
        QCOMPARE(p.storedBoolean("showColorBarsForRooms"), std::optional<bool>(false));
    }

    void loggerEmptiesAfterThousandAndOne()
    {
        CoreTestEnv env;
        AppSettings &s = env.settings();
        for (int i = 1; i <= 1001; ++i)
            s.logger(QString::number(i));
        QCOMPARE(s.log().size(), 1001);
        // The log is not a sliding window: the 1002nd entry empties it and only the new line
        // remains.
        s.logger("1002");
        QCOMPARE(s.log(), QStringList {"1002"});
    }
};

// A GUI-less main: these cases touch only the core, no widgets.
QTEST_GUILESS_MAIN(TestState)
#include "tst_state.moc"

/*
 * Checks that each request builder queues exactly one write with the expected endpoint, JSON body,
 * method and tags, and that only the brightness builders also change the live light and group
 * records. Every test starts from cleared preferences and a fresh CoreTestEnv. The action queue is
 * read only after CoreTestEnv::settle(), while live-record changes are checked straight after the
 * builder call. The clamping tests push qint64 extremes through brightness steps and colour
 * temperatures, checking both the value sent and the live value against the bridge's limits.
 */
#include "CoreTestEnv.h"
#include "core/RequestBuilders.h"

#include <QTest>
#include <limits>

namespace {

// Gives a lamp the record key "lkey" and saturation 150; the lamp hue row expects that saturation
// in its body as "sat":150.
HueLight light(const QString &id)
{
    HueLight l;
    l.lamp_id = id;
    l.hue_key = "lkey";
    l.saturation = 150;
    return l;
}

// The brightness parameter sets the starting point for the step tests; saturation 255 is what the
// group hue row expects as "sat":255.
HueGroup group(const QString &id, qint64 brightness)
{
    HueGroup g;
    g.group_id = id;
    g.hue_key = "gkey";
    g.brightness = brightness;
    g.saturation = 255;
    return g;
}

} // namespace

class TestBuilders : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { CoreTestEnv::enableTestMode(); }
    void init() { CoreTestEnv::prefs().clear(); }

    // The "which" column picks the builder call in writes() and must match that switch's case
    // numbers. Kind "L" marks a light update, "G" a group update and "N" neither.
    void writes_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("kind"); // L, G or N
        QTest::addColumn<QString>("itemId");
        QTest::addColumn<QString>("property");
        QTest::newRow("lamp on") << 0 << "api/lkey/lights/7/state"
                                 << R"({"on":false})"
                                 << "L"
                                 << "7"
                                 << "on";
        // Brightness 4 sends "on":false and brightness 5 sends "on":true in the same write, so the
        // on/off boundary lies between 4 and 5.
        QTest::newRow("lamp bri 4") << 1 << "api/lkey/lights/7/state"
                                    << R"({"bri":4,"on":false,"transitiontime":2})"
                                    << "L"
                                    << "7"
                                    << "brightness";
        QTest::newRow("lamp bri 5") << 2 << "api/lkey/lights/7/state"
                                    << R"({"bri":5,"on":true,"transitiontime":2})"
                                    << "L"
                                    << "7"
                                    << "brightness";
        QTest::newRow("lamp hue") << 3 << "api/lkey/lights/7/state"
                                  << R"({"hue":32767,"sat":150,"on":true,"transitiontime":2})"
                                  << "L"
                                  << "7"
                                  << "hue";
        QTest::newRow("lamp ct") << 4 << "api/lkey/lights/7/state"
                                 << R"({"ct":303,"on":true,"transitiontime":2})"
                                 << "L"
                                 << "7"
                                 << "ct";
        QTest::newRow("group on") << 5 << "api/gkey/groups/2/action"
                                  << R"({"on":true})"
                                  << "G"
                                  << "2"
                                  << "on";
        QTest::newRow("group bri") << 6 << "api/gkey/groups/2/action"
                                   << R"({"bri":4,"on":false,"transitiontime":2})"
                                   << "G"
                                   << "2"
                                   << "brightness";
        QTest::newRow("group hue") << 7 << "api/gkey/groups/2/action"
                                   << R"({"hue":1913,"sat":255,"on":true,"transitiontime":2})"
                                   << "G"
                                   << "2"
                                   << "hue";
        QTest::newRow("group ct") << 8 << "api/gkey/groups/2/action"
                                  << R"({"ct":326,"on":true,"transitiontime":2})"
                                  << "G"
                                  << "2"
                                  << "ct";
        // A scene recall goes to group 0 with the live key. The slash in the scene id is escaped
        // as \/ in the encoded body, while item_id keeps it unescaped.
        QTest::newRow("scene") << 9 << "api/livekey/groups/0/action"
                               << R"({"scene":"ab\/c"})"
                               << "N"
                               << "ab/c"
                               << "scene";
        // The minutes become an ISO-style duration in "localtime": 5 gives PT00:05:00 and 60 gives
        // PT01:00:00. The scheduled command puts {"on":false} to group 0 under the live key.
        QTest::newRow("off in 5")
            << 10 << "api/livekey/schedules"
            << R"({"command":{"address":"\/api\/livekey\/groups\/0\/action","method":"PUT","body":{"on":false}},"autodelete":true,"localtime":"PT00:05:00","recycle":true})"
            << "N"
            << ""
            << "schedule";
        QTest::newRow("off in 30")
            << 11 << "api/livekey/schedules"
            << R"({"command":{"address":"\/api\/livekey\/groups\/0\/action","method":"PUT","body":{"on":false}},"autodelete":true,"localtime":"PT00:30:00","recycle":true})"
            << "N"
            << ""
            << "schedule";
        QTest::newRow("off in 60")
            << 12 << "api/livekey/schedules"
            << R"({"command":{"address":"\/api\/livekey\/groups\/0\/action","method":"PUT","body":{"on":false}},"autodelete":true,"localtime":"PT01:00:00","recycle":true})"
            << "N"
            << ""
            << "schedule";
    }
    void writes()
    {
        QFETCH(int, which);
        QFETCH(QString, endpoint);
        QFETCH(QString, body);
        QFETCH(QString, kind);
        QFETCH(QString, itemId);
        QFETCH(QString, property);
        CoreTestEnv env;
        // The record keys differ from the live key: scene and schedule use the live one.
        env.settings().setHueKey("livekey");
        // Each case number must equal its row's "which" value; an unmatched value queues nothing
        // and fails the size check below.
        switch (which) {
        case 0:
            env.builders().setLampOn(light("7"), false);
            break;
        case 1:
            env.builders().setLampBrightness(light("7"), 4);
            break;
        case 2:
            env.builders().setLampBrightness(light("7"), 5);
            break;
        case 3:
            env.builders().setLampHue(light("7"), 32767);
            break;
        case 4:
            env.builders().setLampTemperature(light("7"), 303);
            break;
        case 5:
            env.builders().setGroupOn(group("2", 0), true);
            break;
        case 6:
            env.builders().setGroupBrightness(group("2", 0), 4);
            break;
        case 7:
            env.builders().setGroupHue(group("2", 0), 1913);
            break;
        case 8:
            env.builders().setGroupTemperature(group("2", 0), 326);
            break;
        case 9:
            env.builders().recallScene("ab/c");
            break;
        case 10:
            env.builders().autoOffInMinutes(5);
            break;
        case 11:
            env.builders().autoOffInMinutes(30);
            break;
        case 12:
            env.builders().autoOffInMinutes(60);
            break;
        }
        // The builders' writes reach the action queue only after pending work is processed, so the
        // queue is read only after settle().
        CoreTestEnv::settle();
        QCOMPARE(env.settings().actionQueue().size(), 1);
        const ActionQueueItem &i = env.settings().actionQueue().first();
        QVERIFY(i.endpoint == endpoint); // carries a key: never print it
        const QString sent = encodeBody(i.body);
        // The failure message shows the body only when it contains no "key"; otherwise it says
        // just "body differs".
        QVERIFY2(sent == body, qPrintable(sent.contains("key") ? QString("body differs") : sent));
        // A schedule is created: the one write that is a POST.
        QCOMPARE(i.method, property == "schedule" ? WriteMethod::Post : WriteMethod::Put);
        QCOMPARE(i.is_light_update, kind == "L");
        QCOMPARE(i.is_group_update, kind == "G");
        QCOMPARE(i.item_id, itemId);
        QCOMPARE(i.property, property);
        // Each queued item is stamped with the time from the environment's clock, so the test can
        // compare it exactly.
        QCOMPARE(i.issued_at, env.clock.now());
    }

    // The same 4/5 boundary decides the live record's is_on as well as the body's "on".
    void brightnessUpdatesLiveRecord_data()
    {
        QTest::addColumn<qint64>("brightness");
        QTest::addColumn<bool>("on");
        QTest::newRow("4 is off") << qint64(4) << false;
        QTest::newRow("5 is on") << qint64(5) << true;
    }
    void brightnessUpdatesLiveRecord()
    {
        QFETCH(qint64, brightness);
        QFETCH(bool, on);
        CoreTestEnv env;
        HueLight l = light("7");
        // Each record starts in the opposite on state, so the comparison below proves that the
        // builder set is_on rather than left it as it was.
        l.is_on = !on;
        HueGroup g = group("2", 100);
        g.is_on = !on;
        env.settings().setLights({l});
        env.settings().setGroups({g});
        env.builders().setLampBrightness(l, brightness);
        env.builders().setGroupBrightness(g, brightness);
        QCOMPARE(env.settings().lights()[0].is_on, on);
        QCOMPARE(env.settings().groups()[0].is_on, on);
    }

    // The live brightness is clamped to 0..255 and is_on follows the result: 250 + 50 gives 255
    // and on; 20 − 50 gives 0 and off. The overflow rows must saturate instead of wrapping: max +
    // 10 stays 255, and min − 10 stays 0.
    void groupStep_data()
    {
        QTest::addColumn<qint64>("current");
        QTest::addColumn<qint64>("step");
        QTest::addColumn<qint64>("live");
        QTest::addColumn<bool>("on");
        QTest::newRow("250 + 50") << qint64(250) << qint64(50) << qint64(255) << true;
        QTest::newRow("20 - 50") << qint64(20) << qint64(-50) << qint64(0) << false;
        QTest::newRow("overflow up")
            << std::numeric_limits<qint64>::max() << qint64(10) << qint64(255) << true;
        QTest::newRow("overflow down")
            << std::numeric_limits<qint64>::min() << qint64(-10) << qint64(0) << false;
    }
    void groupStep()
    {
        QFETCH(qint64, current);
        QFETCH(qint64, step);
        QFETCH(qint64, live);
        QFETCH(bool, on);
        CoreTestEnv env;
        const HueGroup g = group("2", current);
        env.settings().setGroups({g});
        // The step is applied to the live record at once, before any settle.
        env.builders().groupBrightnessIncrease(g, step);
        QCOMPARE(env.settings().groups()[0].brightness, live);
        QCOMPARE(env.settings().groups()[0].is_on, on);
        CoreTestEnv::settle();
        const QString body = encodeBody(env.settings().actionQueue().first().body);
        // A step is sent as a relative "bri_inc" with transitiontime 1, not as an absolute "bri".
        // Its "on" is taken from the live brightness after the step.
        QCOMPARE(body,
            QString(R"({"bri_inc":%1,"transitiontime":1,"on":%2})")
                .arg(step)
                .arg(on ? "true" : "false"));
    }

    // A step beyond what the bridge accepts (it refuses more than ±254 as a whole) is sent as
    // the bridge's limit; no step needs more to reach either end.
    void groupStepWithinBridgeRange_data()
    {
        QTest::addColumn<qint64>("step");
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<qint64>("live");
        // Starting from 100: a step of 300 is sent as 254 and leaves the live value at 255, and
        // −300 is sent as −254 and leaves 0. The qint64 extremes must clamp without overflowing
        // when added to 100.
        QTest::newRow("254") << qint64(254) << qint64(254) << qint64(255);
        QTest::newRow("300") << qint64(300) << qint64(254) << qint64(255);
        QTest::newRow("-300") << qint64(-300) << qint64(-254) << qint64(0);
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << qint64(254)
                                 << qint64(255);
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << qint64(-254)
                                  << qint64(0);
    }
    void groupStepWithinBridgeRange()
    {
        QFETCH(qint64, step);
        QFETCH(qint64, sent);
        QFETCH(qint64, live);
        CoreTestEnv env;
        const HueGroup g = group("2", 100);
        env.settings().setGroups({g});
        env.builders().groupBrightnessIncrease(g, step);
        QCOMPARE(env.settings().groups()[0].brightness, live);
        CoreTestEnv::settle();
        // "on" is true only when the live result is above 4, which matches the brightness boundary
        // of the plain setters.
        QCOMPARE(encodeBody(env.settings().actionQueue().first().body),
            QString(R"({"bri_inc":%1,"transitiontime":1,"on":%2})")
                .arg(sent)
                .arg(live > 4 ? "true" : "false"));
    }

    // When the group is absent from settings, no live brightness exists to compute from, so "on"
    // is sent as true even for a negative step, and no group record is created.
    void groupStepForUnknownGroupSendsOn()
    {
        CoreTestEnv env;
        env.builders().groupBrightnessIncrease(group("9", 20), -50);
        CoreTestEnv::settle();
        QCOMPARE(encodeBody(env.settings().actionQueue().first().body),
            R"({"bri_inc":-50,"transitiontime":1,"on":true})");
        QVERIFY(env.settings().groups().isEmpty());
    }

    // Whoever calls them, the temperature builders send a value within the record's range and
    // the bridge's 153 to 500 mired, and nothing when the two do not meet.
    void temperatureStaysWithinTheRanges_data()
    {
        // The value sent is the temperature clamped to the overlap of the record's ct_min..ct_max
        // and 153..500. For example, 9000 with bounds 0..2^63−1 sends 500. The inverted full range
        // (min = 2^63−1, max = −2^63) still sends 500. Bounds of 600..700 never meet 153..500, so
        // nothing is sent.
        constexpr qint64 lowest = std::numeric_limits<qint64>::min();
        constexpr qint64 highest = std::numeric_limits<qint64>::max();
        QTest::addColumn<bool>("forGroup");
        QTest::addColumn<qint64>("ctMin");
        QTest::addColumn<qint64>("ctMax");
        QTest::addColumn<qint64>("temperature");
        // The sentinel −1 in the "sent" column means the test expects an empty queue.
        QTest::addColumn<qint64>("sent"); // -1: nothing is queued
        QTest::newRow("lamp, within")
            << false << qint64(153) << qint64(454) << qint64(303) << qint64(303);
        QTest::newRow("lamp, 2^63-1")
            << false << qint64(153) << qint64(454) << highest << qint64(454);
        QTest::newRow("lamp, -2^63")
            << false << qint64(153) << qint64(454) << lowest << qint64(153);
        QTest::newRow("lamp ±2^63, -2^63") << false << lowest << highest << lowest << qint64(153);
        QTest::newRow("lamp ±2^63, 2^63-1") << false << lowest << highest << highest << qint64(500);
        QTest::newRow("lamp inverted ±2^63")
            << false << highest << lowest << highest << qint64(500);
        QTest::newRow("lamp 0..2^63-1")
            << false << qint64(0) << highest << qint64(9000) << qint64(500);
        QTest::newRow("lamp beyond the bridge's")
            << false << qint64(600) << qint64(700) << qint64(650) << qint64(-1);
        QTest::newRow("group, 10000")
            << true << qint64(153) << qint64(500) << qint64(10000) << qint64(500);
        QTest::newRow("group, -2^63")
            << true << qint64(153) << qint64(500) << lowest << qint64(153);
    }
    void temperatureStaysWithinTheRanges()
    {
        QFETCH(bool, forGroup);
        QFETCH(qint64, ctMin);
        QFETCH(qint64, ctMax);
        QFETCH(qint64, temperature);
        QFETCH(qint64, sent);
        CoreTestEnv env;
        // The bounds are set on the record passed to the builder; no live record is stored in
        // settings here.
        if (forGroup) {
            HueGroup g = group("2", 0);
            g.ct_min = ctMin;
            g.ct_max = ctMax;
            env.builders().setGroupTemperature(g, temperature);
        } else {
            HueLight l = light("7");
            l.ct_min = ctMin;
            l.ct_max = ctMax;
            env.builders().setLampTemperature(l, temperature);
        }
        CoreTestEnv::settle();
        const QList<ActionQueueItem> queued = env.settings().actionQueue();
        // When nothing should be sent, an empty queue is the whole check, and the body comparison
        // is skipped.
        if (sent < 0) {
            QVERIFY(queued.isEmpty());
            return;
        }
        QCOMPARE(queued.size(), 1);
        QCOMPARE(encodeBody(queued.first().body),
            QString(R"({"ct":%1,"on":true,"transitiontime":2})").arg(sent));
    }

    // Only the brightness builders change stored records. On, hue and temperature writes must
    // leave each record equal to the one stored, as the equality comparisons below require.
    void otherBuildersLeaveLiveRecordsAlone()
    {
        CoreTestEnv env;
        const HueLight l = light("7");
        const HueGroup g = group("2", 100);
        env.settings().setLights({l});
        env.settings().setGroups({g});
        env.builders().setLampOn(l, true);
        env.builders().setLampHue(l, 5);
        env.builders().setLampTemperature(l, 300);
        env.builders().setGroupOn(g, true);
        env.builders().setGroupHue(g, 5);
        env.builders().setGroupTemperature(g, 300);
        QCOMPARE(env.settings().lights()[0], l);
        QCOMPARE(env.settings().groups()[0], g);
    }
};

// The tests need an event loop but no windows, so the guiless main is enough.
QTEST_GUILESS_MAIN(TestBuilders)
#include "tst_builders.moc"

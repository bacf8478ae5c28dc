#include "CoreTestEnv.h"
#include "FixtureBridge.h"
#include "RefusedPort.h"
#include "Sentinel.h"
#include "bridge/HueBridge.h"
#include "core/HotKeys.h"
#include "core/RequestBuilders.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// An item for the target and property named; the supersede rule looks at nothing else.
ActionQueueItem item(const QString &id, const QString &property, char kind)
{
    ActionQueueItem i;
    i.body = HueLampOnOffUpdate {true};
    if (kind == 'L') {
        i.endpoint = "api/k/lights/" + id + "/state";
    } else if (kind == 'G') {
        i.endpoint = "api/k/groups/" + id + "/action";
    } else if (property == "schedule") {
        i.endpoint = "api/k/schedules";
        i.method = WriteMethod::Post;
    } else {
        i.endpoint = "api/k/groups/0/action";
    }
    i.is_light_update = kind == 'L';
    i.is_group_update = kind == 'G';
    i.item_id = id;
    i.property = property;
    return i;
}

// "3brightnessL" style labels of a queue, for readable comparisons.
QStringList labels(const QList<ActionQueueItem> &queue)
{
    QStringList out;
    for (const auto &i : queue)
        out << i.item_id + i.property + (i.is_light_update ? 'L' : i.is_group_update ? 'G' : 'N');
    return out;
}

// A write of group 1 (or, for a scene, of all lights) by a short name: "bri10", "step20",
// "on", "off", "scene a".
ActionQueueItem groupWrite(const QString &name)
{
    ActionQueueItem i;
    i.endpoint = "api/k/groups/1/action";
    i.is_group_update = true;
    i.item_id = "1";
    if (name.startsWith("bri")) {
        i.body = HueGroupBrightnessUpdate {name.mid(3).toLongLong(), true, 2};
        i.property = "brightness";
    } else if (name.startsWith("step")) {
        i.body = HueGroupBrightnessIncrease {name.mid(4).toLongLong(), 1, true};
        i.property = "brightness_increase";
    } else if (name.startsWith("scene ")) {
        i.endpoint = "api/k/groups/0/action";
        i.is_group_update = false;
        i.item_id = name.mid(6);
        i.body = HueSceneRecall {i.item_id};
        i.property = "scene";
    } else {
        i.body = HueGroupStateUpdate {name == "on"};
        i.property = "on";
    }
    return i;
}

// A core whose writes go to a fixture bridge through a client of its own.
struct CoreOverFixture
{
    explicit CoreOverFixture(BridgeClientSettings clientSettings = {})
        : client({bridge.caCertificate()}, clientSettings)
    {
        started = bridge.start();
        bridge.setDefaultReply({200, R"([{"success":{}}])"});
        env = std::make_unique<CoreTestEnv>(&client);
        env->settings().setHueIP(bridge.address());
    }
    // Ticks the sender until the queue is empty (each tick lets at most one write go, and one
    // waiting for its endpoint goes once the write ahead of it has completed).
    bool drain()
    {
        return QTest::qWaitFor(
            [this] {
                CoreTestEnv::settle();
                env->app.queue().actionQueueProcessorTick();
                return env->settings().actionQueue().isEmpty();
            },
            20000);
    }
    // Opens a connection, so that later deadlines are spent on answers, not on a handshake
    // of a loaded machine.
    bool warm()
    {
        bool ok = false;
        client.send(bridge.address(), {BridgeRequest::Method::Get, "api", {}, true, 60000},
            [&ok](const BridgeResult &r) { ok = r.ok; });
        return QTest::qWaitFor([&ok] { return ok; }, 60000);
    }
    QStringList bodiesTo(const QByteArray &path) const
    {
        QStringList out;
        for (const FixtureBridge::Request &r : bridge.requests())
            if (r.path == path)
                out << QString::fromUtf8(r.body);
        return out;
    }

    FixtureBridge bridge;
    bool started = false;
    HueBridge client;
    std::unique_ptr<CoreTestEnv> env;
};

} // namespace

class TestQueue : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { CoreTestEnv::enableTestMode(); }
    void init() { CoreTestEnv::prefs().clear(); }

    void supersede_data()
    {
        QTest::addColumn<QStringList>("added"); // id,property,kind
        QTest::addColumn<QStringList>("expected"); // bodies left, in order
        QTest::newRow("same light, same property")
            << QStringList {"3,brightness,L", "3,brightness,L"} << QStringList {"3brightnessL"};
        QTest::newRow("same light, other property")
            << QStringList {"3,brightness,L", "3,on,L"} << QStringList {"3brightnessL", "3onL"};
        QTest::newRow("group then light of the same id") << QStringList {
            "1,brightness,G", "1,brightness,L"} << QStringList {"1brightnessG", "1brightnessL"};
        QTest::newRow("light then group of the same id") << QStringList {
            "1,brightness,L", "1,brightness,G"} << QStringList {"1brightnessL", "1brightnessG"};
        QTest::newRow("superseding item goes to the end") << QStringList {
            "1,brightness,L", "2,on,L", "1,brightness,L"} << QStringList {"2onL", "1brightnessL"};
        QTest::newRow("same scene twice")
            << QStringList {"s1,scene,N", "s1,scene,N"} << QStringList {"s1sceneN"};
        QTest::newRow("two scenes")
            << QStringList {"s1,scene,N", "s2,scene,N"} << QStringList {"s1sceneN", "s2sceneN"};
        QTest::newRow("timed all-off twice")
            << QStringList {",schedule,N", ",schedule,N"} << QStringList {"scheduleN"};
    }
    void supersede()
    {
        QFETCH(QStringList, added);
        QFETCH(QStringList, expected);
        CoreTestEnv env;
        for (const QString &spec : added) {
            const QStringList f = spec.split(',');
            env.app.queue().addActionItem(item(f[0], f[1], f[2].at(0).toLatin1()));
        }
        // The append happens on a later turn of the event loop.
        QVERIFY(env.settings().actionQueue().isEmpty());
        CoreTestEnv::settle();
        QCOMPARE(labels(env.settings().actionQueue()), expected);
    }

    // A relative step adds to the step still waiting for its target; absolute items keep the
    // supersede rule; the sum stays within what the bridge accepts.
    void relativeStepsAddUp_data()
    {
        QTest::addColumn<QList<qint64>>("steps"); // of group 1, queued in this order
        QTest::addColumn<qint64>("sent");
        QTest::newRow("two steps") << QList<qint64> {25, 25} << qint64(50);
        QTest::newRow("up and down") << QList<qint64> {50, -20} << qint64(30);
        QTest::newRow("sum beyond the bridge's range") << QList<qint64> {200, 200} << qint64(254);
        QTest::newRow("extremes") << QList<qint64> {std::numeric_limits<qint64>::max(),
            std::numeric_limits<qint64>::max()}
                                  << qint64(254);
    }
    void relativeStepsAddUp()
    {
        QFETCH(QList<qint64>, steps);
        QFETCH(qint64, sent);
        CoreTestEnv env;
        HueGroup g;
        g.group_id = "1";
        g.hue_key = "k";
        env.builders().setGroupOn(g, true);
        for (qint64 step : steps)
            env.builders().groupBrightnessIncrease(g, step);
        CoreTestEnv::settle();
        const QList<ActionQueueItem> &queue = env.settings().actionQueue();
        QCOMPARE(queue.size(), 2); // the on/off item is another property: it stays
        QCOMPARE(queue[0].property, QString("on"));
        const auto *step = std::get_if<HueGroupBrightnessIncrease>(&queue[1].body);
        QVERIFY(step);
        QCOMPARE(step->bri_inc, sent);
        QCOMPARE(step->transitiontime, 1);
    }

    // Brighter pressed four times fast, step 25, two rooms: the bridge receives 100 per room.
    void quickRelativeStepsReachTheBridgeWhole()
    {
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        bridge.setDefaultReply({200, R"([{"success":{}}])"});
        HueBridge client({bridge.caCertificate()});
        CoreTestEnv env(&client);
        env.settings().setHueIP(bridge.address());
        env.settings().setKeyIncrement(25);
        HueGroup a, b;
        a.group_id = "1";
        b.group_id = "2";
        a.hue_key = b.hue_key = "k";
        a.brightness = b.brightness = 100;
        env.settings().setGroups({a, b});
        for (int press = 0; press < 4; ++press) {
            env.app.hotkeys().performHotkeyAction(HotKeyNames::actionAllLightsBrighter);
            if (press == 1)
                env.app.queue().actionQueueProcessorTick(); // one write leaves between the presses
            CoreTestEnv::settle();
        }
        // Each tick lets one write go; one waiting for its endpoint goes once the write ahead of
        // it has been answered.
        QVERIFY(QTest::qWaitFor([&env] {
            CoreTestEnv::settle();
            env.app.queue().actionQueueProcessorTick();
            return env.settings().actionQueue().isEmpty();
        }));

        QMap<QByteArray, qint64> total;
        QTRY_COMPARE(bridge.requests().size(), 3);
        for (const FixtureBridge::Request &r : bridge.requests())
            total[r.path] += QJsonDocument::fromJson(r.body).object().value("bri_inc").toInteger();
        QCOMPARE(total.value("/api/k/groups/1/action"), qint64(100));
        QCOMPARE(total.value("/api/k/groups/2/action"), qint64(100));
    }

    // A write the bridge never took is said once in the in-app log, without the key.
    void failedWriteIsLogged()
    {
        CoreTestEnv env;
        const RefusedPort refused;
        env.settings().setHueIP(refused.address());
        ActionQueueItem i = item("3", "on", 'L');
        i.endpoint = "api/secretkey42/lights/3/state";
        env.app.queue().addActionItem(i);
        CoreTestEnv::settle();
        env.app.queue().actionQueueProcessorTick();
        QTRY_COMPARE(env.settings().log().size(), 1);
        const QString line = env.settings().log().first();
        QVERIFY2(line.contains("lights/3/state"), qPrintable(line));
        QVERIFY(!line.contains("secretkey42"));
        // A second line would come with a completion before the sentinel's answer.
        QVERIFY(roundTripSentinel(env.app.bridge(), refused.address()));
        QCOMPARE(env.settings().log().size(), 1);
    }

    // A write that went out but was not answered may still have reached the bridge: the log
    // says so, once.
    void timedOutWriteMayHaveReachedTheBridge()
    {
        CoreOverFixture f({1000});
        QVERIFY(f.started);
        f.bridge.setReply("GET", "/api", {200, "[]"});
        FixtureBridge::Reply hang;
        hang.neverReply = true;
        f.bridge.setDefaultReply(hang);
        // A connection is open first, so that the short deadline is spent on the answer.
        QVERIFY(f.warm());
        CoreTestEnv &env = *f.env;
        ActionQueueItem i = item("3", "on", 'L');
        i.endpoint = "api/secretkey42/lights/3/state";
        env.app.queue().addActionItem(i);
        CoreTestEnv::settle();
        env.app.queue().actionQueueProcessorTick();
        QTRY_COMPARE_WITH_TIMEOUT(env.settings().log().size(), 1, 10000);
        const QString line = env.settings().log().first();
        QVERIFY2(line.startsWith("A change may not have reached the bridge (lights/3/state)"),
            qPrintable(line));
        QVERIFY(!line.contains("secretkey42"));
        QCOMPARE(f.bridge.requests().size(), 2);
    }

    // Ids from the bridge stay one path segment each: "#", "?" and "/" in a light's id do not
    // change which light is written to.
    void idsInWritesStayInTheirSegment()
    {
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        bridge.setDefaultReply({200, R"([{"success":{}}])"});
        HueBridge client({bridge.caCertificate()});
        CoreTestEnv env(&client);
        env.settings().setHueIP(bridge.address());
        const QStringList ids {"1#", "2?x=1", "3/../4"};
        for (const QString &id : ids) {
            HueLight lamp;
            lamp.lamp_id = id;
            lamp.hue_key = "k";
            env.builders().setLampOn(lamp, true);
        }
        CoreTestEnv::settle();
        for (int i = 0; i < ids.size(); ++i)
            env.app.queue().actionQueueProcessorTick(); // three lights: none waits for another
        QTRY_COMPARE(bridge.requests().size(), 3);
        QStringList paths;
        for (const FixtureBridge::Request &r : bridge.requests())
            paths << QString::fromLatin1(r.path);
        paths.sort();
        QCOMPARE(paths,
            (QStringList {"/api/k/lights/1%23/state", "/api/k/lights/2%3Fx%3D1/state",
                "/api/k/lights/3%2F..%2F4/state"}));
    }

    // Writes to two lights alternate while the bridge is silent: the first to each goes out,
    // every newer one takes the place of the one waiting, and when the bridge speaks again
    // only the newest goes, so that the last to arrive is the last made.
    void writesDuringAStallArriveNewestLast()
    {
        CoreOverFixture f;
        QVERIFY(f.started);
        CoreTestEnv &env = *f.env;
        HueLight lights[2];
        lights[0].lamp_id = "1";
        lights[1].lamp_id = "2";
        lights[0].hue_key = lights[1].hue_key = "k";
        f.bridge.setSilent(true);
        constexpr int Writes = 40;
        for (int i = 0; i < Writes; ++i) {
            for (const HueLight &light : lights)
                env.builders().setLampBrightness(light, 10 + i);
            CoreTestEnv::settle();
            // The first tick of the first round sends light 1, the second light 2; every other
            // tick finds both endpoints busy.
            env.app.queue().actionQueueProcessorTick();
            env.app.queue().actionQueueProcessorTick();
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.bridge.requests().size(), 2, 10000);
        QCOMPARE(env.settings().actionQueue().size(), 2);
        QSignalSpy completed(&f.client, &HueBridge::requestFinished);
        f.bridge.setSilent(false);
        QVERIFY(f.drain());
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 4, 10000);
        QCOMPARE(f.bridge.requests().size(), 4);
        for (const char *light : {"1", "2"}) {
            const QString first = encodeBody(HueLampBrightnessUpdate {10, true, 2});
            const QString last = encodeBody(HueLampBrightnessUpdate {10 + Writes - 1, true, 2});
            QCOMPARE(f.bodiesTo(QByteArray("/api/k/lights/") + light + "/state"),
                (QStringList {first, last}));
        }
        // Nothing was refused or lost.
        QCOMPARE(env.settings().log(), QStringList());
    }

    // What waits behind a write in flight to its endpoint.
    void waitingWritesToOneEndpoint_data()
    {
        QTest::addColumn<QString>("first"); // in flight while the others are made
        QTest::addColumn<QStringList>("made");
        QTest::addColumn<QStringList>("sent"); // what follows the first write, in order
        QTest::newRow("a newer absolute write replaces the waiting one")
            << "on" << QStringList {"bri10", "bri20"} << QStringList {"bri20"};
        QTest::newRow("waiting steps add up")
            << "on" << QStringList {"step10", "step20"} << QStringList {"step30"};
        QTest::newRow("steps add up within the step range")
            << "on" << QStringList {"step200", "step200"} << QStringList {"step254"};
        QTest::newRow("a step waits behind an absolute write")
            << "on" << QStringList {"bri10", "step20"} << QStringList {"bri10", "step20"};
        QTest::newRow("an absolute brightness replaces waiting steps")
            << "on" << QStringList {"step10", "step20", "bri20"} << QStringList {"bri20"};
        QTest::newRow("a write setting fewer members waits behind")
            << "on" << QStringList {"bri10", "off"} << QStringList {"bri10", "off"};
        QTest::newRow("one setting more members replaces")
            << "on" << QStringList {"off", "bri10"} << QStringList {"bri10"};
        QTest::newRow("a scene replaces only itself")
            << "scene z" << QStringList {"scene a", "scene b", "scene b"}
            << QStringList {"scene a", "scene b"};
    }
    void waitingWritesToOneEndpoint()
    {
        QFETCH(QString, first);
        QFETCH(QStringList, made);
        QFETCH(QStringList, sent);
        CoreOverFixture f;
        QVERIFY(f.started);
        CoreTestEnv &env = *f.env;
        f.bridge.setSilent(true);
        env.app.queue().addActionItem(groupWrite(first));
        CoreTestEnv::settle();
        env.app.queue().actionQueueProcessorTick();
        QTRY_COMPARE_WITH_TIMEOUT(f.bridge.requests().size(), 1, 10000);
        for (const QString &name : made) {
            env.app.queue().addActionItem(groupWrite(name));
            CoreTestEnv::settle();
            env.app.queue().actionQueueProcessorTick(); // the endpoint is busy: nothing goes
        }
        QCOMPARE(f.bridge.requests().size(), 1);
        QSignalSpy completed(&f.client, &HueBridge::requestFinished);
        f.bridge.setSilent(false);
        QVERIFY(f.drain());
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), sent.size() + 1, 10000);
        QStringList expected;
        for (const QString &name : sent)
            expected << encodeBody(groupWrite(name).body);
        QStringList arrived;
        for (const FixtureBridge::Request &r : f.bridge.requests().mid(1))
            arrived << QString::fromUtf8(r.body);
        QCOMPARE(arrived, expected);
    }

    // "On", and a second later "off", while the bridge holds the first: the off waits until the
    // on has failed at its deadline, then goes with a whole deadline of its own, so that a
    // bridge that answers it a little late still takes it.
    void aWriteThatWaitedHasItsWholeDeadline()
    {
        constexpr int Deadline = 3000;
        CoreOverFixture f({Deadline});
        QVERIFY(f.started);
        QVERIFY(f.warm());
        CoreTestEnv &env = *f.env;
        const QByteArray path = "/api/k/lights/1/state";
        FixtureBridge::Reply hang;
        hang.neverReply = true;
        FixtureBridge::Reply late {200, R"([{"success":{}}])"};
        late.delayMs = Deadline / 2;
        int writes = 0;
        connect(&f.bridge, &FixtureBridge::requestReceived, &f.bridge,
            [&](const FixtureBridge::Request &r) {
                if (r.path == path)
                    f.bridge.setReply("PUT", path, ++writes == 1 ? hang : late);
            });
        QSignalSpy completed(&f.client, &HueBridge::requestFinished);
        HueLight lamp;
        lamp.lamp_id = "1";
        lamp.hue_key = "k";
        env.builders().setLampOn(lamp, true);
        CoreTestEnv::settle();
        env.app.queue().actionQueueProcessorTick();
        QTRY_COMPARE_WITH_TIMEOUT(writes, 1, 10000);
        env.builders().setLampOn(lamp, false);
        CoreTestEnv::settle();
        env.app.queue().actionQueueProcessorTick();
        // The sender runs again once the held write has failed.
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, 4 * Deadline);
        QVERIFY(f.drain());
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 2, 4 * Deadline);
        QCOMPARE(writes, 2);
        QCOMPARE(f.bodiesTo(path), (QStringList {R"({"on":true})", R"({"on":false})"}));
        // Only the held write is said to have failed.
        QCOMPARE(env.settings().log().size(), 1);
        QVERIFY2(env.settings().log().first().startsWith("A change may not have reached"),
            qPrintable(env.settings().log().first()));
    }

    // "Brighter" with twenty rooms: twenty relative steps, none of which may reach the bridge
    // twice, all on the connection already open (one at a time, so that none needs another).
    void relativeStepsOpenNoConnections()
    {
        CoreOverFixture f({10000, 1});
        QVERIFY(f.started);
        QVERIFY(f.warm());
        CoreTestEnv &env = *f.env;
        QList<HueGroup> rooms;
        for (int i = 1; i <= 20; ++i) {
            HueGroup g;
            g.group_id = QString::number(i);
            g.hue_key = "k";
            g.brightness = 100;
            rooms << g;
        }
        env.settings().setGroups(rooms);
        env.settings().setKeyIncrement(25);
        const int connectionsBefore = f.bridge.connectionCount();
        QSignalSpy completed(&f.client, &HueBridge::requestFinished);
        env.app.hotkeys().performHotkeyAction(HotKeyNames::actionAllLightsBrighter);
        QVERIFY(f.drain());
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), rooms.size(), 20000);
        QCOMPARE(f.bridge.requests().size(), 1 + rooms.size());
        QCOMPARE(f.bridge.connectionCount() - connectionsBefore, 0);
    }

    // The bridge takes a write and refuses some of it (status 200, an error entry): the reason
    // is said once per endpoint and reason, never with the key.
    void refusedWriteIsLoggedOncePerReason()
    {
        CoreOverFixture f;
        QVERIFY(f.started);
        CoreTestEnv &env = *f.env;
        const auto refusal = [](const QString &description) {
            return FixtureBridge::Reply {200,
                QString(
                    R"([{"error":{"type":7,"address":"/lights/3/state/bri","description":"%1"}}])")
                    .arg(description)
                    .toUtf8()};
        };
        const QByteArray light3 = "/api/secretkey42/lights/3/state";
        const QByteArray light4 = "/api/secretkey42/lights/4/state";
        HueLight lamps[2];
        lamps[0].lamp_id = "3";
        lamps[1].lamp_id = "4";
        lamps[0].hue_key = lamps[1].hue_key = "secretkey42";
        struct Step
        {
            int lamp;
            FixtureBridge::Reply reply;
            int lines; // in the log after the write
        };
        const QList<Step> steps {
            {0, refusal("invalid value, 300 , for parameter, bri"), 1},
            {0, refusal("invalid value, 300 , for parameter, bri"), 1}, // the same again
            {1, refusal("invalid value, 300 , for parameter, bri"), 2}, // another endpoint
            {0, refusal("parameter, bri, not available, secretkey42 is off"), 3},
            {0, {200, R"([{"success":{"/lights/3/state/bri":200}}])"}, 3},
            {0, refusal("invalid value, 300 , for parameter, bri"),
                4}, // told again after a success
        };
        QSignalSpy completed(&f.client, &HueBridge::requestFinished);
        int brightness = 200;
        for (const Step &step : steps) {
            f.bridge.setReply("PUT", step.lamp == 0 ? light3 : light4, step.reply);
            env.builders().setLampBrightness(lamps[step.lamp], ++brightness);
            const qsizetype before = completed.size();
            QVERIFY(f.drain());
            QTRY_COMPARE_WITH_TIMEOUT(completed.size(), before + 1, 10000);
            QCOMPARE(env.settings().log().size(), step.lines);
        }
        const QStringList log = env.settings().log();
        QCOMPARE(log.first(),
            "The bridge refused a change (lights/3/state): invalid value, 300 , for parameter, "
            "bri");
        QCOMPARE(log.at(1),
            "The bridge refused a change (lights/4/state): invalid value, 300 , for parameter, "
            "bri");
        for (const QString &line : log)
            QVERIFY(!line.contains("secretkey42"));
    }

    void enqueueStampsUserActionAndStartsSender()
    {
        CoreTestEnv env;
        env.clock.advanceMs(5000);
        QVERIFY(!env.app.queue().actionQueueProcessor());
        env.app.queue().addActionItem(item("1", "on", 'L'));
        QVERIFY(env.app.queue().actionQueueProcessor());
        QCOMPARE(env.app.queue().actionQueueProcessor()->interval(), 300);
        CoreTestEnv::settle();
        QCOMPARE(env.settings().lastUserActionAt(), env.clock.now());
    }

    void senderStopsOnEmptyQueueAndNeverStrandsAnItem()
    {
        CoreTestEnv env;
        const RefusedPort refused; // sends fail quietly
        env.settings().setHueIP(refused.address());
        env.app.queue().addActionItem(item("1", "on", 'L'));
        env.app.queue().addActionItem(item("2", "on", 'L'));
        CoreTestEnv::settle();
        QCOMPARE(env.settings().actionQueue().size(), 2);

        env.app.queue().actionQueueProcessorTick(); // one item per tick
        QCOMPARE(labels(env.settings().actionQueue()), QStringList {"2onL"});
        QVERIFY(env.app.queue().actionQueueProcessor());
        env.app.queue().actionQueueProcessorTick();
        QVERIFY(env.settings().actionQueue().isEmpty());
        QVERIFY(!env.app.queue().actionQueueProcessor()); // stopped itself

        // A tick between the call and the append cannot strand the new item.
        env.app.queue().addActionItem(item("3", "on", 'L'));
        env.app.queue().actionQueueProcessorTick(); // queue still empty here: stops the sender
        CoreTestEnv::settle(); // append, then the sender is ensured again
        QCOMPARE(env.settings().actionQueue().size(), 1);
        QVERIFY(env.app.queue().actionQueueProcessor());
    }

    void sleepStopsTimersAndWakeRestartsThem()
    {
        CoreTestEnv env;
        env.app.queue().addActionItem(item("1", "on", 'L'));
        env.app.connection().ensureBridgeStateRefresherIsRunning();
        CoreTestEnv::settle();
        env.app.onSleepNote();
        QVERIFY(!env.app.queue().actionQueueProcessor());
        QVERIFY(!env.app.connection().bridgeStateRefresher());
        QCOMPARE(env.settings().actionQueue().size(), 1); // kept for after wake
        env.app.onWakeNote();
        QVERIFY(env.app.queue().actionQueueProcessor());
        QVERIFY(env.app.connection().bridgeStateRefresher());
        QCOMPARE(env.app.connection().bridgeStateRefresher()->interval(), 3500);
        env.app.connection().ensureBridgeStateRefresherIsRunning();
        QCOMPARE(env.app.findChildren<QTimer *>().size(), 2); // never a second poller
    }
};

QTEST_GUILESS_MAIN(TestQueue)
#include "tst_queue.moc"

#include "CoreTestEnv.h"
#include "FixtureBridge.h"
#include "RefusedPort.h"
#include "Sentinel.h"
#include "bridge/HueBridge.h"
#include "core/HotKeys.h"
#include "core/RequestBuilders.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QTest>
#include <QTimer>

namespace {

ActionQueueItem item(const QString &id, const QString &property, char kind)
{
    ActionQueueItem i;
    i.endpoint = "api/k/x";
    i.body = id + property + kind;
    i.is_light_update = kind == 'L';
    i.is_group_update = kind == 'G';
    i.item_id = id;
    i.property = property;
    return i;
}

// "L3brightness" style labels of a queue, for readable comparisons.
QStringList labels(const QList<ActionQueueItem> &queue)
{
    QStringList out;
    for (const auto &i : queue)
        out << i.body;
    return out;
}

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
        const QJsonObject body = QJsonDocument::fromJson(queue[1].body.toUtf8()).object();
        QCOMPARE(body.value("bri_inc").toInteger(), sent);
        QCOMPARE(body.value("transitiontime").toInteger(), 1);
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
        while (!env.settings().actionQueue().isEmpty())
            env.app.queue().actionQueueProcessorTick();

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
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        bridge.setReply("GET", "/api", {200, "[]"});
        FixtureBridge::Reply hang;
        hang.neverReply = true;
        bridge.setDefaultReply(hang);
        HueBridge client({bridge.caCertificate()});
        CoreTestEnv env(&client);
        env.settings().setHueIP(bridge.address());
        // A connection is open first, so that the short deadline is spent on the answer.
        bool warm = false;
        client.getString(bridge.address(), "api", [&warm](const BridgeResult &r) { warm = r.ok; });
        QTRY_VERIFY_WITH_TIMEOUT(warm, 20000);
        client.setRequestDeadline(1000);
        ActionQueueItem i = item("3", "on", 'L');
        i.endpoint = "api/secretkey42/lights/3/state";
        i.body = R"({"on":true})";
        env.app.queue().addActionItem(i);
        CoreTestEnv::settle();
        env.app.queue().actionQueueProcessorTick();
        QTRY_COMPARE_WITH_TIMEOUT(env.settings().log().size(), 1, 10000);
        const QString line = env.settings().log().first();
        QVERIFY2(line.startsWith("A change may not have reached the bridge (lights/3/state)"),
            qPrintable(line));
        QVERIFY(!line.contains("secretkey42"));
        QCOMPARE(bridge.requests().size(), 2);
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
        while (!env.settings().actionQueue().isEmpty())
            env.app.queue().actionQueueProcessorTick();
        QTRY_COMPARE(bridge.requests().size(), 3);
        QStringList paths;
        for (const FixtureBridge::Request &r : bridge.requests())
            paths << QString::fromLatin1(r.path);
        paths.sort();
        QCOMPARE(paths,
            (QStringList {"/api/k/lights/1%23/state", "/api/k/lights/2%3Fx%3D1/state",
                "/api/k/lights/3%2F..%2F4/state"}));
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

#include "CoreTestEnv.h"
#include "FixtureBridge.h"
#include "RefusedPort.h"
#include "Sentinel.h"
#include "bridge/HueBridge.h"
#include "core/RequestBuilders.h"
#include "platform/GuiThread.h"
#include "platform/SystemLog.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

const QByteArray kKey = "fixturekey0123456789";
const QByteArray kNewKey = "freshlyissuedkey4242";
// The keys as they appear in the request lines compared below.
const QList<QPair<QByteArray, QString>> kStandIns {{kKey, "KEY"}, {kNewKey, "NEWKEY"}};

QByteArray lightsReply(const QStringList &ids)
{
    QByteArray out = "{";
    for (const QString &id : ids) {
        if (out.size() > 1)
            out += ',';
        out += QStringLiteral(R"("%1":{"name":"Lamp %1","type":"Extended color light",)"
                              R"("state":{"on":true,"bri":100,"reachable":true,"colormode":"xy"}})")
                   .arg(id)
                   .toUtf8();
    }
    return out + "}";
}

const QByteArray kGroups
    = R"({"1":{"name":"Kitchen","type":"Room","lights":["1"],"state":{"all_on":true,"any_on":true},"action":{"on":true,"bri":200}}})";
const QByteArray kScenes = R"({"s1":{"name":"Relax","version":2,"group":"1","lights":["1"]}})";

// Everything written to standard output while it lives, console lines included, ends up in
// text().
class StdoutCapture
{
public:
    StdoutCapture()
    {
        m_file.open();
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        dup2(m_file.handle(), STDOUT_FILENO);
        m_handler = installConsoleOutput();
    }
    ~StdoutCapture() { restore(); }
    QByteArray text()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        qInstallMessageHandler(m_handler);
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
    QtMessageHandler m_handler = nullptr;
};

} // namespace

class TestConnection : public QObject
{
    Q_OBJECT

    FixtureBridge *m_bridge = nullptr;
    HueBridge *m_client = nullptr;

private slots:
    void initTestCase() { CoreTestEnv::enableTestMode(); }

    void init()
    {
        CoreTestEnv::prefs().clear();
        m_bridge = new FixtureBridge;
        QVERIFY(m_bridge->start());
        m_client = new HueBridge({m_bridge->caCertificate()});
        m_bridge->setReply("GET", "/api/" + kKey + "/lights", {200, lightsReply({"1", "2"})});
        m_bridge->setReply("GET", "/api/" + kKey + "/groups", {200, kGroups});
        m_bridge->setReply("GET", "/api/" + kKey + "/scenes", {200, kScenes});
    }

    void cleanup()
    {
        delete m_client;
        delete m_bridge;
    }

    void connectWithKey()
    {
        CoreTestEnv env(m_client);
        env.settings().setHueIP(m_bridge->address());
        env.settings().setHueKey(kKey);
        env.app.connection().connectToBridge(m_bridge->address());
        QTRY_COMPARE(m_bridge->requests().size(), 3);
        QCOMPARE(m_bridge->requestLines(kStandIns),
            (QStringList {"GET /api/KEY/lights", "GET /api/KEY/groups", "GET /api/KEY/scenes"}));
        QVERIFY(
            env.settings().log().contains("Connecting to Bridge: [" + m_bridge->address() + "]"));
        QTRY_COMPARE(env.settings().lights().size(), 2);
        QTRY_COMPARE(env.settings().groups().size(), 1);
        QTRY_COMPARE(env.settings().scenes().size(), 1);
        QVERIFY(env.settings().bridgeConnected());
        QVERIFY(env.app.connection().bridgeStateRefresher());
        QCOMPARE(*CoreTestEnv::prefs().string("bridgeIP"), m_bridge->address());
        QVERIFY(env.backend->stored == QString::fromUtf8(kKey));

        env.app.connection().connectToBridge(m_bridge->address());
        QTRY_COMPARE(m_bridge->requests().size(), 6);
        QCOMPARE(env.app.findChildren<QTimer *>().size(), 1); // still one poller
    }

    void pairThenConnect()
    {
        CoreTestEnv env(m_client);
        env.settings().setHueIP(m_bridge->address());
        m_bridge->setReply("POST", "/api",
            {200,
                R"([{"error":{"type":101,"address":"","description":"link button not pressed"}}])"});
        StdoutCapture capture;

        env.app.connection().connectToBridge(m_bridge->address());
        QTRY_VERIFY(env.settings().needsLinkButton());
        QCOMPARE(env.settings().connectionErrorMessage(),
            "Bridge responded: Press LINK BUTTON and retry");
        QVERIFY(env.settings().log().contains("We have a Bridge IP, but no API key yet..."));
        const FixtureBridge::Request pairing = m_bridge->requests().first();
        QCOMPARE(pairing.method, "POST");
        QCOMPARE(pairing.path, "/api");
        QCOMPARE(pairing.body, R"({"devicetype":"lanterly#osx"})");

        // The user presses the link button and connects again.
        m_bridge->setReply(
            "POST", "/api", {200, R"([{"success":{"username":")" + kNewKey + R"("}}])"});
        m_bridge->setReply("GET", "/api/" + kNewKey + "/lights", {200, lightsReply({"3"})});
        m_bridge->clearRequests();
        env.app.connection().connectToBridge(m_bridge->address());
        QTRY_VERIFY(env.settings().bridgeConnected());
        QVERIFY(env.settings().hueKey() == QString::fromUtf8(kNewKey));
        QVERIFY(!env.settings().needsLinkButton());
        QCOMPARE(m_bridge->requestLines(kStandIns).mid(0, 2),
            (QStringList {"POST /api", "GET /api/NEWKEY/lights"}));
        QCOMPARE(*CoreTestEnv::prefs().string("bridgeIP"), m_bridge->address());
        QVERIFY(env.backend->stored == QString::fromUtf8(kNewKey));

        const QByteArray out = capture.text();
        QVERIFY(out.contains("[manageBridge] Requesting Bridge Access from: "));
        QVERIFY(!out.contains(kNewKey));
        QVERIFY(!env.settings().log().join('\n').contains(QString::fromUtf8(kNewKey)));
    }

    // A success without a user name is no key: pairing reports it like an unreadable answer
    // and does not start again on its own (it used to loop, about 40 requests a second).
    void emptyUserNameEndsPairing_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("empty") << QByteArray(R"([{"success":{"username":""}}])");
        QTest::newRow("missing") << QByteArray(R"([{"success":{}}])");
    }
    void emptyUserNameEndsPairing()
    {
        QFETCH(QByteArray, reply);
        CoreTestEnv env(m_client);
        env.settings().setHueIP(m_bridge->address());
        m_bridge->setReply("POST", "/api", {200, reply});
        env.settings().setNeedsLinkButton(true);
        env.app.connection().connectToBridge(m_bridge->address());
        QTRY_COMPARE(m_bridge->requests().size(), 1);
        QTRY_VERIFY(!env.settings().needsLinkButton());
        // Another pairing request would reach the bridge before the sentinel.
        QVERIFY(roundTripSentinel(*m_client, m_bridge->address()));
        QCOMPARE(requestsBesidesSentinel(*m_bridge).size(), 1);
        QCOMPARE(env.settings().connectionErrorMessage(),
            "Unable to connect to the Hue bridge. Is the IP address correct?");
        QVERIFY(env.settings().hueKey().isEmpty());
    }

    // At most one fetch of each kind in flight: a tick that finds the light fetch still
    // running skips it and fetches the rest.
    void pollSkipsAFetchStillRunning()
    {
        FixtureBridge::Reply hang;
        hang.neverReply = true;
        m_bridge->setReply("GET", "/api/" + kKey + "/lights", hang);
        CoreTestEnv env(m_client);
        env.settings().setHueIP(m_bridge->address());
        env.settings().setHueKey(kKey);
        QSignalSpy groups(&env.settings(), &AppSettings::groupsChanged);
        env.app.connection().connectToBridge(m_bridge->address());
        QTRY_COMPARE(groups.size(), 1);
        env.clock.advanceMs(5000); // idle, at minute 16: lights and groups are due
        for (int tick = 1; tick <= 2; ++tick) {
            // A reply that differs from the last, so that it is published.
            QByteArray renamed = kGroups;
            renamed.replace("Kitchen", "Kitchen " + QByteArray::number(tick));
            m_bridge->setReply("GET", "/api/" + kKey + "/groups", {200, renamed});
            env.app.connection().bridgeStateRefresherTick();
            QTRY_COMPARE(m_bridge->requestLines(kStandIns).count("GET /api/KEY/groups"), 1 + tick);
            QTRY_COMPARE(groups.size(), 1 + tick);
        }
        QCOMPARE(m_bridge->requestLines(kStandIns).count("GET /api/KEY/lights"), 1);
    }

    // A connect, or a change of address or key, issues its own fetches even while fetches
    // made before it are still running (a slow bridge): the lights come at once and a scenes
    // fetch is not lost until the next quarter hour.
    void connectFetchesWhileOlderFetchesRun_data()
    {
        QTest::addColumn<QByteArray>("newKey");
        QTest::newRow("disconnect, then connect with the same key") << kKey;
        QTest::newRow("connect with another key") << kNewKey;
    }
    void connectFetchesWhileOlderFetchesRun()
    {
        QFETCH(QByteArray, newKey);
        FixtureBridge::Reply hang;
        hang.neverReply = true;
        m_bridge->setReply("GET", "/api/" + kKey + "/lights", hang);
        m_bridge->setReply("GET", "/api/" + kKey + "/scenes", hang);
        CoreTestEnv env(m_client);
        env.settings().setHueIP(m_bridge->address());
        env.settings().setHueKey(kKey);
        env.app.connection().connectToBridge(m_bridge->address());
        QTRY_COMPARE(m_bridge->requests().size(), 3);
        QTRY_COMPARE(env.settings().groups().size(), 1);
        QVERIFY(env.connection().fetchInFlight());

        env.app.connection().disconnectBridge();
        QTRY_VERIFY(env.settings().hueKey().isEmpty());
        m_bridge->setReply("GET", "/api/" + newKey + "/lights", {200, lightsReply({"1", "2"})});
        m_bridge->setReply("GET", "/api/" + newKey + "/groups", {200, kGroups});
        m_bridge->setReply("GET", "/api/" + newKey + "/scenes", {200, kScenes});
        env.settings().setHueKey(newKey);
        env.app.connection().connectToBridge(m_bridge->address());
        QTRY_COMPARE(env.settings().lights().size(), 2);
        QTRY_COMPARE(env.settings().scenes().size(), 1);
        QVERIFY(env.settings().bridgeConnected());
        QCOMPARE(m_bridge->requestLines(kStandIns).mid(3).count("GET /api/"
                     + QString::fromUtf8(newKey == kKey ? "KEY" : "NEWKEY") + "/lights"),
            1);
    }

    // A reply to a request made with another address or key is dropped: lights fetched before
    // a disconnect do not come back after it.
    void replyToAnOldKeyIsDropped()
    {
        FixtureBridge::Reply slow {200, lightsReply({"1", "2"})};
        slow.delayMs = 300;
        m_bridge->setReply("GET", "/api/" + kKey + "/lights", slow);
        CoreTestEnv env(m_client);
        env.settings().setHueIP(m_bridge->address());
        env.settings().setHueKey(kKey);
        env.app.connection().fetchLights();
        QTRY_COMPARE(m_bridge->requests().size(), 1);
        env.app.connection().disconnectBridge();
        QTRY_VERIFY(env.settings().hueKey().isEmpty());
        QTRY_VERIFY(!env.connection().fetchInFlight());
        CoreTestEnv::settle();
        QVERIFY(env.settings().lights().isEmpty());
        QVERIFY(!env.settings().bridgeConnected());
        QVERIFY(!env.backend->stored.has_value());
    }

    // The search for the bridge waits in place (its requests, its mDNS browse); the launch
    // connect runs it on a pool thread, and the GUI thread goes on meanwhile.
    void launchSearchRunsOffTheGuiThread()
    {
        CoreTestEnv env(m_client);
        QVERIFY(env.settings().hueIP().isEmpty());
        const RefusedPort refused;
        const QString found = refused.address();
        auto release = std::make_shared<QSemaphore>();
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto onGui = std::make_shared<std::atomic<bool>>(true);
        env.app.setBridgeDetector([release, calls, onGui, found] {
            onGui->store(onGuiThread());
            ++*calls;
            if (!onGui->load()) // in place, it would hold the very thread that releases it
                release->acquire();
            return found;
        });
        env.app.launchConnect();
        QTRY_COMPARE(calls->load(), 1);
        QVERIFY(!onGui->load());
        // The search still runs: the GUI thread's own events are handled all the same.
        bool ticked = false;
        QTimer::singleShot(0, [&ticked] { ticked = true; });
        QTRY_VERIFY(ticked);
        QVERIFY(env.settings().hueIP().isEmpty());
        release->release();
        QTRY_COMPARE(env.settings().hueIP(), found);
    }

    void unreachableBridgeReportsNoConnection()
    {
        CoreTestEnv env(m_client);
        env.settings().setNeedsLinkButton(true);
        const RefusedPort refused;
        env.app.connection().connectToBridge(refused.address());
        QTRY_COMPARE(env.settings().connectionErrorMessage(),
            "Unable to connect to the Hue bridge. Is the IP address correct?");
        QVERIFY(!env.settings().needsLinkButton());
    }

    // A bridge whose certificate is refused is not a bridge that is off: the pane's message
    // and the log say so (the log once, however many polls), and no link button is asked for.
    void refusedCertificateIsSaid_data()
    {
        QTest::addColumn<bool>("withKey"); // polling with a key, or pairing without one
        QTest::newRow("polling") << true;
        QTest::newRow("pairing") << false;
    }
    void refusedCertificateIsSaid()
    {
        QFETCH(bool, withKey);
        FixtureBridge impostor;
        QVERIFY(impostor.start(FixtureBridge::Presenting::SelfSigned));
        CoreTestEnv env(m_client);
        env.settings().setHueIP(impostor.address());
        if (withKey)
            env.settings().setHueKey(kKey);
        env.settings().setNeedsLinkButton(true);
        env.app.connection().connectToBridge(impostor.address());
        QTRY_COMPARE(
            env.settings().connectionErrorMessage(), "The bridge's certificate is not trusted");
        QVERIFY(env.settings().certificateRefused());
        QVERIFY(!env.settings().needsLinkButton());
        QVERIFY(!env.settings().bridgeConnected());
        if (withKey) {
            env.clock.advanceMs(5000);
            for (int tick = 0; tick < 3; ++tick) {
                env.app.connection().bridgeStateRefresherTick();
                QTRY_VERIFY(!env.connection().fetchInFlight());
            }
        }
        QCOMPARE(env.settings().log().filter("certificate is not trusted").size(), 1);
        QVERIFY(impostor.requests().isEmpty());
    }

    // A failed poll's reason is said in the log once, and again only when it changes.
    void failedPollIsLoggedOncePerReason()
    {
        CoreTestEnv env(m_client);
        env.settings().setHueIP(m_bridge->address());
        env.settings().setHueKey(kKey);
        env.app.connection().connectToBridge(m_bridge->address());
        QTRY_COMPARE(env.settings().lights().size(), 2);
        m_bridge->setReply("GET", "/api/" + kKey + "/lights", {500, "{}"});
        m_bridge->setReply("GET", "/api/" + kKey + "/groups", {500, "{}"});
        env.clock.advanceMs(5000);
        const auto poll = [&env](int ticks) {
            for (int tick = 0; tick < ticks; ++tick) {
                env.app.connection().bridgeStateRefresherTick();
                QTRY_VERIFY(!env.connection().fetchInFlight());
            }
        };
        poll(3);
        QStringList said = env.settings().log().filter("could not be polled");
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains("HTTP status 500"), qPrintable(said.first()));
        QVERIFY(!said.first().contains(QString::fromUtf8(kKey)));
        m_bridge->stop();
        poll(2);
        said = env.settings().log().filter("could not be polled");
        QCOMPARE(said.size(), 2);
        QVERIFY2(said.last().contains("refused the connection"), qPrintable(said.last()));
    }

    void failedLightFetchKeepsLights()
    {
        CoreTestEnv env(m_client);
        env.settings().setHueIP(m_bridge->address());
        env.settings().setHueKey(kKey);
        env.app.connection().fetchLights();
        QTRY_VERIFY(env.settings().bridgeConnected());
        m_bridge->setReply("GET", "/api/" + kKey + "/lights", {500, "{}"});
        m_bridge->setReply("GET", "/api/" + kKey + "/groups", {200, "[]"});
        const QList<HueGroup> groupsBefore = env.settings().groups();
        env.app.connection().fetchLights();
        env.app.connection().fetchGroups();
        QTRY_VERIFY(!env.settings().bridgeConnected());
        QCOMPARE(env.settings().lights().size(), 2);
        QTRY_COMPARE(m_bridge->requests().size(), 3);
        // The groups reply, answered before the sentinel was sent, is handled before its answer.
        QVERIFY(roundTripSentinel(*m_client, m_bridge->address()));
        QCOMPARE(env.settings().groups(), groupsBefore);
    }

    // A poll whose replies did not change publishes nothing; a reply that differs only in its
    // bytes publishes nothing either, and a changed group keeps its record identity.
    void unchangedRepliesPublishNothing()
    {
        CoreTestEnv env(m_client);
        env.settings().setHueIP(m_bridge->address());
        env.settings().setHueKey(kKey);
        env.app.connection().connectToBridge(m_bridge->address());
        QTRY_COMPARE(env.settings().scenes().size(), 1);
        QTRY_COMPARE(env.settings().groups().size(), 1);
        QTRY_COMPARE(env.settings().lights().size(), 2);
        QTRY_VERIFY(env.settings().bridgeConnected());
        const QUuid groupId = env.settings().groups().first().id;
        const QUuid sceneId = env.settings().scenes().first().id;
        QSignalSpy lights(&env.settings(), &AppSettings::lightsChanged);
        QSignalSpy groups(&env.settings(), &AppSettings::groupsChanged);
        QSignalSpy scenes(&env.settings(), &AppSettings::scenesChanged);
        QSignalSpy connected(&env.settings(), &AppSettings::bridgeConnectedChanged);
        QSignalSpy error(&env.settings(), &AppSettings::connectionErrorMessageChanged);
        const auto poll = [&] {
            const qsizetype before = m_bridge->requests().size();
            env.app.connection().fetchLights();
            env.app.connection().fetchGroups();
            env.app.connection().fetchScenes();
            QTRY_COMPARE(m_bridge->requests().size(), before + 3);
            // Each kind is free again once its reply has been handled.
            QTRY_VERIFY(!env.connection().fetchInFlight());
            CoreTestEnv::settle();
        };

        poll();
        for (QSignalSpy *spy : {&lights, &groups, &scenes, &connected, &error})
            QCOMPARE(spy->size(), 0);
        QVERIFY(env.settings().bridgeConnected());

        // Other bytes, the same records: new records for the same groups and scenes compare
        // equal, as they keep the identity of those they replace.
        QByteArray spaced = kGroups;
        spaced.replace(",", ", ");
        m_bridge->setReply("GET", "/api/" + kKey + "/groups", {200, spaced});
        QByteArray spacedScenes = kScenes;
        spacedScenes.replace(",", ", ");
        m_bridge->setReply("GET", "/api/" + kKey + "/scenes", {200, spacedScenes});
        poll();
        QCOMPARE(groups.size(), 0);
        QCOMPARE(scenes.size(), 0);

        QByteArray renamed = kGroups;
        renamed.replace("Kitchen", "Galley");
        m_bridge->setReply("GET", "/api/" + kKey + "/groups", {200, renamed});
        poll();
        QCOMPARE(groups.size(), 1);
        QCOMPARE(env.settings().groups().first().name, "Galley");
        QCOMPARE(env.settings().groups().first().id, groupId);
        QCOMPARE(env.settings().scenes().first().id, sceneId);
        QCOMPARE(lights.size(), 0);

        // A record changed here (a write that the bridge may not take) is put right by the next
        // reply even when that reply's bytes are the ones seen before.
        env.settings().modifyLights([](QList<HueLight> &l) { l[0].is_on = false; });
        poll();
        QVERIFY(env.settings().lights().first().is_on);

        // So is a light list whose stored order the Lights pane changed meanwhile.
        CoreTestEnv::prefs().setString("lightOrder", "2,1");
        poll();
        QCOMPARE(env.settings().lights().first().lamp_id, "2");

        // After a failed reply, the reply seen before the failure is taken again and confirms
        // the connection.
        m_bridge->setReply("GET", "/api/" + kKey + "/lights", {500, "{}"});
        poll();
        QVERIFY(!env.settings().bridgeConnected());
        m_bridge->setReply("GET", "/api/" + kKey + "/lights", {200, lightsReply({"1", "2"})});
        poll();
        QVERIFY(env.settings().bridgeConnected());
        QCOMPARE(connected.size(), 2);
    }

    void disconnect()
    {
        CoreTestEnv env(m_client);
        env.settings().setHueIP(m_bridge->address());
        env.settings().setHueKey(kKey);
        env.app.connection().connectToBridge(m_bridge->address());
        QTRY_COMPARE(env.settings().scenes().size(), 1);
        QTRY_VERIFY(env.backend->stored.has_value());
        CoreTestEnv::prefs().setString("bridgeUser", "left-by-an-old-version");
        env.app.connection().disconnectBridge();
        QTRY_VERIFY(env.settings().lights().isEmpty());
        QVERIFY(!CoreTestEnv::prefs().contains("bridgeUser"));
        QVERIFY(env.settings().groups().isEmpty());
        QCOMPARE(env.settings().scenes().size(), 1);
        QCOMPARE(env.settings().hueIP(), m_bridge->address());
        QVERIFY(env.settings().hueKey().isEmpty());
        QVERIFY(!env.backend->stored.has_value());
        QVERIFY(!env.settings().bridgeConnected());
        QVERIFY(env.app.connection().bridgeStateRefresher());
    }

    void pollerRules_data()
    {
        QTest::addColumn<qint64>("idleMs");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QStringList>("expected");
        const QStringList two {"GET /api/KEY/lights", "GET /api/KEY/groups"};
        QTest::newRow("3.0 s idle") << qint64(3000) << QTime(10, 16, 0) << QStringList {};
        QTest::newRow("3.1 s idle") << qint64(3100) << QTime(10, 16, 0) << two;
        QTest::newRow("minute 15")
            << qint64(3100) << QTime(10, 15, 20) << two + QStringList {"GET /api/KEY/scenes"};
        QTest::newRow("minute 0") << qint64(5000) << QTime(11, 0, 59)
                                  << two + QStringList {"GET /api/KEY/scenes"};
        QTest::newRow("minute 46") << qint64(5000) << QTime(11, 46, 0) << two;
    }
    void pollerRules()
    {
        QFETCH(qint64, idleMs);
        QFETCH(QTime, time);
        QFETCH(QStringList, expected);
        CoreTestEnv env(m_client);
        env.settings().setHueIP(m_bridge->address());
        env.settings().setHueKey(kKey);
        const QDateTime now(QDate(2026, 12, 14), time);
        env.clock.set(now);
        env.settings().setLastUserActionAt(now.addMSecs(-idleMs));
        env.app.connection().bridgeStateRefresherTick();
        if (expected.isEmpty()) {
            // A poll the tick started would go out before the sentinel.
            QVERIFY(roundTripSentinel(*m_client, m_bridge->address()));
            QVERIFY(requestsBesidesSentinel(*m_bridge).isEmpty());
        } else {
            QTRY_COMPARE(m_bridge->requestLines(kStandIns), expected);
        }
    }

    void senderOrderAndMethods()
    {
        CoreTestEnv env(m_client);
        env.settings().setHueIP(m_bridge->address());
        env.settings().setHueKey(kKey);
        HueLight l;
        l.lamp_id = "3";
        l.hue_key = kKey;
        env.builders().setLampOn(l, true);
        env.builders().autoOffInMinutes(30);
        env.builders().recallScene("s1");
        CoreTestEnv::settle();
        // One write per tick, each tick after the bridge has the last write, as with the 0.3 s
        // sender: the three go on connections of their own, where they could overtake.
        for (int i = 0; i < 3; ++i) {
            env.app.queue().actionQueueProcessorTick();
            QTRY_COMPARE(m_bridge->requests().size(), i + 1);
        }
        QVERIFY(!env.app.queue().actionQueueProcessor());
        QCOMPARE(m_bridge->requestLines(kStandIns),
            (QStringList {"PUT /api/KEY/lights/3/state", "POST /api/KEY/schedules",
                "PUT /api/KEY/groups/0/action"}));
        QCOMPARE(m_bridge->requests()[2].body, R"({"scene":"s1"})");
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"

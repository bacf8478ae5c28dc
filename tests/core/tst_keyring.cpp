#include "CoreTestEnv.h"
#include "FixtureBridge.h"
#include "Sentinel.h"
#include "bridge/HueBridge.h"

#include <QTest>

// The core over a keyring that answers late (locked, a prompt open) or not at all: start-up
// never waits for it, the launch connect waits for the key instead of pairing anew, and
// stores from the poller never pile up behind an open prompt.

namespace {

using Outcome = CredentialBackend::Outcome;

const QByteArray kKey = "fixturekey0123456789";
const QByteArray kLights
    = R"({"1":{"name":"Desk","type":"Extended color light","state":{"on":true,"bri":100,"reachable":true,"colormode":"xy"}}})";
const QByteArray kLinkButton
    = R"([{"error":{"type":101,"address":"","description":"link button not pressed"}}])";

} // namespace

class TestKeyring : public QObject
{
    Q_OBJECT

    FixtureBridge *m_bridge = nullptr;
    HueBridge *m_client = nullptr;

    // Waits until a light fetch (started by the caller) has been handled.
    void fetchLightsAndWait(CoreTestEnv &env)
    {
        env.settings().setConnectionErrorMessage("pending");
        env.app.connection().fetchLights();
        QTRY_VERIFY(env.settings().connectionErrorMessage().isEmpty());
    }

private slots:
    void initTestCase() { CoreTestEnv::enableTestMode(); }

    void init()
    {
        CoreTestEnv::prefs().clear();
        m_bridge = new FixtureBridge;
        QVERIFY(m_bridge->start());
        m_client = new HueBridge({m_bridge->caCertificate()});
        m_bridge->setReply("GET", "/api/" + kKey + "/lights", {200, kLights});
        m_bridge->setReply("GET", "/api/" + kKey + "/groups", {200, "{}"});
        m_bridge->setReply("GET", "/api/" + kKey + "/scenes", {200, "{}"});
        m_bridge->setReply("POST", "/api", {200, kLinkButton});
    }

    void cleanup()
    {
        delete m_client;
        delete m_bridge;
    }

    // Locked at login: start-up goes on at once; once the user unlocks the keyring, the key
    // arrives and the launch connect uses it. No pairing, no message in between.
    void launchConnectWaitsForALockedKeyring()
    {
        CoreTestEnv::prefs().setString("bridgeIP", m_bridge->address());
        CoreTestEnv env(m_client);
        env.backend->stored = QString::fromUtf8(kKey);
        env.backend->hold = true;

        env.app.loadPreferences();
        env.app.launchConnect();
        QCOMPARE(env.settings().hueIP(), m_bridge->address());
        // A request made without the key would reach the bridge before the sentinel.
        QVERIFY(roundTripSentinel(*m_client, m_bridge->address()));
        QVERIFY(requestsBesidesSentinel(*m_bridge).isEmpty());
        m_bridge->clearRequests();
        QVERIFY(env.settings().hueKey().isEmpty());
        QVERIFY(!env.settings().needsLinkButton());
        QVERIFY(env.settings().connectionErrorMessage().isEmpty());

        env.backend->answer(); // unlocked, minutes later
        QTRY_VERIFY(env.settings().bridgeConnected());
        QVERIFY(env.settings().hueKey() == QString::fromUtf8(kKey));
        QCOMPARE(m_bridge->requestLines({{kKey, "KEY"}}).first(), "GET /api/KEY/lights");
        QVERIFY(!m_bridge->requestLines({{kKey, "KEY"}}).contains("POST /api"));
        QVERIFY(env.settings().log().filter("keyring").isEmpty());
        // The key read is already what is stored: nothing is written back.
        QCOMPARE(env.backend->writes, 0);
    }

    // The first store while the keyring asks for a new password: every poll's store joins
    // the one request that waits for the prompt; Cancel is said once and not asked again
    // with the next polls.
    void pollsWhileAPromptIsOpenStoreOnce()
    {
        CoreTestEnv env(m_client);
        env.backend->hold = true;
        env.settings().setHueIP(m_bridge->address());
        env.settings().setHueKey(QString::fromUtf8(kKey));

        for (int poll = 0; poll < 15; ++poll)
            fetchLightsAndWait(env);
        QCOMPARE(env.backend->writes, 1);
        QCOMPARE(env.backend->held(), 1);

        env.backend->answer(Outcome::Dismissed);
        for (int poll = 0; poll < 5; ++poll)
            fetchLightsAndWait(env);
        QCOMPARE(env.backend->writes, 1);
        QTRY_COMPARE(env.settings().log().filter("not saved").size(), 1);
        QVERIFY(!env.settings().log().join('\n').contains(QString::fromUtf8(kKey)));

        // The next connect asks again.
        env.app.connection().connectToBridge(m_bridge->address());
        QTRY_COMPARE(env.backend->writes, 2);
        env.backend->answer();
        QTRY_VERIFY(env.backend->stored == QString::fromUtf8(kKey));
        QCOMPARE(env.settings().log().filter("not saved").size(), 1);
    }

    // The unlock prompt dismissed at login is no sign that no key is stored: nothing pairs
    // (pairing would replace the stored key and bring the prompt straight back), it is said
    // once, and the next connect reads again and uses the key once it comes.
    void dismissedUnlockNeverPairs()
    {
        CoreTestEnv::prefs().setString("bridgeIP", m_bridge->address());
        CoreTestEnv env(m_client);
        env.backend->stored = QString::fromUtf8(kKey);
        env.backend->hold = true;

        env.app.loadPreferences();
        env.app.launchConnect();
        env.backend->answer(Outcome::Dismissed);
        // The Connection pane tells why nothing is connected.
        QTRY_VERIFY(env.settings().connectionErrorMessage().contains("not unlocked"));
        QVERIFY(!env.settings().needsLinkButton());
        QVERIFY(env.settings().hueKey().isEmpty());
        QCOMPARE(env.settings().log().filter("not unlocked").size(), 1);
        QCOMPARE(env.backend->reads, 1);
        QCOMPARE(env.backend->writes, 0);

        env.app.connection().connectToBridge(m_bridge->address());
        QTRY_COMPARE(env.backend->reads, 2);
        QCOMPARE(env.backend->held(), 1); // the connect waits for the key
        QVERIFY(m_bridge->requests().isEmpty());
        env.backend->answer();
        QTRY_VERIFY(env.settings().bridgeConnected());
        QVERIFY(env.settings().hueKey() == QString::fromUtf8(kKey));
        QVERIFY(!m_bridge->requestLines({{kKey, "KEY"}}).contains("POST /api"));
        QCOMPARE(env.settings().log().filter("not unlocked").size(), 1);
        QVERIFY(env.settings().connectionErrorMessage().isEmpty());
    }

    // Dismissed again at the next connect: still no pairing, and the user can still connect
    // once the keyring opens.
    void dismissedAgainStillNeverPairs()
    {
        CoreTestEnv::prefs().setString("bridgeIP", m_bridge->address());
        CoreTestEnv env(m_client);
        env.backend->stored = QString::fromUtf8(kKey);
        env.backend->hold = true;
        env.app.loadPreferences();
        env.app.launchConnect();
        env.backend->answer(Outcome::Dismissed);
        QTRY_VERIFY(!env.settings().connectionErrorMessage().isEmpty());

        env.settings().setConnectionErrorMessage(QString());
        env.app.connection().connectToBridge(m_bridge->address());
        QTRY_COMPARE(env.backend->held(), 1);
        env.backend->answer(Outcome::Dismissed);
        QTRY_VERIFY(!env.settings().connectionErrorMessage().isEmpty());
        QVERIFY(m_bridge->requests().isEmpty());
        QCOMPARE(env.backend->writes, 0);

        env.app.connection().connectToBridge(m_bridge->address());
        QTRY_COMPARE(env.backend->held(), 1);
        env.backend->answer();
        QTRY_VERIFY(env.settings().bridgeConnected());
        QVERIFY(!m_bridge->requestLines({{kKey, "KEY"}}).contains("POST /api"));
    }
};

QTEST_MAIN(TestKeyring)
#include "tst_keyring.moc"

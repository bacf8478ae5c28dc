#include "CoreTestEnv.h"
#include "FixtureBridge.h"
#include "bridge/HueBridge.h"
#include "core/BridgeLink.h"
#include "platform/GuiThread.h"

#include <QTest>
#include <atomic>
#include <memory>
#include <optional>

namespace {

const QByteArray kKey = "fixturekey0123456789";
const QByteArray kNewKey = "freshlyissuedkey4242";
// The keys as they appear in the request lines compared below.
const QList<QPair<QByteArray, QString>> kStandIns {{kKey, "KEY"}, {kNewKey, "NEWKEY"}};
const QString kNoBridge
    = QStringLiteral("Unable to connect to the Hue bridge. Is the IP address correct?");

} // namespace

// What the connection form's buttons do, without the form: whether a connect pairs anew, and
// what a search's outcome does to the settings.
class TestBridgeLink : public QObject
{
    Q_OBJECT

    std::unique_ptr<FixtureBridge> m_bridge;
    std::unique_ptr<HueBridge> m_client;

private slots:
    void initTestCase() { CoreTestEnv::enableTestMode(); }

    void init()
    {
        CoreTestEnv::prefs().clear();
        m_bridge = std::make_unique<FixtureBridge>();
        QVERIFY(m_bridge->start());
        m_client = std::make_unique<HueBridge>(QList<QSslCertificate> {m_bridge->caCertificate()});
        m_bridge->setReply(
            "POST", "/api", {200, R"([{"success":{"username":")" + kNewKey + R"("}}])"});
        for (const QByteArray &key : {kKey, kNewKey}) {
            m_bridge->setReply("GET", "/api/" + key + "/lights", {200, "{}"});
            m_bridge->setReply("GET", "/api/" + key + "/groups", {200, "{}"});
            m_bridge->setReply("GET", "/api/" + key + "/scenes", {200, "{}"});
        }
    }

    void cleanup()
    {
        m_client.reset();
        m_bridge.reset();
    }

    // Connecting again means the user pressed the link button: the stored key is dropped and
    // the bridge is asked for a new one. After a refused certificate the key was never the
    // matter: it stays and is used.
    void connectAgain_data()
    {
        QTest::addColumn<bool>("certificateRefused");
        QTest::addColumn<QString>("firstRequest");
        QTest::addColumn<QByteArray>("keyAfter");
        QTest::newRow("pairs anew") << false << "POST /api" << kNewKey;
        QTest::newRow("after a refused certificate") << true << "GET /api/KEY/lights" << kKey;
    }
    void connectAgain()
    {
        QFETCH(bool, certificateRefused);
        QFETCH(QString, firstRequest);
        QFETCH(QByteArray, keyAfter);
        CoreTestEnv env(m_client.get());
        env.backend->stored = QString::fromUtf8(kKey);
        env.settings().setHueIP(m_bridge->address());
        env.settings().setHueKey(QString::fromUtf8(kKey));
        env.settings().setCertificateRefused(certificateRefused);

        env.app.link().connectAgain();
        QTRY_VERIFY(env.settings().bridgeConnected());
        QCOMPARE(m_bridge->requestLines(kStandIns).value(0), firstRequest);
        QVERIFY(env.settings().hueKey() == QString::fromUtf8(keyAfter));
        QTRY_VERIFY(env.backend->stored == QString::fromUtf8(keyAfter));
    }

    // A search forgets this session's address and key, then: the bridge found is paired with
    // and connected to, none found is said, and a search ended by quitting changes nothing
    // more, even when it had an answer. The stored key is only replaced by a new pairing.
    void searchAndConnect_data()
    {
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("quitting");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("message");
        QTest::newRow("found") << true << false << true << QString();
        QTest::newRow("none found") << false << false << false << kNoBridge;
        QTest::newRow("found while quitting") << true << true << false << QString();
    }
    void searchAndConnect()
    {
        QFETCH(bool, found);
        QFETCH(bool, quitting);
        QFETCH(bool, connected);
        QFETCH(QString, message);
        CoreTestEnv env(m_client.get());
        env.backend->stored = QString::fromUtf8(kKey);
        env.settings().setHueKey(QString::fromUtf8(kKey));
        env.settings().setHueIP(QStringLiteral("192.0.2.1"));
        if (quitting)
            env.app.applicationWillTerminate();

        const QString address = found ? m_bridge->address() : QString();
        std::optional<DetectOutcome> outcome;
        // The search waits in place for its answers: never on the GUI thread.
        auto searchedOnGuiThread = std::make_shared<std::atomic<bool>>(true);
        env.app.link().searchAndConnect(
            [address, searchedOnGuiThread](const CancelToken &, const DiscoveryLog &) {
                *searchedOnGuiThread = onGuiThread();
                return address;
            },
            [&outcome](const DetectOutcome &o) { outcome = o; });
        QVERIFY(env.settings().hueIP().isEmpty());
        QVERIFY(env.settings().hueKey().isEmpty());

        QTRY_VERIFY(outcome.has_value());
        QCOMPARE(outcome->address, address);
        QCOMPARE(outcome->cancelled, quitting);
        QVERIFY(!*searchedOnGuiThread);
        if (connected) {
            QTRY_VERIFY(env.settings().bridgeConnected());
            QCOMPARE(env.settings().hueIP(), m_bridge->address());
            QCOMPARE(m_bridge->requestLines(kStandIns).mid(0, 2),
                (QStringList {"POST /api", "GET /api/NEWKEY/lights"}));
            QTRY_VERIFY(env.backend->stored == QString::fromUtf8(kNewKey));
        } else {
            QVERIFY(!env.settings().bridgeConnected());
            QVERIFY(env.settings().hueIP().isEmpty());
            QVERIFY(m_bridge->requests().isEmpty());
            QVERIFY(env.backend->stored == QString::fromUtf8(kKey));
        }
        QCOMPARE(env.settings().connectionErrorMessage(), message);
    }
};

QTEST_GUILESS_MAIN(TestBridgeLink)
#include "tst_bridgelink.moc"

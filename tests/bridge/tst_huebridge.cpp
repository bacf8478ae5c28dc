#include "FixtureBridge.h"
#include "RefusedPort.h"
#include "Sentinel.h"
#include "bridge/HueBridge.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <optional>

Q_DECLARE_METATYPE(FixtureBridge::Reply)

namespace {

struct Outcome
{
    int calls = 0;
    BridgeResult result;
    bool onGuiThread = true;
};

// Issues one request and waits (event loop running) until its completion has run.
Outcome request(HueBridge &client, const QString &address, const BridgeRequest &r)
{
    auto outcome = std::make_shared<Outcome>();
    auto done = [outcome](const BridgeResult &r) {
        ++outcome->calls;
        outcome->result = r;
        outcome->onGuiThread = outcome->onGuiThread && QThread::currentThread() == qApp->thread();
    };
    client.send(address, r, done);
    // Never in place: nothing has completed when the call returns.
    if (outcome->calls != 0)
        qFatal("completion ran in place");
    if (!QTest::qWaitFor([&] { return outcome->calls > 0; }, 60000))
        qWarning("request did not complete");
    // A second completion would arrive before the answer to a request sent after it; the
    // refused port keeps that request out of the bridge's record.
    const RefusedPort refused;
    if (!roundTripSentinel(client, refused.address()))
        qWarning("sentinel request did not complete");
    return *outcome;
}

// The same through the three operations: a GET and a PUT as repeatable, a POST not.
Outcome request(HueBridge &client, const QByteArray &method, const QString &address,
    const QString &endpoint, const QString &body = {})
{
    const BridgeRequest::Method m = method == "GET" ? BridgeRequest::Method::Get
        : method == "POST"                          ? BridgeRequest::Method::Post
                                                    : BridgeRequest::Method::Put;
    return request(client, address, {m, endpoint, body.toUtf8(), m != BridgeRequest::Method::Post});
}

} // namespace

class TestHueBridge : public QObject
{
    Q_OBJECT
private slots:
    // First of all, while nothing else in this process has used TLS: the app builds its client
    // before its tray icon, and loading the TLS library would delay the icon for nothing.
    void buildingTheClientLoadsNoTlsLibrary()
    {
        auto loaded = [] {
            QFile maps(QStringLiteral("/proc/self/maps"));
            return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libcrypto");
        };
        if (loaded())
            QSKIP("the TLS library was loaded before this test");
        HueBridge client = HueBridge::withBundledCertificates({});
        QVERIFY(!loaded());
        // The first request reads the pins, which does load it.
        const RefusedPort refused;
        const Outcome o = request(client, "GET", refused.address(), "api");
        QCOMPARE(o.calls, 1);
        QVERIFY(loaded());
    }

    void pinning_data()
    {
        QTest::addColumn<FixtureBridge::Presenting>("presenting");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("chain issued by the pinned root")
            << FixtureBridge::Presenting::PinnedChain << true;
        QTest::newRow("the same chain with the root sent along")
            << FixtureBridge::Presenting::PinnedChainWithRoot << true;
        QTest::newRow("self-signed") << FixtureBridge::Presenting::SelfSigned << false;
        QTest::newRow("chain to another root") << FixtureBridge::Presenting::ForeignChain << false;
        QTest::newRow("other chain with the pinned root appended")
            << FixtureBridge::Presenting::ForeignChainWithPinnedRoot << false;
        QTest::newRow("issued by a root named like the pin")
            << FixtureBridge::Presenting::ImpostorChain << false;
        QTest::newRow("that chain with its root sent along")
            << FixtureBridge::Presenting::ImpostorChainWithRoot << false;
    }
    void pinning()
    {
        QFETCH(FixtureBridge::Presenting, presenting);
        QFETCH(bool, accepted);
        FixtureBridge bridge;
        QVERIFY(bridge.start(presenting));
        bridge.setReply("GET", "/api/key/lights", {200, "{}"});
        HueBridge client({bridge.caCertificate()});
        const Outcome o = request(client, "GET", bridge.address(), "api/key/lights");
        QCOMPARE(o.calls, 1);
        QCOMPARE(o.result.ok, accepted);
        if (accepted) {
            QCOMPARE(o.result.text(), QString("{}"));
        } else {
            QVERIFY(!o.result.error.isEmpty());
            QCOMPARE(o.result.failure, BridgeFailure::CertificateRefused);
            // Refused before the request (and the key in its path) was sent.
            QVERIFY(bridge.requests().isEmpty());
        }
    }

    void chainCheck_data()
    {
        const TestCertificates &c = TestCertificates::get();
        QTest::addColumn<QList<QSslCertificate>>("chain");
        QTest::addColumn<bool>("passes");
        QTest::newRow("bridge and pin") << QList {c.bridge, c.ca} << true;
        QTest::newRow("the pin itself") << QList {c.ca} << true;
        QTest::newRow("empty") << QList<QSslCertificate> {} << false;
        QTest::newRow("bridge alone") << QList {c.bridge} << false;
        QTest::newRow("self-signed") << QList {c.selfSigned} << false;
        QTest::newRow("other root") << QList {c.foreignBridge, c.foreignCa} << false;
        QTest::newRow("root named like the pin") << QList {c.impostorBridge, c.impostorCa} << false;
        QTest::newRow("issued by a root named like the pin") << QList {c.impostorBridge} << false;
    }
    void chainCheck()
    {
        // The second look at the chain the TLS library built against the pins: only the
        // certificates' bytes count, never their names.
        QFETCH(QList<QSslCertificate>, chain);
        QFETCH(bool, passes);
        QList<QByteArray> ders;
        for (const QSslCertificate &certificate : chain)
            ders << certificate.toDer();
        QCOMPARE(HueBridge::chainHasPin(ders, {TestCertificates::get().ca.toDer()}), passes);
    }

    void secondPinSuffices()
    {
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        bridge.setReply("GET", "/api", {200, "[]"});
        HueBridge client({TestCertificates::get().foreignCa, bridge.caCertificate()});
        QVERIFY(request(client, "GET", bridge.address(), "api").result.ok);
    }

    void systemTrustIsNeverConsulted()
    {
        // Make the other root trusted the way a system root is: the TLS library's default
        // places, which it reads whenever anyone asks it for the default trust store.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile roots(dir.filePath("roots.pem"));
        QVERIFY(roots.open(QIODevice::WriteOnly));
        roots.write(TestCertificates::get().foreignCa.toPem());
        roots.close();
        qputenv("SSL_CERT_FILE", roots.fileName().toLocal8Bit());
        qputenv("SSL_CERT_DIR", dir.path().toLocal8Bit());

        FixtureBridge bridge;
        QVERIFY(bridge.start(FixtureBridge::Presenting::ForeignChain));
        bridge.setReply("GET", "/api", {200, "[]"});
        HueBridge client({bridge.caCertificate()});
        const Outcome o = request(client, "GET", bridge.address(), "api");
        qunsetenv("SSL_CERT_FILE");
        qunsetenv("SSL_CERT_DIR");
        QVERIFY(!o.result.ok);
        QCOMPARE(o.result.failure, BridgeFailure::CertificateRefused);
        QVERIFY(bridge.requests().isEmpty());
    }

    void noPinFailsEveryRequestWithoutConnecting()
    {
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        HueBridge client({});
        for (const QByteArray method : {"GET", "POST", "PUT"}) {
            const Outcome o = request(client, method, bridge.address(), "api", "{}");
            QCOMPARE(o.calls, 1);
            QVERIFY(!o.result.ok);
            QVERIFY(o.onGuiThread);
        }
        QCOMPARE(bridge.connectionCount(), 0);
    }

    void bundledRootsLoad()
    {
        const QList<QSslCertificate> pins = HueBridge::bundledCertificates();
        QCOMPARE(pins.size(), 2);
        QVERIFY(!pins[0].isNull() && !pins[1].isNull());
        QVERIFY(pins[0] != pins[1]);
    }

    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        const QByteArray kueche = "{\"name\":\"K\xc3\xbc"
                                  "che\"}";
        const QString kuecheText = QString::fromUtf8(kueche);
        QTest::newRow("200 json") << 200 << QByteArray("[1]") << QByteArray("application/json")
                                  << true << "[1]";
        QTest::newRow("201") << 201 << QByteArray("x") << QByteArray("text/plain") << true << "x";
        QTest::newRow("200 empty")
            << 200 << QByteArray() << QByteArray("application/json") << false << "";
        QTest::newRow("204 empty") << 204 << QByteArray() << QByteArray() << true << "";
        QTest::newRow("205 empty") << 205 << QByteArray() << QByteArray() << true << "";
        QTest::newRow("404 json error body") << 404 << QByteArray(R"([{"error":{"type":3}}])")
                                             << QByteArray("application/json") << false << "";
        QTest::newRow("500") << 500 << QByteArray("oops") << QByteArray("text/plain") << false
                             << "";
        QTest::newRow("301 not followed")
            << 301 << QByteArray("moved") << QByteArray("text/plain") << false << "";
        QTest::newRow("no charset is UTF-8")
            << 200 << kueche << QByteArray("application/json") << true << kuecheText;
        QTest::newRow("no content type is UTF-8")
            << 200 << kueche << QByteArray() << true << kuecheText;
        QTest::newRow("charset utf-8")
            << 200 << kueche << QByteArray("application/json; charset=utf-8") << true << kuecheText;
        QTest::newRow("quoted charset")
            << 200 << kueche << QByteArray("application/json;charset=\"UTF-8\"") << true
            << kuecheText;
        QTest::newRow("charset latin-1")
            << 200
            << QByteArray("{\"name\":\"K\xfc"
                          "che\"}")
            << QByteArray("application/json; charset=ISO-8859-1") << true << kuecheText;
        QTest::newRow("invalid UTF-8") << 200
                                       << QByteArray("{\"name\":\"K\xfc"
                                                     "che\"}")
                                       << QByteArray("application/json") << false << "";
        QTest::newRow("unknown charset")
            << 200 << QByteArray("{}") << QByteArray("application/json; charset=x-nonsense")
            << false << "";
    }
    void replies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        bridge.setReply("GET", "/api/secretkey/lights", {status, body, contentType});
        HueBridge client({bridge.caCertificate()});
        const Outcome o = request(client, "GET", bridge.address(), "api/secretkey/lights");
        QCOMPARE(o.calls, 1);
        QVERIFY(o.onGuiThread);
        QCOMPARE(o.result.ok, ok);
        QCOMPARE(o.result.text(), text);
        QCOMPARE(o.result.status, status);
        QCOMPARE(o.result.error.isEmpty(), ok);
        QVERIFY(!o.result.error.contains("secretkey"));
    }

    void requestForm_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("GET") << QByteArray("GET") << "api/k/lights" << QString()
                             << QByteArray("/api/k/lights");
        QTest::newRow("POST pairing") << QByteArray("POST") << "api"
                                      << R"({"devicetype":"lanterly#osx"})" << QByteArray("/api");
        QTest::newRow("PUT non-ASCII") << QByteArray("PUT") << "api/k/groups/1/action"
                                       << QString::fromUtf8("{\"name\":\"K\xc3\xbc\"}")
                                       << QByteArray("/api/k/groups/1/action");
    }
    void requestForm()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, endpoint);
        QFETCH(QString, body);
        QFETCH(QByteArray, path);
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        bridge.setDefaultReply({200, "[]"});
        HueBridge client({bridge.caCertificate()});
        QVERIFY(request(client, method, bridge.address(), endpoint, body).result.ok);
        QCOMPARE(bridge.requests().size(), 1);
        const FixtureBridge::Request r = bridge.requests().constFirst();
        QCOMPARE(r.method, method);
        QCOMPARE(r.path, path);
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        QVERIFY(!r.hasHeader("Accept"));
        QCOMPARE(r.body, body.toUtf8());
    }

    void invalidUrlFailsWithoutSending()
    {
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        HueBridge client({bridge.caCertificate()});
        for (const QString &address : {QString("127.0.0.1 %1").arg(bridge.port()), QString()}) {
            const Outcome o = request(client, "GET", address, "api/k/lights");
            QCOMPARE(o.calls, 1);
            QVERIFY(o.onGuiThread);
            QVERIFY(!o.result.ok);
        }
        QCOMPARE(bridge.connectionCount(), 0);
    }

    // Ids in a path come from the bridge's own replies: none may add a line to the request.
    void lineBreakInAPathAddsNoHeader()
    {
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        bridge.setDefaultReply({200, "[]"});
        HueBridge client({bridge.caCertificate()});
        const Outcome o = request(
            client, "PUT", bridge.address(), "api/k/lights/1\r\nX-Injected: 1\r\n/state", "{}");
        QCOMPARE(o.calls, 1);
        for (const FixtureBridge::Request &r : bridge.requests()) {
            QVERIFY(!r.hasHeader("X-Injected"));
            QVERIFY(!r.path.contains('\n') && !r.path.contains('\r'));
        }
    }

    void unreachableBridgeFails()
    {
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        const QString address = bridge.address();
        bridge.stop();
        HueBridge client({bridge.caCertificate()});
        const Outcome o = request(client, "GET", address, "api/secretkey/lights");
        QCOMPARE(o.calls, 1);
        QVERIFY(!o.result.ok);
        QVERIFY(!o.result.error.contains("secretkey"));
    }

    void stalledBridgeFailsAtDeadline_data()
    {
        QTest::addColumn<FixtureBridge::Reply>("stalled");
        FixtureBridge::Reply hanging {200, "{}"};
        hanging.neverReply = true;
        // Data keeps moving, so an inactivity time-out alone would wait for ever.
        FixtureBridge::Reply dripping {200, QByteArray(4096, ' ') + "{}"};
        dripping.dripIntervalMs = 20;
        QTest::newRow("never answers") << hanging;
        QTest::newRow("drips a byte every 20 ms") << dripping;
    }
    void stalledBridgeFailsAtDeadline()
    {
        QFETCH(FixtureBridge::Reply, stalled);
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        bridge.setDefaultReply({200, "[]"});
        HueBridge client({bridge.caCertificate()});
        // A first request opens the connection, so that the short deadline below is spent
        // waiting for the answer, not on the handshake of a loaded machine.
        QVERIFY(request(client, "GET", bridge.address(), "api").result.ok);
        bridge.setReply("GET", "/api/secretkey/lights", stalled);
        const Outcome o = request(client, bridge.address(),
            {BridgeRequest::Method::Get, "api/secretkey/lights", {}, true, 300});
        QCOMPARE(o.calls, 1);
        QVERIFY(o.onGuiThread);
        QVERIFY(!o.result.ok);
        QVERIFY2(o.result.error.contains("300 ms"), qPrintable(o.result.error));
        QVERIFY(!o.result.error.contains("secretkey"));
        QCOMPARE(bridge.requests().size(), 2);
        // The connection was given up, not left to the stalled reply.
        QTRY_COMPARE_WITH_TIMEOUT(bridge.abandonedRequests(), 1, 10000);
        // The next request needs a new handshake, which a short deadline would not allow on a
        // loaded machine.
        QVERIFY(
            request(client, bridge.address(), {BridgeRequest::Method::Get, "api", {}, true, 60000})
                .result.ok);
    }

    void parallelRequestsStayWithinLimit_data()
    {
        QTest::addColumn<int>("limit"); // 0: the default
        QTest::addColumn<int>("peak");
        QTest::newRow("default") << 0 << 3;
        QTest::newRow("one at a time") << 1 << 1;
    }
    void parallelRequestsStayWithinLimit()
    {
        QFETCH(int, limit);
        QFETCH(int, peak);
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        bridge.setDefaultReply({200, "[]", "application/json", 50});
        BridgeClientSettings settings;
        if (limit > 0)
            settings.maxParallelRequests = limit;
        HueBridge client({bridge.caCertificate()}, settings);
        int ok = 0;
        auto done = [&ok](const BridgeResult &r) { ok += r.ok ? 1 : 0; };
        for (int i = 0; i < 5; ++i)
            client.getString(bridge.address(), QString("api/k/lights/%1").arg(i), done);
        for (int i = 0; i < 4; ++i)
            client.putString(bridge.address(), QString("api/k/lights/%1/state").arg(i), "{}", done);
        QTRY_COMPARE_WITH_TIMEOUT(ok, 9, 20000);
        QCOMPARE(bridge.peakParallelRequests(), peak);
    }

    void writesGoAheadOfWaitingGets()
    {
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        bridge.setDefaultReply({200, "[]", "application/json", 50});
        // One at a time, so that the order of sending is the order of arrival.
        HueBridge client({bridge.caCertificate()}, {10000, 1});
        int calls = 0;
        auto done = [&calls](const BridgeResult &) { ++calls; };
        // One GET fills the limit, two more wait; the writes issued after them go first.
        for (int i = 0; i < 3; ++i)
            client.getString(bridge.address(), QString("api/k/lights/%1").arg(i), done);
        client.putString(bridge.address(), "api/k/lights/1/state", R"({"on":true})", done);
        client.postString(bridge.address(), "api/k/schedules", "{}", done);
        QTRY_COMPARE_WITH_TIMEOUT(calls, 5, 20000);
        QList<QByteArray> order;
        for (const FixtureBridge::Request &r : bridge.requests())
            order << r.method + ' ' + r.path;
        QCOMPARE(order,
            (QList<QByteArray> {"GET /api/k/lights/0", "PUT /api/k/lights/1/state",
                "POST /api/k/schedules", "GET /api/k/lights/1", "GET /api/k/lights/2"}));
    }

    void queuedWriteIsDeliveredWhenTheBridgeRecovers()
    {
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        FixtureBridge::Reply hanging {200, "{}"};
        hanging.neverReply = true;
        bridge.setDefaultReply(hanging);
        HueBridge client({bridge.caCertificate()}, {1000});
        QList<BridgeResult> gets;
        std::optional<BridgeResult> put;
        // More polls than connections a client would open, then the user's click.
        for (int i = 0; i < 6; ++i)
            client.getString(bridge.address(), QString("api/k/lights/%1").arg(i),
                [&gets](const BridgeResult &r) { gets << r; });
        // The write waits behind the held polls; its own deadline outlasts theirs.
        client.send(bridge.address(),
            {BridgeRequest::Method::Put, "api/k/groups/1/action", R"({"on":true})", true, 20000},
            [&put](const BridgeResult &r) { put = r; });
        QTRY_COMPARE_WITH_TIMEOUT(bridge.requests().size(), 3, 10000);
        bridge.setDefaultReply({200, R"([{"success":{}}])"});
        QTRY_VERIFY_WITH_TIMEOUT(put.has_value(), 20000);
        QVERIFY(put->ok);
        QTRY_COMPARE_WITH_TIMEOUT(gets.size(), 6, 20000);
        // The three the hanging bridge held failed at their deadline; the three that waited
        // behind them were given up unsent or answered once the bridge spoke again.
        int timedOut = 0;
        for (const BridgeResult &r : gets)
            timedOut += r.failure == BridgeFailure::TimedOut ? 1 : 0;
        QCOMPARE(timedOut, 3);
    }

    // A request that waited for the one connection behind a stalled one goes out when that one
    // fails at its deadline, and then has its own whole deadline.
    void aRequestThatWaitedHasItsWholeDeadline()
    {
        constexpr int Deadline = 2000;
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        bridge.setDefaultReply({200, "[]"});
        FixtureBridge::Reply hang;
        hang.neverReply = true;
        bridge.setReply("GET", "/api/k/lights", hang);
        FixtureBridge::Reply late {200, R"([{"success":{}}])"};
        late.delayMs = Deadline / 2;
        bridge.setReply("PUT", "/api/k/lights/1/state", late);
        HueBridge client({bridge.caCertificate()}, {Deadline, 1});
        // The connection is open first, so that the deadlines are spent on answers.
        QVERIFY(
            request(client, bridge.address(), {BridgeRequest::Method::Get, "api", {}, true, 60000})
                .result.ok);
        std::optional<BridgeResult> get;
        std::optional<BridgeResult> put;
        client.getString(
            bridge.address(), "api/k/lights", [&get](const BridgeResult &r) { get = r; });
        client.putString(bridge.address(), "api/k/lights/1/state", R"({"on":false})",
            [&put](const BridgeResult &r) { put = r; });
        QTRY_VERIFY_WITH_TIMEOUT(put.has_value(), 4 * Deadline);
        QVERIFY(get.has_value());
        QCOMPARE(get->failure, BridgeFailure::TimedOut);
        QVERIFY2(put->ok, qPrintable(put->error));
    }

    void waitingDuplicateGetsShareOneReply()
    {
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        bridge.setDefaultReply({200, "[]", "application/json", 50});
        bridge.setReply("GET", "/api/k/lights", {200, R"({"1":{}})"});
        HueBridge client({bridge.caCertificate()}, {10000, 1});
        QList<BridgeResult> results;
        auto done = [&results](const BridgeResult &r) { results << r; };
        client.getString(bridge.address(), "api/k/groups", done);
        // Polls piling up behind a slow request: one GET goes out for all of them.
        for (int i = 0; i < 4; ++i)
            client.getString(bridge.address(), "api/k/lights", done);
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 5, 20000);
        // A second completion would arrive before the sentinel's answer.
        QVERIFY(roundTripSentinel(client, bridge.address()));
        QCOMPARE(results.size(), 5);
        for (qsizetype i = 1; i < results.size(); ++i) {
            QVERIFY(results[i].ok);
            QCOMPARE(results[i].text(), QString(R"({"1":{}})"));
        }
        QCOMPARE(requestsBesidesSentinel(bridge).size(), 2);
    }

    void oversizedReplyIsCutOff_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("ok");
        constexpr qint64 MB = 1024 * 1024;
        QTest::newRow("256 MB, length declared") << 256 * MB << false << false;
        QTest::newRow("256 MB in chunks") << 256 * MB << true << false;
        QTest::newRow("2 MB in chunks is delivered") << 2 * MB << true << true;
    }
    void oversizedReplyIsCutOff()
    {
        QFETCH(qint64, size);
        QFETCH(bool, chunked);
        QFETCH(bool, ok);
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        FixtureBridge::Reply huge {200, {}, "application/json"};
        huge.generatedBodySize = size;
        huge.chunked = chunked;
        bridge.setReply("GET", "/api/secretkey/lights", huge);
        // Only the size may fail it, however loaded the machine.
        HueBridge client({bridge.caCertificate()}, {60000});
        const Outcome o = request(client, "GET", bridge.address(), "api/secretkey/lights");
        QCOMPARE(o.calls, 1);
        QCOMPARE(o.result.ok, ok);
        if (ok) {
            QCOMPARE(o.result.text().size(), size);
            return;
        }
        QVERIFY2(o.result.error.contains("8 MB"), qPrintable(o.result.error));
        QVERIFY(!o.result.error.contains("secretkey"));
        // Cut off while it was coming, not read to the end first. How far the bridge gets ahead
        // of the client depends on the kernel's socket buffers, which grow to tens of megabytes
        // on loopback, so only "not all of it" is certain.
        QTRY_COMPARE_WITH_TIMEOUT(bridge.abandonedRequests(), 1, 10000);
        QVERIFY2(bridge.generatedBytesSent() < size,
            qPrintable(QString::number(bridge.generatedBytesSent())));
    }

    void destroyedClientNeverCompletes()
    {
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        bridge.setDefaultReply({200, "[]", "application/json", 200});
        int calls = 0;
        {
            HueBridge client({bridge.caCertificate()}, {10000, 1});
            client.getString(bridge.address(), "api/k/lights", [&calls](auto &) { ++calls; });
            client.putString(
                bridge.address(), "api/k/lights/1/state", "{}", [&calls](auto &) { ++calls; });
            QTRY_COMPARE_WITH_TIMEOUT(bridge.requests().size(), 1, 10000);
        }
        // The request in flight is dropped with its connection; the waiting one never goes.
        QTRY_COMPARE_WITH_TIMEOUT(bridge.abandonedRequests(), 1, 10000);
        // A late completion, or the waiting request going out, would come before the answer
        // to a request another client sends now.
        HueBridge sentinelClient({bridge.caCertificate()});
        QVERIFY(roundTripSentinel(sentinelClient, bridge.address()));
        QCOMPARE(calls, 0);
        QCOMPARE(requestsBesidesSentinel(bridge).size(), 1);
    }

    void completesOnGuiThreadWhenCalledFromWorker()
    {
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        bridge.setDefaultReply({200, "{}"});
        HueBridge client({bridge.caCertificate()});
        std::atomic<int> calls {0};
        std::atomic<bool> allOnGui {true};
        const QString address = bridge.address();
        for (int i = 0; i < 3; ++i) {
            QThreadPool::globalInstance()->start([&, i] {
                auto done = [&](const BridgeResult &r) {
                    if (QThread::currentThread() != qApp->thread() || !r.ok)
                        allOnGui = false;
                    ++calls;
                };
                if (i == 0)
                    client.getString(address, "api/k/lights", done);
                else if (i == 1)
                    client.putString(address, "api/k/lights/1/state", "{}", done);
                else
                    client.getString("bad address", "api", [&](const BridgeResult &r) {
                        if (QThread::currentThread() != qApp->thread() || r.ok)
                            allOnGui = false;
                        ++calls;
                    });
            });
        }
        QTRY_COMPARE_WITH_TIMEOUT(calls.load(), 3, 20000);
        QThreadPool::globalInstance()->waitForDone();
        // A second completion would arrive before the sentinel's answer.
        QVERIFY(roundTripSentinel(client, address));
        QCOMPARE(calls.load(), 3);
        QVERIFY(allOnGui);
    }

    void connectionIsReused()
    {
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        bridge.setDefaultReply({200, "{}"});
        HueBridge client({bridge.caCertificate()});
        for (int i = 0; i < 3; ++i)
            QVERIFY(request(client, "GET", bridge.address(), "api/k/lights").result.ok);
        QCOMPARE(bridge.requests().size(), 3);
        QCOMPARE(bridge.connectionCount(), 1);
    }

    // A bridge closes a kept-alive connection when it pleases, at worst just as a request goes
    // out on it. A GET or PUT then goes once more on a new connection; only a connection that
    // fails its very first request, or a request closed on twice, is a failure.
    void connectionClosedByTheBridge_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("repeatable"); // a PUT that may not, a relative step say
        QTest::addColumn<bool>("warm"); // a first request has opened a connection to reuse
        QTest::addColumn<bool>("closedWhileIdle");
        QTest::addColumn<int>("closes"); // requests the bridge closes instead of answering
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("sent"); // times the request reached the bridge
        QTest::newRow("closed while idle")
            << QByteArray("GET") << true << true << true << 0 << true << 1;
        QTest::newRow("GET closed as it arrives")
            << QByteArray("GET") << true << true << false << 1 << true << 2;
        QTest::newRow("PUT closed as it arrives")
            << QByteArray("PUT") << true << true << false << 1 << true << 2;
        // A POST, and a write that may not go twice, are handed to the HTTP library so that it
        // cannot send them again: on a kept-alive connection the bridge closes as they arrive,
        // they fail.
        QTest::newRow("POST closed as it arrives")
            << QByteArray("POST") << false << true << false << 1 << false << 1;
        QTest::newRow("unrepeatable PUT closed as it arrives")
            << QByteArray("PUT") << false << true << false << 1 << false << 1;
        QTest::newRow("unrepeatable PUT after the connection closed while idle")
            << QByteArray("PUT") << false << true << true << 0 << true << 1;
        QTest::newRow("unrepeatable PUT on a new connection")
            << QByteArray("PUT") << false << false << false << 0 << true << 1;
        QTest::newRow("closed again on the new connection")
            << QByteArray("GET") << true << true << false << 2 << false << 2;
        QTest::newRow("closed on a new connection")
            << QByteArray("GET") << true << false << false << 1 << false << 1;
    }
    void connectionClosedByTheBridge()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, repeatable);
        QFETCH(bool, warm);
        QFETCH(bool, closedWhileIdle);
        QFETCH(int, closes);
        QFETCH(bool, ok);
        QFETCH(int, sent);
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        bridge.setDefaultReply({200, "[]"});
        HueBridge client({bridge.caCertificate()});
        if (warm)
            QVERIFY(request(client, "GET", bridge.address(), "api").result.ok);
        if (closedWhileIdle) {
            bridge.closeIdleConnections();
            // Closed on the bridge's side means its end has gone out over loopback, so the
            // client's next request finds the connection closed.
            QTRY_COMPARE_WITH_TIMEOUT(bridge.openConnections(), 0, 10000);
        }
        const QByteArray path = "/api/secretkey/lights/1/state";
        FixtureBridge::Reply closing;
        closing.closeWithoutAnswer = true;
        bridge.setReply(method, path, closing);
        int seen = 0;
        connect(&bridge, &FixtureBridge::requestReceived, &bridge,
            [&](const FixtureBridge::Request &r) {
                if (r.path == path && ++seen > closes)
                    bridge.setReply(method, path, {200, R"([{"success":{}}])"});
            });
        const BridgeRequest::Method m = method == "GET" ? BridgeRequest::Method::Get
            : method == "POST"                          ? BridgeRequest::Method::Post
                                                        : BridgeRequest::Method::Put;
        const Outcome o = request(client, bridge.address(),
            {m, QString::fromLatin1(path.mid(1)), R"({"on":true})", repeatable, 0});
        QCOMPARE(o.calls, 1);
        QCOMPARE(o.result.ok, ok);
        if (!ok)
            QVERIFY2(o.result.error.contains("closed the connection"), qPrintable(o.result.error));
        QVERIFY(!o.result.error.contains("secretkey"));
        QCOMPARE(seen, sent);
    }

    // Framing that leaves the end of a reply to guesswork fails, and the connection it came
    // on is not used again: the next request gets its own answer.
    void hostileFramingFailsCleanly_data()
    {
        QTest::addColumn<QByteArray>("raw");
        const QByteArray json = "application/json";
        const QByteArray twenty = R"({"1":{},"2":{},"3":1})";
        QTest::newRow("length and chunks") << QByteArray(
            "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"
            "2\r\n{}\r\n0\r\n\r\n");
        QTest::newRow("two different lengths")
            << "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: "
                + QByteArray::number(twenty.size()) + "\r\n\r\n" + twenty;
        QTest::newRow("chunks in HTTP/1.0") << QByteArray(
            "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n");
        QTest::newRow("folded header")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json;\r\n charset=utf-8\r\n"
                          "Content-Length: 2\r\n\r\n{}");
        QTest::newRow("HTTP/1.7") << QByteArray("HTTP/1.7 200 OK\r\nContent-Length: 2\r\n\r\n{}");
        QTest::newRow("hexadecimal prefix on a chunk size") << QByteArray(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0x2\r\n{}\r\n0\r\n\r\n");
        QTest::newRow("signed length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: +2\r\n\r\n{}");
        QTest::newRow("another transfer coding") << QByteArray(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n");
        QTest::newRow("field without a name")
            << QByteArray("HTTP/1.1 200 OK\r\n: x\r\nContent-Length: 2\r\n\r\n{}");
        QTest::newRow("blank inside a field name")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length : 2\r\n\r\n{}");
    }
    void hostileFramingFailsCleanly()
    {
        QFETCH(QByteArray, raw);
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        FixtureBridge::Reply hostile;
        hostile.raw = raw;
        bridge.setReply("GET", "/api/k/lights", hostile);
        bridge.setReply("GET", "/api/k/groups", {200, R"({"g":{}})"});
        HueBridge client({bridge.caCertificate()});
        const Outcome o = request(client, "GET", bridge.address(), "api/k/lights");
        QCOMPARE(o.calls, 1);
        QVERIFY(!o.result.ok);
        QVERIFY2(o.result.failure == BridgeFailure::BadReply, qPrintable(o.result.error));
        const Outcome next = request(client, "GET", bridge.address(), "api/k/groups");
        QVERIFY2(next.result.ok, qPrintable(next.result.error));
        QCOMPARE(next.result.text(), QString(R"({"g":{}})"));
    }

    // A bridge that never stops sending parts of a head: the cap or the limit on interim
    // replies ends it long before the deadline.
    void endlessHeadsFailAtTheCap_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("repeated");
        QTest::newRow("interim replies")
            << QByteArray() << QByteArray("HTTP/1.1 100 Continue\r\n\r\n");
        QTest::newRow("interim replies with fields")
            << QByteArray() << QByteArray("HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n");
        QTest::newRow("fields") << QByteArray("HTTP/1.1 200 OK\r\n") << QByteArray("X-A: 1\r\n");
        QTest::newRow("trailers") << QByteArray(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n")
                                  << QByteArray("X-Trailer: 1\r\n");
        QTest::newRow("one endless field")
            << QByteArray("HTTP/1.1 200 OK\r\nX-A: ") << QByteArray("a");
    }
    void endlessHeadsFailAtTheCap()
    {
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, repeated);
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        FixtureBridge::Reply flood;
        flood.raw = start;
        flood.rawRepeat = repeated;
        flood.rawRepeatBytes = 256 * 1024 * 1024;
        bridge.setReply("GET", "/api/k/lights", flood);
        HueBridge client({bridge.caCertificate()}, {30000});
        const Outcome o = request(client, "GET", bridge.address(), "api/k/lights");
        QCOMPARE(o.calls, 1);
        QVERIFY(!o.result.ok);
        QVERIFY2(o.result.failure == BridgeFailure::BadReply, qPrintable(o.result.error));
        QTRY_COMPARE_WITH_TIMEOUT(bridge.abandonedRequests(), 1, 10000);
        QVERIFY2(bridge.generatedBytesSent() < flood.rawRepeatBytes,
            qPrintable(QString::number(bridge.generatedBytesSent())));
    }

    void idsStayInsideTheirPathSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("segment");
        QTest::newRow("plain") << "12" << QByteArray("12");
        QTest::newRow("#") << "1#" << QByteArray("1%23");
        QTest::newRow("?") << "1?on=1" << QByteArray("1%3Fon%3D1");
        QTest::newRow("/") << "1/../2" << QByteArray("1%2F..%2F2");
        QTest::newRow("..") << ".." << QByteArray("%2E%2E");
        QTest::newRow("%") << "1%2F" << QByteArray("1%252F");
        QTest::newRow("blank and non-ASCII")
            << QString::fromUtf8("a b\xc3\xbc") << QByteArray("a%20b%C3%BC");
    }
    void idsStayInsideTheirPathSegment()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, segment);
        QCOMPARE(HueBridge::pathSegment(id).toLatin1(), segment);
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        bridge.setDefaultReply({200, "[]"});
        HueBridge client({bridge.caCertificate()});
        const QString endpoint = "api/k/lights/" + HueBridge::pathSegment(id) + "/state";
        QVERIFY(request(client, "PUT", bridge.address(), endpoint, R"({"on":true})").result.ok);
        QCOMPARE(bridge.requests().size(), 1);
        QCOMPARE(bridge.requests().constFirst().path, "/api/k/lights/" + segment + "/state");
    }

    // A path handed over unencoded still reaches its target whole: "#" and "?" do not end it.
    void marksInAPathDoNotEndIt()
    {
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        bridge.setDefaultReply({200, "[]"});
        HueBridge client({bridge.caCertificate()});
        QVERIFY(request(client, "PUT", bridge.address(), "api/k/lights/1#/state", "{}").result.ok);
        QVERIFY(request(client, "PUT", bridge.address(), "api/k/lights/2?x/state", "{}").result.ok);
        QCOMPARE(bridge.requests().size(), 2);
        QCOMPARE(bridge.requests().at(0).path, QByteArray("/api/k/lights/1%23/state"));
        QCOMPARE(bridge.requests().at(1).path, QByteArray("/api/k/lights/2%3Fx/state"));
    }

    void bundledCertificatesAreTheTwoPins()
    {
        QCOMPARE(HueBridge::bundledCertificates().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestHueBridge)
#include "tst_huebridge.moc"

/*
 * Unit tests of Hue bridge discovery: parsing the cloud endpoint's JSON reply, picking an IPv4
 * address out of raw socket-address records, the ZeroConf callbacks, the bounded HTTPS fetch, and
 * detectBridge's cloud-then-mDNS sequence with its cancellation. A FixtureBridge serves HTTPS on
 * loopback, and settingsFor points DiscoverySettings at it with the fixture's CA and verify name.
 * Calls that wait run through onPoolThread, because the code refuses to wait on the GUI thread,
 * while the test thread keeps processing events so the fixture can answer. LineSink gathers the
 * in-app log, LogCapture the system-log lines and StdoutCapture the console. initTestCase points
 * the system bus at a socket that does not exist, so the mDNS stage never reaches a real daemon.
 */
#include "FixtureBridge.h"
#include "LanterlyConfig.h"
#include "StdoutCapture.h"
#include "bridge/HueDiscovery.h"
#include "bridge/ZeroConf.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>
#include <arpa/inet.h>
#include <chrono>
#include <future>
#include <memory>
#include <netinet/in.h>

namespace {

// System-log lines of the application, whatever thread wrote them.
class LogCapture
{
public:
    // Clears the shared lines under the lock before installing the handler, so lines from an
    // earlier capture never leak into this one; the old handler is kept so the destructor can
    // restore it.
    LogCapture()
    {
        QMutexLocker locker(&s_mutex);
        s_lines.clear();
        m_previous = qInstallMessageHandler(handler);
    }
    // Restores the handler that was active before; the captured lines stay in the static list
    // until the next LogCapture clears them.
    ~LogCapture() { qInstallMessageHandler(m_previous); }

    // Returns a copy taken under the lock, so the test can read it while pool threads may still be
    // logging.
    static QStringList lines()
    {
        QMutexLocker locker(&s_mutex);
        return s_lines;
    }

private:
    // A Qt message handler is a plain function pointer with nothing captured, which is why the
    // list and its mutex are static. Only info messages of the application's main category are
    // kept; every other message is dropped and not passed on to the previous handler.
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
    {
        // The category is compared as a C string; the macro must expand to a string literal for
        // the concatenation with ".main" to compile.
        if (type == QtInfoMsg && qstrcmp(context.category, LANTERLY_APP_ID ".main") == 0) {
            QMutexLocker locker(&s_mutex);
            s_lines.append(msg);
        }
    }

    QtMessageHandler m_previous = nullptr;
    static inline QMutex s_mutex;
    static inline QStringList s_lines;
};

// What a search tells the in-app log, from whatever thread it runs on.
class LineSink
{
public:
    // The callback captures the shared state by value, so it keeps that state alive after being
    // copied into a pool task, and every copy appends to the same list.
    DiscoveryLog log()
    {
        return [state = m_state](const QString &line) {
            QMutexLocker locker(&state->mutex);
            state->lines.append(line);
        };
    }
    // Copies the list under the mutex, because the search may still be writing from its pool
    // thread.
    QStringList lines() const
    {
        QMutexLocker locker(&m_state->mutex);
        return m_state->lines;
    }

private:
    struct State
    {
        QMutex mutex;
        QStringList lines;
    };
    // Shared, so the sink and every callback handed out by log() see one list.
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Runs fn on a pool thread, as the program does, while this thread keeps serving the fixture.
template<typename F> auto onPoolThread(F fn) -> decltype(fn())
{
    using R = decltype(fn());
    // The task sits in a shared_ptr because QThreadPool::start needs a copyable callable, while
    // std::packaged_task can only be moved.
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    std::future<R> result = task->get_future();
    QThreadPool::globalInstance()->start([task] { (*task)(); });
    // Waits in 5 ms slices and processes events between them. Blocking on get() would stop this
    // thread's event loop, so the fixture bridge could never answer and timers such as the cancel
    // in detectBridgeEndsAtOnce would never fire.
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // get() rethrows anything fn threw on the pool thread.
    return result.get();
}

// Builds the raw sockaddr_in bytes of an address record, with the port in network order via htons,
// for feeding resolveIPv4 and the ZeroConf callbacks.
QByteArray ipv4Record(const char *dotted, quint16 port = 443)
{
    sockaddr_in in {};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    inet_pton(AF_INET, dotted, &in.sin_addr);
    return QByteArray(reinterpret_cast<const char *>(&in), sizeof in);
}

// The IPv6 counterpart, zero-initialised so flow info and scope id are zero; the port is fixed at
// 443.
QByteArray ipv6Record(const char *text)
{
    sockaddr_in6 in6 {};
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(443);
    inet_pton(AF_INET6, text, &in6.sin6_addr);
    return QByteArray(reinterpret_cast<const char *>(&in6), sizeof in6);
}

} // namespace

// QtTest runs initTestCase once before the other private slots, which then run in declaration
// order; the data slots supply rows to the slot of the same name.
class TestDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void parseResponse_data();
    void parseResponse();
    void resolveIPv4_data();
    void resolveIPv4();
    void zeroConfCountsFirstServiceOnly();
    void zeroConfResolvedAddresses_data();
    void zeroConfResolvedAddresses();

    void fetchStringReturnsBody_data();
    void fetchStringReturnsBody();
    void fetchStringRefusesUntrustedCertificate();
    void fetchStringIsBounded();
    void waitingCallsRefuseTheGuiThread();
    void fetchStringOfNoUrl_data();
    void fetchStringOfNoUrl();

    void detectBridgeTakesCloudAddress();
    void detectBridgeWithoutInAppLogTellsTheConsoleOnce();
    void detectBridgeFallsBackWithoutDaemon_data();
    void detectBridgeFallsBackWithoutDaemon();
    void detectBridgeEndsAtOnce_data();
    void detectBridgeEndsAtOnce();
    void discoverySettingsDefaultToTheProgramsValues();

private:
    DiscoverySettings settingsFor(const FixtureBridge &bridge) const;

    QTemporaryDir m_dir;
    // Held for the whole run, so the port stays reserved and no other socket can start listening
    // on it.
    QTcpSocket m_refusing; // bound, never listening: connections to its port are refused
};

void TestDiscovery::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Port 0 lets the system pick a free port; the socket is bound but never listens, so
    // connecting to it is refused.
    QVERIFY(m_refusing.bind(QHostAddress::LocalHost, 0));
    // Whatever reaches the mDNS stage here finds no daemon: never the machine's own.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + QFile::encodeName(m_dir.filePath("no-bus")));
}

// Settings aimed at one fixture. Twenty polls 1 ms apart keep any polling short unless a test sets
// the program's interval back.
DiscoverySettings TestDiscovery::settingsFor(const FixtureBridge &bridge) const
{
    DiscoverySettings o;
    o.endpointUrl = QStringLiteral("https://%1/").arg(bridge.address());
    // The fixture's CA is added next to the system roots; fetchStringRefusesUntrustedCertificate
    // removes it to show a fetch fails without it.
    o.extraCaCertificates = {bridge.caCertificate()};
    // The fixture's certificate names a bridge id, not its loopback address.
    o.peerVerifyName = TestCertificates::bridgeId();
    o.pollCount = 20;
    o.pollIntervalMs = 1;
    return o;
}

// Rows pinning the parser's contract. Only the first array entry supplies an address, and it must
// split on dots into exactly four pieces whose contents are not checked. A known member of the
// wrong type, such as id or port, rejects the reply in any entry. Null members count as absent,
// and anything that is not a JSON array yields no value.
void TestDiscovery::parseResponse_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("expected"); // null: no value

    // Default-constructed, so isNull() is true; an empty literal would not be null, and its row
    // would expect a value.
    const QString none;
    QTest::newRow("four pieces")
        << R"([{"id":"001788fffe123456","internalipaddress":"192.168.1.2","port":443}])"
        << "192.168.1.2";
    // "1..2.3" splits into "1", "", "2" and "3": four pieces, so it is accepted.
    QTest::newRow("empty pieces count") << R"([{"internalipaddress":"1..2.3"}])"
                                        << "1..2.3";
    QTest::newRow("pieces not examined") << R"([{"internalipaddress":"a.b.c.d"}])"
                                         << "a.b.c.d";
    QTest::newRow("three pieces") << R"([{"internalipaddress":"192.168.1"}])" << none;
    QTest::newRow("five pieces") << R"([{"internalipaddress":"192.168.1.2.3"}])" << none;
    QTest::newRow("empty address") << R"([{"internalipaddress":""}])" << none;
    QTest::newRow("no address") << R"([{"id":"x","port":443}])" << none;
    QTest::newRow("null address") << R"([{"internalipaddress":null}])" << none;
    QTest::newRow("null members are absent")
        << R"([{"id":null,"internalipaddress":"10.0.0.7","port":null}])"
        << "10.0.0.7";
    QTest::newRow("other members ignored")
        << R"([{"internalipaddress":"10.0.0.7","name":{"deep":[1]}}])"
        << "10.0.0.7";
    // The first entry has no address, so no value results even though the second entry has one.
    QTest::newRow("second entry ignored")
        << R"([{"id":"a"},{"internalipaddress":"192.168.1.3"}])" << none;
    QTest::newRow("first entry wins")
        << R"([{"internalipaddress":"192.168.1.2"},{"internalipaddress":"192.168.1.3"}])"
        << "192.168.1.2";
    QTest::newRow("port as text") << R"([{"internalipaddress":"192.168.1.2","port":"80"}])" << none;
    QTest::newRow("port fractional")
        << R"([{"internalipaddress":"192.168.1.2","port":80.5}])" << none;
    // JSON numbers are doubles; 443.0 has an integral value and passes, while 80.5 does not.
    QTest::newRow("port integral as float")
        << R"([{"internalipaddress":"192.168.1.2","port":443.0}])"
        << "192.168.1.2";
    QTest::newRow("port as Boolean")
        << R"([{"internalipaddress":"192.168.1.2","port":true}])" << none;
    QTest::newRow("id as number") << R"([{"id":7,"internalipaddress":"192.168.1.2"}])" << none;
    QTest::newRow("address as number") << R"([{"internalipaddress":19216812}])" << none;
    // The first entry is valid, yet a string port in the second entry rejects the whole reply:
    // every entry is type-checked.
    QTest::newRow("bad type in second entry")
        << R"([{"internalipaddress":"192.168.1.2"},{"port":"x"}])" << none;
    QTest::newRow("null entry") << R"([null])" << none;
    QTest::newRow("entry not an object") << R"(["192.168.1.2"])" << none;
    QTest::newRow("empty array") << "[]" << none;
    QTest::newRow("object, not an array") << R"({"internalipaddress":"192.168.1.2"})" << none;
    QTest::newRow("empty text") << "" << none;
    QTest::newRow("not JSON") << "<html>502 Bad Gateway</html>" << none;
    // Text after the array makes the document invalid, so the valid leading array does not count.
    QTest::newRow("trailing garbage") << R"([{"internalipaddress":"192.168.1.2"}] x)" << none;
}

// Presence is compared first; the value is compared only when one was returned.
void TestDiscovery::parseResponse()
{
    QFETCH(QString, json);
    QFETCH(QString, expected);
    const std::optional<QString> got = parseHueDiscoveryResponse(json);
    QCOMPARE(got.has_value(), !expected.isNull());
    if (got)
        QCOMPARE(*got, expected);
}

// Records as the mDNS layer delivers them: the first IPv4 record in list order wins, and IPv6 and
// empty records are skipped.
void TestDiscovery::resolveIPv4_data()
{
    QTest::addColumn<QList<QByteArray>>("records");
    QTest::addColumn<QString>("expected"); // null: no value

    const QByteArray v4 = ipv4Record("192.168.1.20");
    const QByteArray v6 = ipv6Record("fe80::217:88ff:fe12:3456");
    QByteArray oversized = ipv4Record("10.1.2.3");
    oversized.append(200, '\x7f'); // cut to a socket-address storage
    QByteArray familyOnly(2, '\0');
    const sa_family_t inet = AF_INET;
    std::memcpy(familyOnly.data(), &inet, sizeof inet); // the rest reads as zeros

    QTest::newRow("IPv6 then IPv4") << QList<QByteArray> {v6, v4} << "192.168.1.20";
    QTest::newRow("IPv4 then IPv6") << QList<QByteArray> {v4, v6} << "192.168.1.20";
    QTest::newRow("first IPv4 wins")
        << QList<QByteArray> {ipv4Record("10.0.0.1"), v4} << "10.0.0.1";
    QTest::newRow("only IPv6") << QList<QByteArray> {v6} << QString();
    QTest::newRow("none") << QList<QByteArray> {} << QString();
    QTest::newRow("empty record skipped") << QList<QByteArray> {QByteArray(), v4} << "192.168.1.20";
    QTest::newRow("longer than storage") << QList<QByteArray> {oversized} << "10.1.2.3";
    QTest::newRow("short record zero-filled") << QList<QByteArray> {familyOnly} << "0.0.0.0";
}

void TestDiscovery::resolveIPv4()
{
    QFETCH(QList<QByteArray>, records);
    QFETCH(QString, expected);
    const std::optional<QString> got = ZeroConf::resolveIPv4(records);
    QCOMPARE(got.has_value(), !expected.isNull());
    if (got)
        QCOMPARE(*got, expected);
}

// A second service reported after the first changes nothing: the kept service, the status and the
// single console line all stay those of the first.
void TestDiscovery::zeroConfCountsFirstServiceOnly()
{
    ZeroConf zeroConf;
    QCOMPARE(zeroConf.status(), 0L);
    NetworkService first;
    first.name = QStringLiteral("Hue Bridge - 1A2B3C");
    first.type = QStringLiteral("_hue._tcp.");
    NetworkService second = first;
    second.name = QStringLiteral("Hue Bridge - 4D5E6F");

    StdoutCapture out;
    zeroConf.netServiceBrowser(*zeroConf.browser(), first, true);
    // No daemon here, so the resolution fails at once: the search stays at "resolving".
    const long statusAfterFirst = zeroConf.status();
    zeroConf.netServiceBrowser(*zeroConf.browser(), second, false);
    QCOMPARE(statusAfterFirst, 2L);
    QCOMPARE(out.finish(), QStringLiteral("Found: Hue Bridge - 1A2B3C ...not sure if online?\n"));
    QVERIFY(zeroConf.service().has_value());
    QCOMPARE(zeroConf.service()->name, first.name);
    QCOMPARE(zeroConf.status(), 2L);
    QCOMPARE(zeroConf.foundIp(), QString());
}

// A record list with an IPv4 address leads to status 200 and that address in foundIp; without one,
// foundIp stays empty and the status is 400. Each case prints the resolve line first.
void TestDiscovery::zeroConfResolvedAddresses_data()
{
    QTest::addColumn<QList<QByteArray>>("addresses");
    QTest::addColumn<long>("status");
    QTest::addColumn<QString>("foundIp");
    QTest::addColumn<QString>("console");

    const QByteArray v4 = ipv4Record("192.168.1.20");
    const QByteArray v6 = ipv6Record("fe80::217:88ff:fe12:3456");
    const QString resolved = QStringLiteral("[zeroconf] netServiceDidResolveAddress\n");
    QTest::newRow("IPv6 and IPv4") << QList<QByteArray> {v6, v4} << 200L << "192.168.1.20"
                                   << resolved + "Found IPV4: 192.168.1.20\n";
    QTest::newRow("only IPv6") << QList<QByteArray> {v6} << 400L << ""
                               << resolved + "Did not find IPV4 address\n";
    QTest::newRow("no addresses") << QList<QByteArray> {} << 400L << ""
                                  << resolved + "Did not find IPV4 address\n";
}

void TestDiscovery::zeroConfResolvedAddresses()
{
    QFETCH(QList<QByteArray>, addresses);
    QFETCH(long, status);
    QFETCH(QString, foundIp);
    QFETCH(QString, console);

    ZeroConf zeroConf;
    // Starts from status 2, the value zeroConfCountsFirstServiceOnly shows after a service is
    // found.
    zeroConf.setStatus(2);
    NetworkService service;
    service.name = QStringLiteral("Hue Bridge - 1A2B3C");
    service.addresses = addresses;
    StdoutCapture out;
    zeroConf.netServiceDidResolveAddress(service);
    QCOMPARE(out.finish(), console);
    QCOMPARE(zeroConf.status(), status);
    QCOMPARE(zeroConf.foundIp(), foundIp);
}

// fetchString returns the body whatever the HTTP status. A body that is not valid UTF-8, and an
// empty body, both come back as an empty string.
void TestDiscovery::fetchStringReturnsBody_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    QTest::newRow("reply") << 200 << QByteArray(R"([{"internalipaddress":"192.168.1.2"}])")
                           << R"([{"internalipaddress":"192.168.1.2"}])";
    QTest::newRow("UTF-8") << 200 << QByteArray("Lampe \xc3\xbc")
                           << QString::fromUtf8("Lampe \xc3\xbc");
    QTest::newRow("error status keeps its body") << 503 << QByteArray("busy") << "busy";
    QTest::newRow("no body") << 204 << QByteArray() << "";
    // The trailing bytes are not valid UTF-8, so the whole body is discarded and no partial text
    // is returned.
    QTest::newRow("not UTF-8") << 200 << QByteArray("ab\xff\xfe") << "";
}

void TestDiscovery::fetchStringReturnsBody()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    FixtureBridge bridge;
    QVERIFY(bridge.start());
    bridge.setReply("GET", "/", {status, body, "application/json", 0, false});
    const DiscoverySettings settings = settingsFor(bridge);

    const QString got
        = onPoolThread([settings] { return fetchString(settings.endpointUrl, settings); });
    QCOMPARE(got, expected);
    // Exactly one request: the fetch does not retry after a reply.
    QCOMPARE(bridge.requests().size(), 1);
    QCOMPARE(bridge.requests().first().method, QByteArray("GET"));
    QCOMPARE(bridge.requests().first().path, QByteArray("/"));
}

// Without the fixture's CA the TLS handshake fails, so the request never reaches the server's HTTP
// layer and nothing is recorded.
void TestDiscovery::fetchStringRefusesUntrustedCertificate()
{
    FixtureBridge bridge;
    QVERIFY(bridge.start());
    bridge.setReply("GET", "/", {200, "[]", "application/json", 0, false});
    DiscoverySettings o = settingsFor(bridge);
    o.extraCaCertificates.clear(); // only the system's roots: the test root is not among them

    QCOMPARE(onPoolThread([o] { return fetchString(o.endpointUrl, o); }), QString());
    QVERIFY(bridge.requests().isEmpty());
}

// The server accepts but never answers; fetchTimeoutMs must end the fetch with an empty result.
void TestDiscovery::fetchStringIsBounded()
{
    FixtureBridge bridge;
    QVERIFY(bridge.start());
    FixtureBridge::Reply hang;
    hang.neverReply = true;
    bridge.setDefaultReply(hang);
    DiscoverySettings o = settingsFor(bridge);
    // Well under the 10 s default, yet room for the connection to be accepted on a loaded
    // machine under the sanitizers (a TLS handshake there can take seconds): the bound must
    // strike while the server says nothing.
    o.fetchTimeoutMs = 5000;

    QCOMPARE(onPoolThread([o] { return fetchString(o.endpointUrl, o); }), QString());
    // Shows that the connection was really accepted, so the empty result came from the time bound
    // while the server stayed silent, not from a failed connect. QTRY keeps processing events
    // while it waits.
    QTRY_VERIFY_WITH_TIMEOUT(bridge.connectionCount() >= 1, 10000);
}

// The test thread is the application's main thread, which the code treats as the GUI thread even
// under a GUI-less main.
void TestDiscovery::waitingCallsRefuseTheGuiThread()
{
    // Both would wait in place; called on the GUI thread they refuse at once and the endpoint
    // is never asked.
    FixtureBridge bridge;
    QVERIFY(bridge.start());
    bridge.setReply(
        "GET", "/", {200, R"([{"internalipaddress":"10.0.0.2"}])", "application/json", 0, false});
    const DiscoverySettings settings = settingsFor(bridge);

    QString error;
    // The reason for the refusal is returned through the error out-parameter, while the result is
    // empty.
    QCOMPARE(fetchString(settings.endpointUrl, settings, CancelToken(), &error), QString());
    QVERIFY2(error.contains(QLatin1String("GUI thread")), qPrintable(error));

    LineSink inApp;
    // Without an error parameter, detectBridge reports the refusal through its in-app log.
    QCOMPARE(detectBridge(settings, CancelToken(), inApp.log()), QString());
    QVERIFY(inApp.lines().join('\n').contains(QLatin1String("GUI thread")));

    // Lets any pending connection reach the fixture before counting, so a count of zero means none
    // was attempted.
    QCoreApplication::processEvents();
    QCOMPARE(bridge.connectionCount(), 0);
}

// An empty address, a malformed URL and a refused port must all come back empty rather than hang
// or throw.
void TestDiscovery::fetchStringOfNoUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << "";
    QTest::newRow("not a URL") << "http://[::1";
    QTest::newRow("nothing listening")
        << QStringLiteral("https://127.0.0.1:%1/").arg(m_refusing.localPort());
}

void TestDiscovery::fetchStringOfNoUrl()
{
    QFETCH(QString, address);
    // Default settings carry no extra CA and point nowhere else; only the address under test
    // matters here.
    QCOMPARE(
        onPoolThread([address] { return fetchString(address, DiscoverySettings()); }), QString());
}

// A successful cloud reply ends the search after a single request; the mDNS stage never starts.
void TestDiscovery::detectBridgeTakesCloudAddress()
{
    FixtureBridge bridge;
    QVERIFY(bridge.start());
    const QByteArray reply
        = R"([{"id":"001788fffe123456","internalipaddress":"192.168.1.2","port":443}])";
    bridge.setReply("GET", "/", {200, reply, "application/json", 0, false});
    const DiscoverySettings settings = settingsFor(bridge);

    LineSink inApp;
    StdoutCapture out;
    const QString ip
        = onPoolThread([settings, sink = inApp.log()] { return detectBridge(settings, {}, sink); });
    const QString console = out.finish();

    QCOMPARE(ip, QStringLiteral("192.168.1.2"));
    // The in-app log shows its lines on the console itself: here only the reply is printed.
    QCOMPARE(console, QString::fromUtf8(reply) + '\n');
    const QStringList expected {"[detectBridge] Starting discovery process...",
        "[detectBridge] [SUCCESS] Found at: 192.168.1.2"};
    QCOMPARE(inApp.lines(), expected);
    QCOMPARE(bridge.requests().size(), 1);
    QCOMPARE(bridge.requests().first().path, QByteArray("/"));
}

// Passing an empty log callback makes detectBridge write to the console. Each console line reaches
// the system log exactly once, with the raw reply between the start and success lines.
void TestDiscovery::detectBridgeWithoutInAppLogTellsTheConsoleOnce()
{
    FixtureBridge bridge;
    QVERIFY(bridge.start());
    const QByteArray reply = R"([{"internalipaddress":"192.168.1.2"}])";
    bridge.setReply("GET", "/", {200, reply, "application/json", 0, false});
    const DiscoverySettings settings = settingsFor(bridge);

    // Every console line passes the system log's category, each once.
    LogCapture log;
    QCOMPARE(onPoolThread([settings] { return detectBridge(settings, {}, {}); }),
        QStringLiteral("192.168.1.2"));
    QCOMPARE(log.lines(),
        QStringList({"[detectBridge] Starting discovery process...", QString::fromUtf8(reply),
            "[detectBridge] [SUCCESS] Found at: 192.168.1.2"}));
}

// Replies from which the cloud stage gets no address: the test expects each one to lead on to the
// mDNS stage.
void TestDiscovery::detectBridgeFallsBackWithoutDaemon_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("empty array") << QByteArray("[]");
    QTest::newRow("first entry unusable, second usable")
        << QByteArray(R"([{"internalipaddress":"192.168.1"},{"internalipaddress":"192.168.1.3"}])");
    QTest::newRow("error page") << QByteArray("<html>Too Many Requests</html>");
}

void TestDiscovery::detectBridgeFallsBackWithoutDaemon()
{
    QFETCH(QByteArray, reply);
    FixtureBridge bridge;
    QVERIFY(bridge.start());
    bridge.setReply("GET", "/", {200, reply, "application/json", 0, false});
    DiscoverySettings settings = settingsFor(bridge);
    // With the program's 500 ms interval, a poll made after the mDNS failure would show up as a
    // ZeroConf Status line.
    settings.pollIntervalMs = 500; // the program's: a poll after the failure would show in time

    LineSink inApp;
    StdoutCapture out;
    const QString ip
        = onPoolThread([settings, sink = inApp.log()] { return detectBridge(settings, {}, sink); });
    const QString console = out.finish();

    QCOMPARE(ip, QString());
    QCOMPARE(console, QString::fromUtf8(reply) + '\n');
    // The in-app log gets every line, the reason for the failure included.
    const QStringList lines = inApp.lines();
    QStringList expected {"[detectBridge] Starting discovery process...",
        "[detectBridge] [FAILED] No bridge found.", "[detectBridge] Trying ZeroConf..."};
    // The fourth line carries a system-specific reason after its prefix, so only the first three
    // lines are compared exactly.
    QCOMPARE(lines.mid(0, 3), expected);
    QVERIFY2(lines.value(3).startsWith("[zeroconf] mDNS search unavailable: "),
        qPrintable(lines.value(3)));
    // The missing daemon is told once, and a search that cannot run is not polled.
    QCOMPARE(lines.mid(4),
        QStringList({"[detectBridge] ZeroConf started...",
            "[detectBridge] [FAILED] ZeroConf giving up..."}));
}

// "hanging" keeps the fixture URL, whose default reply never comes; "silent" and "refusing" are
// swapped in by the test. A cancel delay of 0 cancels before the search starts.
void TestDiscovery::detectBridgeEndsAtOnce_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<int>("cancelAfterMs"); // -1: not cancelled
    QTest::addColumn<QString>("lastLine");

    // With the program's bound (10 s) and polls (20 x 0.5 s): anything that ends in time ends
    // because of the cancel or the missing daemon, not a bound.
    QTest::newRow("endpoint never answers, cancelled")
        << "hanging" << 300 << "[detectBridge] Cancelled.";
    QTest::newRow("endpoint never speaks TLS, cancelled")
        << "silent" << 300 << "[detectBridge] Cancelled.";
    QTest::newRow("endpoint refuses, no daemon")
        << "refusing" << -1 << "[detectBridge] [FAILED] ZeroConf giving up...";
    QTest::newRow("endpoint refuses, cancelled first")
        << "refusing" << 0 << "[detectBridge] Cancelled.";
}

void TestDiscovery::detectBridgeEndsAtOnce()
{
    QFETCH(QString, endpoint);
    QFETCH(int, cancelAfterMs);
    QFETCH(QString, lastLine);

    FixtureBridge bridge;
    QVERIFY(bridge.start());
    FixtureBridge::Reply hang;
    hang.neverReply = true;
    bridge.setDefaultReply(hang);
    QTcpServer silent; // accepts connections and never says a word
    QVERIFY(silent.listen(QHostAddress::LocalHost));

    DiscoverySettings settings = settingsFor(bridge);
    // settingsFor sets a 1 ms interval; this restores the program's value so the polls would take
    // the full 20 × 500 ms = 10 s.
    settings.pollIntervalMs = DiscoverySettings().pollIntervalMs;
    // Confirms the fetch bound is still 10 s, so finishing under 5 s proves the cancel or the
    // missing daemon ended the search.
    QCOMPARE(settings.fetchTimeoutMs, 10000);
    if (endpoint == "silent")
        settings.endpointUrl = QStringLiteral("https://127.0.0.1:%1/").arg(silent.serverPort());
    else if (endpoint == "refusing")
        settings.endpointUrl = QStringLiteral("https://127.0.0.1:%1/").arg(m_refusing.localPort());

    // The task captures a copy of this token, and the test expects cancel() on this one to reach
    // the search through that copy.
    const CancelToken cancel;
    QElapsedTimer sinceCancel;
    if (cancelAfterMs == 0) {
        cancel.cancel();
        sinceCancel.start();
    } else if (cancelAfterMs > 0) {
        // The timer fires on this thread only because onPoolThread keeps processing events while
        // the search runs.
        QTimer::singleShot(cancelAfterMs, this, [&] {
            sinceCancel.start();
            cancel.cancel();
        });
    }
    QElapsedTimer total;
    total.start();
    LineSink inApp;
    StdoutCapture out;
    const QString ip = onPoolThread(
        [settings, cancel, sink = inApp.log()] { return detectBridge(settings, cancel, sink); });
    out.finish();
    // Cancelled rows are timed from the cancel, the others from the start; sinceCancel is never
    // started when there is no cancel.
    const qint64 elapsed = cancelAfterMs >= 0 ? sinceCancel.elapsed() : total.elapsed();

    QCOMPARE(ip, QString());
    // A cancel must end the search at once, not after the fetch's ten seconds. Without one, a
    // refused endpoint and no daemon must end it long before the 20 polls of half a second it
    // used to wait out. The bound leaves room for a busy machine and the sanitizers.
    QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
    QCOMPARE(inApp.lines().last(), lastLine);
    if (cancelAfterMs == 0)
        QCOMPARE(bridge.connectionCount(), 0);
    // A refused endpoint with no daemon reports the cloud failure exactly once in the in-app log.
    if (endpoint == "refusing" && cancelAfterMs < 0)
        QVERIFY2(inApp.lines().filter("Cloud discovery failed: ").size() == 1,
            qPrintable(inApp.lines().join('\n')));
}

// Pins the defaults: a URL from the build configuration, 20 polls of 500 ms, a 10 s fetch bound, a
// 5 s resolve bound and no extra trust settings.
void TestDiscovery::discoverySettingsDefaultToTheProgramsValues()
{
    const DiscoverySettings settings;
    QCOMPARE(settings.endpointUrl, QStringLiteral(LANTERLY_DISCOVERY_URL));
    QCOMPARE(settings.pollCount, 20);
    QCOMPARE(settings.pollIntervalMs, 500);
    QCOMPARE(settings.fetchTimeoutMs, 10000);
    QCOMPARE(settings.resolveTimeoutMs, 5000);
    QVERIFY(settings.extraCaCertificates.isEmpty());
    QVERIFY(settings.peerVerifyName.isEmpty());
}

QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"

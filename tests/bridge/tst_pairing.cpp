/*
 * Runs manageBridge, the pairing request, against a local FixtureBridge that answers POST /api
 * with a set status and body. Each case checks the PairingOutcome values passed to the callback,
 * the exact lines printed to stdout, and the requests the bridge received. manageBridge reports
 * no_connection at once, before any answer arrives, and any later outcome comes from the answer. A
 * sentinel round trip then makes sure that late output or reports would already be captured.
 * Further slots cover an unreachable bridge and the thread that later outcomes arrive on.
 */
#include "FixtureBridge.h"
#include "Sentinel.h"
#include "StdoutCapture.h"
#include "bridge/HueBridge.h"
#include "bridge/HuePairing.h"

#include <QMutex>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QThreadPool>

namespace {

// Stands for the key a bridge issues; never printed, never compared in a way that prints it.
const QString Key = QStringLiteral("Kq7bX2mPairedUserName0000000000000000000");

// Printed lines are compared exactly. The label line is expected to end right after ": ", so the
// reply body, which can hold the key, is never printed.
const QString Label = QStringLiteral("[manageBridge] bridgeResponseData: ");
const QString Sad = QStringLiteral("[manageBridge] Well, after decoding, it was empty. Sad.");
const QString NoEntries
    = QStringLiteral("[manageBridge] Well, after decoding, it contained no entries.");
const QString Link1 = QStringLiteral("[manageBridge] Well, after decoding, we realized that we "
                                     "need to press the LINK button (1)");
const QString Link2 = QStringLiteral("[manageBridge] Well, after decoding, we realized that we "
                                     "need to press the LINK button (2)");
const QString GotUser
    = QStringLiteral("[manageBridge] Well, after decoding, we have got a username, apparently...");

// The outcome as the table writes it.
QString label(const PairingOutcome &outcome)
{
    // For an issued key the label is the key itself, so the test can compare it against Key once
    // "KEY" in the table has been replaced.
    switch (outcome.kind) {
    case PairingOutcome::Kind::noConnection:
        return QStringLiteral("no_connection");
    case PairingOutcome::Kind::pressButton:
        return QStringLiteral("press_button");
    case PairingOutcome::Kind::issuedKey:
        return outcome.key;
    case PairingOutcome::Kind::certificateRefused:
        return QStringLiteral("certificate_refused");
    }
    // Reached only by a value outside the listed kinds.
    return {};
}

} // namespace

class TestPairing : public QObject
{
    Q_OBJECT
private slots:
    void outcomes_data()
    {
        QTest::addColumn<FixtureBridge::Presenting>("presenting");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("outcomes"); // "KEY" stands for Key
        QTest::addColumn<QStringList>("lines"); // after the two request lines
        // The client below is built from bridge.caCertificate() and accepts PinnedChain;
        // SelfSigned is refused, as the last row shows.
        const auto pinned = FixtureBridge::Presenting::PinnedChain;
        // The key appears only inside this body; table rows write "KEY" so the key itself never
        // sits in a row.
        const QByteArray success = "{\"success\":{\"username\":\"" + Key.toLatin1() + "\"}}";
        // Every list starts with the no_connection reported at once; nc2 means the answer was
        // unreadable and no_connection was reported again.
        const QStringList nc {"no_connection"};
        const QStringList nc2 {"no_connection", "no_connection"};
        const QStringList press {"no_connection", "press_button"};
        // Error 101 leads to press_button with Link1 and error 1 with Link2; the type is compared
        // as a number, so 101.0 counts as 101.
        QTest::newRow("link button not pressed")
            << pinned << 200
            << QByteArray(
                   R"([{"error":{"type":101,"address":"","description":"link button not pressed"}}])")
            << press << QStringList {"[getBridgeAccess] Success:", Label, Link1};
        QTest::newRow("not authorised")
            << pinned << 200 << QByteArray(R"([{"error":{"type":1}}])") << press
            << QStringList {"[getBridgeAccess] Success:", Label, Link2};
        QTest::newRow("type 101.0 is 101")
            << pinned << 200 << QByteArray(R"([{"error":{"type":101.0}}])") << press
            << QStringList {"[getBridgeAccess] Success:", Label, Link1};
        QTest::newRow("key issued")
            << pinned << 200 << "[" + success + "]" << QStringList {"no_connection", "KEY"}
            << QStringList {"[getBridgeAccess] Success:", Label, GotUser};
        // An entry that holds both reports press_button and then the key, printing Link1 before
        // GotUser.
        QTest::newRow("error and key in one entry")
            << pinned << 200
            << QByteArray("[{\"error\":{\"type\":101},\"success\":{\"username\":\"")
                + Key.toLatin1() + "\"}}]"
            << QStringList {"no_connection", "press_button", "KEY"}
            << QStringList {"[getBridgeAccess] Success:", Label, Link1, GotUser};
        // Other error types, and entries with neither member, print only the label and report
        // nothing after the first outcome.
        QTest::newRow("other error type")
            << pinned << 200 << QByteArray(R"([{"error":{"type":7}}])") << nc
            << QStringList {"[getBridgeAccess] Success:", Label};
        // A success that names no user cannot be used as a key: it reads as unreadable.
        QTest::newRow("success without username")
            << pinned << 200 << QByteArray(R"([{"success":{}}])") << nc2
            << QStringList {"[getBridgeAccess] Success:", Label, Sad};
        // An empty or null username is handled like a missing one: unreadable, printed as Sad.
        QTest::newRow("success with an empty username")
            << pinned << 200 << QByteArray(R"([{"success":{"username":""}}])") << nc2
            << QStringList {"[getBridgeAccess] Success:", Label, Sad};
        QTest::newRow("success with a null username")
            << pinned << 200 << QByteArray(R"([{"success":{"username":null}}])") << nc2
            << QStringList {"[getBridgeAccess] Success:", Label, Sad};
        QTest::newRow("neither") << pinned << 200 << QByteArray(R"([{"other":1}])") << nc
                                 << QStringList {"[getBridgeAccess] Success:", Label};
        // Only the first entry is inspected; the success in the second one is ignored.
        QTest::newRow("only the first entry counts")
            << pinned << 200 << R"([{"error":{"type":7}},)" + success + "]" << nc
            << QStringList {"[getBridgeAccess] Success:", Label};
        QTest::newRow("empty array")
            << pinned << 200 << QByteArray("[]") << nc2
            << QStringList {"[getBridgeAccess] Success:", Label, NoEntries};
        // A wrong shape anywhere, even in an unused address or a later entry, makes the whole body
        // unreadable.
        QTest::newRow("not an array")
            << pinned << 200 << QByteArray(R"({"error":{"type":101}})") << nc2
            << QStringList {"[getBridgeAccess] Success:", Label, Sad};
        QTest::newRow("type as text")
            << pinned << 200 << QByteArray(R"([{"error":{"type":"101"}}])") << nc2
            << QStringList {"[getBridgeAccess] Success:", Label, Sad};
        QTest::newRow("address as number")
            << pinned << 200 << QByteArray(R"([{"error":{"type":101,"address":1}}])") << nc2
            << QStringList {"[getBridgeAccess] Success:", Label, Sad};
        QTest::newRow("later entry not an object")
            << pinned << 200 << QByteArray(R"([{"error":{"type":101}},5])") << nc2
            << QStringList {"[getBridgeAccess] Success:", Label, Sad};
        QTest::newRow("username as number")
            << pinned << 200 << QByteArray(R"([{"success":{"username":5}}])") << nc2
            << QStringList {"[getBridgeAccess] Success:", Label, Sad};
        QTest::newRow("not JSON") << pinned << 200 << QByteArray("<html>") << nc2
                                  << QStringList {"[getBridgeAccess] Success:", Label, Sad};
        // A non-200 status takes the transport-error path: one Error line, no label, and no
        // outcome after the first.
        QTest::newRow("status 403") << pinned << 403 << QByteArray(R"([{"error":{"type":1}}])")
                                    << nc << QStringList {"[getBridgeAccess] Error: "};
        // No link button helps there: that is told.
        QTest::newRow("certificate not pinned")
            << FixtureBridge::Presenting::SelfSigned << 200 << "[" + success + "]"
            << QStringList {"no_connection", "certificate_refused"}
            << QStringList {"[getBridgeAccess] Error: "};
    }
    void outcomes()
    {
        QFETCH(FixtureBridge::Presenting, presenting);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, outcomes);
        QFETCH(QStringList, lines);
        FixtureBridge bridge;
        QVERIFY(bridge.start(presenting));
        bridge.setReply("POST", "/api", {status, body});
        // The client trusts the fixture's CA, so PinnedChain connects and SelfSigned does not.
        HueBridge client({bridge.caCertificate()});

        QStringList got;
        StdoutCapture capture;
        manageBridge(client, bridge.address(),
            [&](const PairingOutcome &outcome) { got << label(outcome); });
        // Copied at once, so the check can tell what was reported during the call from what came
        // after.
        const QStringList immediate = got;
        // The answer is handled in one go, right after its "[getBridgeAccess]" line.
        (void)QTest::qWaitFor([&] { return capture.peek().contains("[getBridgeAccess] "); }, 20000);
        // Anything printed or reported late would come before the sentinel's answer.
        QVERIFY(roundTripSentinel(client, bridge.address()));
        const QString out = capture.finish();

        QCOMPARE(immediate, QStringList {"no_connection"});
        // The key goes in only now, and the check uses QVERIFY rather than QCOMPARE, so a failure
        // does not print it.
        outcomes.replaceInStrings(QRegularExpression("^KEY$"), Key);
        QVERIFY(got == outcomes);
        QVERIFY(!out.contains(Key));

        QStringList printed = out.split('\n');
        // Splitting output that ends with a newline leaves an empty last piece; removing it checks
        // that ending.
        QCOMPARE(printed.takeLast(), QString()); // every line ends with a newline
        QCOMPARE(
            printed.value(0), "[manageBridge] Requesting Bridge Access from: " + bridge.address());
        QCOMPARE(printed.value(1), QString("--------- GET BRIDGE ACCESS ----------"));
        printed = printed.mid(2);
        QCOMPARE(printed.size(), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            // The transport error's own text follows its label.
            QVERIFY2(lines[i] == "[getBridgeAccess] Error: " ? printed[i].startsWith(lines[i])
                                                             : printed[i] == lines[i],
                qPrintable(printed[i]));

        // Only a pinned bridge gets as far as the request, so only then are its body and header
        // checked.
        if (presenting == FixtureBridge::Presenting::PinnedChain) {
            const QList<FixtureBridge::Request> requests = requestsBesidesSentinel(bridge);
            QCOMPARE(requests.size(), 1);
            QCOMPARE(requests.constFirst().body, QByteArray(R"({"devicetype":"lanterly#osx"})"));
            QCOMPARE(requests.constFirst().header("Content-Type"), QByteArray("application/json"));
        } else {
            // With a refused certificate, no request other than the sentinel's reaches the bridge.
            QVERIFY(requestsBesidesSentinel(bridge).isEmpty());
        }
    }

    // Starting and then stopping the fixture gives an address that nothing listens on. Calling
    // getBridgeAccess directly next to manageBridge shows that each prints one Error line, that
    // the failure yields no body, and that manageBridge reports only its initial no_connection.
    void unreachableBridgeReportsOnce()
    {
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        const QString address = bridge.address();
        bridge.stop();
        HueBridge client({bridge.caCertificate()});
        QStringList got;
        StdoutCapture capture;
        // The outer optional is set once the callback has run; the inner one is empty when the
        // access failed.
        std::optional<std::optional<QString>> access;
        getBridgeAccess(client, address,
            [&](const std::optional<QString> &body, BridgeFailure) { access = body; });
        manageBridge(
            client, address, [&](const PairingOutcome &outcome) { got << label(outcome); });
        (void)QTest::qWaitFor([&] { return access.has_value(); }, 20000);
        (void)QTest::qWaitFor(
            [&] { return capture.peek().count("[getBridgeAccess]") == 2; }, 20000);
        const QString out = capture.finish();
        QVERIFY(access.has_value() && !access->has_value());
        QCOMPARE(got, QStringList {"no_connection"});
        QCOMPARE(out.count("[getBridgeAccess] Error: "), 2);
    }

    // manageBridge runs on a pool thread: its immediate outcome is reported there, and the outcome
    // from the answer is reported on the application's main thread.
    void laterOutcomesArriveOnGuiThread()
    {
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        bridge.setReply("POST", "/api", {200, R"([{"error":{"type":101}}])"});
        HueBridge client({bridge.caCertificate()});
        QList<std::pair<QString, bool>> got; // outcome, on the GUI thread
        // The callback runs on two threads while the test thread polls got, so all access goes
        // through the mutex.
        QMutex mutex;
        StdoutCapture capture;
        QThreadPool::globalInstance()->start([&] {
            manageBridge(client, bridge.address(), [&](const PairingOutcome &outcome) {
                QMutexLocker lock(&mutex);
                got.append({label(outcome), QThread::currentThread() == qApp->thread()});
            });
        });
        (void)QTest::qWaitFor(
            [&] {
                QMutexLocker lock(&mutex);
                return got.size() >= 2;
            },
            20000);
        // The pool task captures locals by reference, so it must finish before they go out of
        // scope.
        QThreadPool::globalInstance()->waitForDone();
        capture.finish();
        QCOMPARE(got.size(), 2);
        QCOMPARE(got[0], std::make_pair(QString("no_connection"), false));
        QCOMPARE(got[1], std::make_pair(QString("press_button"), true));
    }
};

QTEST_GUILESS_MAIN(TestPairing)
#include "tst_pairing.moc"

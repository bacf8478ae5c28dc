#pragma once

// Header-only: one fetch of a bridge list through a real TLS connection to the fixture bridge,
// with standard output captured, as the fetcher tests need it.

#include "FixtureBridge.h"
#include "Sentinel.h"
#include "StdoutCapture.h"
#include "bridge/HueBridge.h"

#include <QTest>
#include <optional>

template<typename Result> struct FetchRun
{
    bool started = false; // the fixture bridge could listen
    std::optional<Result> result;
    int calls = 0; // completions received
    QString out; // what the fetch printed
    QString address; // the fixture bridge's address
    qsizetype requests = 0; // requests the bridge received
};

// Serves status and body for "GET /api/<key>/<kind>" and runs Fetcher(client, address,
// key).fetch().
template<typename Fetcher, typename Result>
FetchRun<Result> fetchOverFixture(
    const QByteArray &kind, const QString &key, int status, const QByteArray &body)
{
    FetchRun<Result> run;
    FixtureBridge bridge;
    if (!bridge.start())
        return run;
    run.started = true;
    run.address = bridge.address();
    bridge.setReply("GET", "/api/" + key.toLatin1() + "/" + kind, {status, body});
    HueBridge client({bridge.caCertificate()});
    StdoutCapture capture;
    Fetcher(client, bridge.address(), key).fetch([&run](const Result &r) {
        ++run.calls;
        run.result = r;
    });
    (void)QTest::qWaitFor([&run] { return run.calls > 0; }, 20000);
    // A second completion would arrive before the sentinel's answer.
    if (!roundTripSentinel(client, bridge.address()))
        qWarning("sentinel request did not complete");
    run.out = capture.finish();
    run.requests = requestsBesidesSentinel(bridge).size();
    return run;
}

#pragma once

// Header-only: shows that "nothing else arrives" without sleeping. A test sends one request
// that nothing else waits on through the same client and waits for its answer; whatever the
// client still had to deliver for earlier requests (a second completion, a retry, a late log
// line) goes through the same event loop and transport first.

#include "FixtureBridge.h"
#include "bridge/HueBridge.h"

#include <QTest>
#include <memory>

// No test serves it; the fixture's default reply (or a refused handshake) answers it.
inline const QByteArray kSentinelPath = QByteArrayLiteral("/sentinel");

// Returns false when the sentinel was not answered in time.
[[nodiscard]] inline bool roundTripSentinel(HueBridge &client, const QString &address)
{
    const auto answered = std::make_shared<bool>(false);
    client.getString(address, QString::fromLatin1(kSentinelPath.mid(1)),
        [answered](const BridgeResult &) { *answered = true; });
    return QTest::qWaitFor([answered] { return *answered; }, 20000);
}

// The requests the bridge received, the sentinels left out.
inline QList<FixtureBridge::Request> requestsBesidesSentinel(const FixtureBridge &bridge)
{
    QList<FixtureBridge::Request> out;
    for (const FixtureBridge::Request &r : bridge.requests())
        if (r.path != kSentinelPath)
            out << r;
    return out;
}

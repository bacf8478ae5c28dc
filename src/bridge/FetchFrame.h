#pragma once

// The frame the three fetchers share: one GET through HueBridge, the reply handled on the GUI
// thread with the fetchers' console lines and failures. A reply whose bytes equal lastReply
// (the one a poller saw before) is not decoded: withData gets no result then. The client's
// whole reply comes along: its bytes, for the caller to hand back next time, or why the
// request failed.

#include "bridge/HueBridge.h"
#include "bridge/HueCommunicationLights.h"
#include "bridge/ListFetcher.h"
#include "platform/SystemLog.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

template<typename Self, typename Protocol, typename Result>
void ListFetcher<Self, Protocol, Result>::fetch(std::function<void(const Result &)> withData)
{
    // Nothing seen before: every reply is decoded.
    fetchIfChanged(QByteArray(),
        [withData = std::move(withData)](
            const std::optional<Result> &result, const BridgeResult &) { withData(*result); });
}

template<typename Self, typename Protocol, typename Result>
void ListFetcher<Self, Protocol, Result>::fetchIfChanged(const QByteArray &lastReply,
    std::function<void(const std::optional<Result> &, const BridgeResult &)> withData)
{
    const QString fetcherName = QLatin1String(Self::kName);
    // The endpoint carries the key: it goes to HueBridge and nowhere else.
    const QString endpoint = QStringLiteral("api/") + HueBridge::pathSegment(apiKey)
        + QLatin1Char('/') + QLatin1String(Self::kResource);
    client.getString(bridgeIP, endpoint,
        [fetcherName, bridgeIP = bridgeIP, apiKey = apiKey, lastReply,
            withData = std::move(withData)](const BridgeResult &reply) {
            if (!reply.ok) {
                consoleLine(
                    QLatin1Char('[') + fetcherName + QStringLiteral("] Error: ") + reply.error);
                withData(Result(BridgeError::invalidData), reply);
                return;
            }
            if (reply.body.isEmpty()) {
                consoleLine(QStringLiteral("ERROR: No data received. Giving up."));
                withData(Result(BridgeError::invalidData), reply);
                return;
            }
            if (reply.body == lastReply) {
                withData(std::nullopt, reply);
                return;
            }
            auto items = Self::decode(reply.body, bridgeIP, apiKey);
            if (!items) {
                consoleLine(
                    QStringLiteral("Error: Couldn't decode Hue data due to unknown JSON data."));
                withData(Result(BridgeError::invalidData), reply);
                return;
            }
            withData(Result(std::move(*items)), reply);
        });
}

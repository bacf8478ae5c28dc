#pragma once

// The frame the three fetchers share: one GET through HueBridge, the reply handled on the GUI
// thread with the fetchers' console lines and failures. A reply whose text equals lastReply
// (the one a poller saw before) is not decoded: withData gets no result then. Every decoded
// reply's text comes along (empty on failure), for the caller to hand back next time.

#include "bridge/ConsoleLine.h"
#include "bridge/HueBridge.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

template<typename Item, typename Result, typename DecodeError>
void fetchList(HueBridge &client, const QString &fetcherName, const QString &bridgeIP,
    const QString &apiKey, const QString &resource,
    std::optional<QList<Item>> (*decode)(const QByteArray &, const QString &, const QString &),
    DecodeError undecodable, const QString &lastReply,
    std::function<void(const std::optional<Result> &, const QString &)> withData)
{
    // The endpoint carries the key: it goes to HueBridge and nowhere else.
    const QString endpoint = QStringLiteral("api/") + apiKey + QLatin1Char('/') + resource;
    client.getString(bridgeIP, endpoint,
        [fetcherName, bridgeIP, apiKey, decode, undecodable, lastReply,
            withData = std::move(withData)](const BridgeResult &reply) {
            if (!reply.ok) {
                consoleLine(
                    QLatin1Char('[') + fetcherName + QStringLiteral("] Error: ") + reply.error);
                withData(Result(BridgeError::invalidData), QString());
                return;
            }
            if (reply.text.isEmpty()) {
                consoleLine(QStringLiteral("ERROR: No data received. Giving up."));
                withData(Result(BridgeError::invalidData), QString());
                return;
            }
            if (reply.text == lastReply) {
                withData(std::nullopt, reply.text);
                return;
            }
            std::optional<QList<Item>> items = decode(reply.text.toUtf8(), bridgeIP, apiKey);
            if (!items) {
                consoleLine(
                    QStringLiteral("Error: Couldn't decode Hue data due to unknown JSON data."));
                withData(Result(undecodable), QString());
                return;
            }
            withData(Result(std::move(*items)), reply.text);
        });
}

#pragma once

// The frame the three fetchers share: one GET through HueBridge, the reply handled on the GUI
// thread with the fetchers' console lines and failures. A reply whose bytes equal lastReply
// (the one a poller saw before) is not decoded: withData gets no result then. Every decoded
// reply's bytes come along (empty on failure), for the caller to hand back next time.

#include "bridge/HueBridge.h"
#include "platform/SystemLog.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

template<typename Item, typename Result, typename DecodeError>
void fetchList(HueBridge &client, const QString &fetcherName, const QString &bridgeIP,
    const QString &apiKey, const QString &resource,
    std::optional<QList<Item>> (*decode)(const QByteArray &, const QString &, const QString &),
    DecodeError undecodable, const QByteArray &lastReply,
    std::function<void(const std::optional<Result> &, const QByteArray &)> withData)
{
    // The endpoint carries the key: it goes to HueBridge and nowhere else.
    const QString endpoint = QStringLiteral("api/") + apiKey + QLatin1Char('/') + resource;
    client.getString(bridgeIP, endpoint,
        [fetcherName, bridgeIP, apiKey, decode, undecodable, lastReply,
            withData = std::move(withData)](const BridgeResult &reply) {
            if (!reply.ok) {
                consoleLine(
                    QLatin1Char('[') + fetcherName + QStringLiteral("] Error: ") + reply.error);
                withData(Result(BridgeError::invalidData), QByteArray());
                return;
            }
            if (reply.body.isEmpty()) {
                consoleLine(QStringLiteral("ERROR: No data received. Giving up."));
                withData(Result(BridgeError::invalidData), QByteArray());
                return;
            }
            if (reply.body == lastReply) {
                withData(std::nullopt, reply.body);
                return;
            }
            std::optional<QList<Item>> items = decode(reply.body, bridgeIP, apiKey);
            if (!items) {
                consoleLine(
                    QStringLiteral("Error: Couldn't decode Hue data due to unknown JSON data."));
                withData(Result(undecodable), QByteArray());
                return;
            }
            withData(Result(std::move(*items)), reply.body);
        });
}

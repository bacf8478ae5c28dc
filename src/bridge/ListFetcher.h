#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class HueBridge;
struct BridgeResult;

// What the light, group and scene fetchers have in common: the client, address and key of one
// fetch, and the fetch itself over the frame they share (FetchFrame.h, where the members are
// defined; each fetcher's source instantiates them). Self is the fetcher: it names itself
// (kName), its resource (kResource) and supplies its static decode.
template<typename Self, typename Protocol, typename Result> class ListFetcher : public Protocol
{
public:
    ListFetcher(HueBridge &client, QString bridgeIp, QString apiKey)
        : client(client)
        , bridgeIP(std::move(bridgeIp))
        , apiKey(std::move(apiKey))
    {
    }

    void fetch(std::function<void(const Result &)> withData) override;
    // As fetch, but a reply whose text equals lastReply is not decoded: withData gets no
    // result then. The client's reply comes along (its bytes, or why the request failed).
    void fetchIfChanged(const QByteArray &lastReply,
        std::function<void(const std::optional<Result> &, const BridgeResult &)> withData);

    HueBridge &client;
    QString bridgeIP;
    QString apiKey;
};

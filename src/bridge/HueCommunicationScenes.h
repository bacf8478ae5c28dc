#pragma once

#include "bridge/HueCommunicationLights.h"

using ScenesResult = std::variant<QList<HueScene>, BridgeError>;

class HueScenesProtocol
{
public:
    virtual ~HueScenesProtocol() = default;
    virtual void fetch(std::function<void(const ScenesResult &)> withData) = 0;
};

class HueCommunicationScenes final : public HueScenesProtocol
{
public:
    HueCommunicationScenes(HueBridge &client, QString bridgeIp, QString apiKey);
    void fetch(std::function<void(const ScenesResult &)> withData) override;
    // As fetch, but a reply whose text equals lastReply is not decoded: withData gets no
    // result then. The text of each decoded reply comes along (empty on failure).
    void fetchIfChanged(const QByteArray &lastReply,
        std::function<void(const std::optional<ScenesResult> &, const QByteArray &)> withData);

    static std::optional<QList<HueScene>> decode(
        const QByteArray &json, const QString &bridgeIP, const QString &apiKey);

    HueBridge &client;
    QString bridgeIP;
    QString apiKey;
};

#pragma once

#include "bridge/HueCommunicationLights.h"

using GroupsResult = std::variant<QList<HueGroup>, BridgeError>;

class HueGroupsProtocol
{
public:
    virtual ~HueGroupsProtocol() = default;
    virtual void fetch(std::function<void(const GroupsResult &)> withData) = 0;
};

class HueCommunicationGroups final : public HueGroupsProtocol
{
public:
    HueCommunicationGroups(HueBridge &client, QString bridgeIp, QString apiKey);
    void fetch(std::function<void(const GroupsResult &)> withData) override;
    // As fetch, but a reply whose text equals lastReply is not decoded: withData gets no
    // result then. The text of each decoded reply comes along (empty on failure).
    void fetchIfChanged(const QByteArray &lastReply,
        std::function<void(const std::optional<GroupsResult> &, const QByteArray &)> withData);

    // Rooms and zones only, sorted by name (locale-aware, case-insensitive, stable).
    static std::optional<QList<HueGroup>> decode(
        const QByteArray &json, const QString &bridgeIP, const QString &apiKey);

    HueBridge &client;
    QString bridgeIP;
    QString apiKey;
};

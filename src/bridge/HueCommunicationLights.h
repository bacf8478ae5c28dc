#pragma once

#include "bridge/DataTypes.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <optional>
#include <variant>

class HueBridge;

// The one failure type of the three fetches: the transport failed, or the reply was empty or
// could not be read; noDevices is kept for the light fetch's "no devices" message.
enum class BridgeError { connectionFailed, invalidData, noDevices };

using LightsResult = std::variant<QList<HueLight>, BridgeError>;

class HueDevicesProtocol
{
public:
    virtual ~HueDevicesProtocol() = default;
    // Issues the GET and returns; withData runs later, once, on the GUI thread.
    virtual void fetch(std::function<void(const LightsResult &)> withData) = 0;
};

class HueCommunicationLights final : public HueDevicesProtocol
{
public:
    HueCommunicationLights(HueBridge &client, QString bridgeIp, QString apiKey);
    void fetch(std::function<void(const LightsResult &)> withData) override;
    // As fetch, but a reply whose text equals lastReply is not decoded: withData gets no
    // result then. The text of each decoded reply comes along (empty on failure).
    void fetchIfChanged(const QByteArray &lastReply,
        std::function<void(const std::optional<LightsResult> &, const QByteArray &)> withData);

    // Lenient decode and mapping of a lights reply; no value when the reply is not an
    // object of objects.
    static std::optional<QList<HueLight>> decode(
        const QByteArray &json, const QString &bridgeIP, const QString &apiKey);

    HueBridge &client;
    QString bridgeIP;
    QString apiKey;
};

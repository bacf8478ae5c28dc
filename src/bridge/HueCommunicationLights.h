#pragma once

#include "bridge/DataTypes.h"
#include "bridge/ListFetcher.h"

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

class HueCommunicationLights final
    : public ListFetcher<HueCommunicationLights, HueDevicesProtocol, LightsResult>
{
public:
    using ListFetcher::ListFetcher;

    static constexpr const char *kName = "HueCommunicationLights";
    static constexpr const char *kResource = "lights";

    // Lenient decode and mapping of a lights reply; no value when the reply is not an
    // object of objects.
    static std::optional<QList<HueLight>> decode(
        const QByteArray &json, const QString &bridgeIP, const QString &apiKey);
};
extern template class ListFetcher<HueCommunicationLights, HueDevicesProtocol, LightsResult>;

/*
 * Declares a scenes fetcher that holds a bridge address and API key and answers fetch through a
 * callback. Its result is the scenes, a BridgeError or a scenes-specific error, and decode turns a
 * JSON reply into scenes.
 */
#pragma once

#include "HueDevicesProtocol.h"

enum class BridgeDataType_Scenes_Error { connectionFailed, invalidData, noScenes };

using ScenesResult = std::variant<QList<HueScene>, BridgeError, BridgeDataType_Scenes_Error>;

class HueScenesProtocol
{
public:
    virtual ~HueScenesProtocol() = default;
    virtual void fetch(std::function<void(const ScenesResult &)> withData) = 0;
};

class HueCommunicationScenes final : public HueScenesProtocol
{
public:
    HueCommunicationScenes(QString bridgeIp, QString apiKey);
    void fetch(std::function<void(const ScenesResult &)> withData) override;

    static std::optional<QList<HueScene>> decode(const QByteArray &json, const QString &bridgeIP,
                                                 const QString &apiKey);

    QString bridgeIP;
    QString apiKey;
};

/*
 * Declares the scene fetcher: a result of decoded scenes or a BridgeError, a callback fetch
 * interface, and a class that gives ListFetcher its name, resource and decoder.
 */
#pragma once

#include "bridge/HueCommunicationLights.h"

using ScenesResult = std::variant<QList<HueScene>, BridgeError>;

class HueScenesProtocol
{
public:
    virtual ~HueScenesProtocol() = default;
    virtual void fetch(std::function<void(const ScenesResult &)> withData) = 0;
};

class HueCommunicationScenes final
    : public ListFetcher<HueCommunicationScenes, HueScenesProtocol, ScenesResult>
{
public:
    using ListFetcher::ListFetcher;

    static constexpr const char *kName = "HueCommunicationScenes";
    static constexpr const char *kResource = "scenes";

    static std::optional<QList<HueScene>> decode(
        const QByteArray &json, const QString &bridgeIP, const QString &apiKey);
};
/* Declared extern, so files that include this header do not instantiate the template themselves. */
extern template class ListFetcher<HueCommunicationScenes, HueScenesProtocol, ScenesResult>;

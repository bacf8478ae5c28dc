/*
 * Declares the groups fetch. Its result is either the decoded group list or a BridgeError, the
 * protocol is the interface a fetch goes through, and the fetcher reuses ListFetcher with its own
 * name, resource and decode.
 */
#pragma once

#include "bridge/HueCommunicationLights.h"

using GroupsResult = std::variant<QList<HueGroup>, BridgeError>;

class HueGroupsProtocol
{
public:
    virtual ~HueGroupsProtocol() = default;
    virtual void fetch(std::function<void(const GroupsResult &)> withData) = 0;
};

class HueCommunicationGroups final
    : public ListFetcher<HueCommunicationGroups, HueGroupsProtocol, GroupsResult>
{
public:
    using ListFetcher::ListFetcher;

    static constexpr const char *kName = "HueCommunicationGroups";
    static constexpr const char *kResource = "groups";

    // Rooms and zones only, sorted by name (locale-aware, case-insensitive, stable).
    static std::optional<QList<HueGroup>> decode(
        const QByteArray &json, const QString &bridgeIP, const QString &apiKey);
};
extern template class ListFetcher<HueCommunicationGroups, HueGroupsProtocol, GroupsResult>;

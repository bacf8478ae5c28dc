#pragma once

#include "platform/CancelToken.h"

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <functional>
#include <optional>

// Where and how long discovery searches. A default-made value is the program's: the endpoint
// from the build settings, 20 polls 0.5 s apart, a 10 s bound on the endpoint request and 5 s
// for resolving the bridge found by mDNS. Tests point it at a loopback fixture and shorten the
// waits.
struct DiscoverySettings
{
    QString endpointUrl = defaultEndpointUrl();
    QList<QSslCertificate> extraCaCertificates; // trusted besides the system's roots
    QString peerVerifyName; // name the endpoint's certificate is checked against, if not its host
    int pollCount = 20;
    int pollIntervalMs = 500;
    int fetchTimeoutMs = 10000; // the whole request, from start to last byte
    int resolveTimeoutMs = 5000;

    static QString defaultEndpointUrl();
};

// Receives discovery's progress and failures, one line each, on the searching thread.
using DiscoveryLog = std::function<void(const QString &line)>;

// A search with detectBridge's contract: the callers of discovery take one, so that tests can
// put a search of their own in its place.
using BridgeDetector = std::function<QString(const CancelToken &cancel, const DiscoveryLog &log)>;

// Finds the bridge's IPv4 address: the cloud discovery endpoint first, then mDNS. Blocks the
// calling thread (bounded); never call it on the GUI thread. "" when none was found or when
// cancel was raised, which ends the search at once. Progress goes to the system log and to log.
QString detectBridge(const DiscoverySettings &settings, const CancelToken &cancel = {},
    const DiscoveryLog &log = {});

// Body of an HTTPS GET of address with the system's trust store (plus the settings' extra
// certificates), bounded by settings.fetchTimeoutMs overall; "" on any failure, after the bound
// or as soon as cancel is raised. *error, when given, is set to why nothing came ("" when the
// request completed, whatever its status).
QString fetchString(const QString &address, const DiscoverySettings &settings = {},
    const CancelToken &cancel = {}, QString *error = nullptr);

// The first entry's "internalipaddress" when it splits at "." into exactly four pieces.
std::optional<QString> parseHueDiscoveryResponse(const QString &jsonData);

#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <optional>

// Finds the bridge's IPv4 address: the cloud discovery endpoint first, then mDNS.
// Blocks the calling thread (bounded); never call it on the GUI thread. "" when none found.
QString detectBridge();

// Body of an HTTPS GET of address with the system's trust store; "" on any failure.
QString fetchString(const QString &address);

// The first entry's "internalipaddress" when it splits at "." into exactly four pieces.
std::optional<QString> parseHueDiscoveryResponse(const QString &jsonData);

// Test seam. Tests point discovery at a loopback fixture and shorten the waits; the program
// never calls these and keeps the endpoint from the build settings, 20 polls 0.5 s apart and
// a 10 s bound on the endpoint request.
struct DiscoveryTestOverrides
{
    QString endpointUrl; // replaces the cloud discovery endpoint
    QList<QSslCertificate> extraCaCertificates; // trusted besides the system's roots
    QString peerVerifyName; // name the endpoint's certificate is checked against, if not its host
    int pollCount = 20;
    int pollIntervalMs = 500;
    int fetchTimeoutMs = 10000;
};
void setDiscoveryTestOverrides(const DiscoveryTestOverrides &overrides);
void clearDiscoveryTestOverrides();

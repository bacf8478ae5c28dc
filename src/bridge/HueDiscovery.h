#pragma once

#include <QString>
#include <optional>

// Finds the bridge's IPv4 address: the cloud discovery endpoint first, then mDNS.
// Blocks the calling thread (bounded); never call it on the GUI thread. "" when none found.
QString detectBridge();

// Body of an HTTPS GET of address with the system's trust store; "" on any failure.
QString fetchString(const QString &address);

// The first entry's "internalipaddress" when it splits at "." into exactly four pieces.
std::optional<QString> parseHueDiscoveryResponse(const QString &jsonData);

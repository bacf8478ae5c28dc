#pragma once

#include <QString>
#include <functional>
#include <optional>

// Asks the bridge for an API key (its "user name"), which it issues only shortly after its
// link button was pressed. The key is never printed or logged.

// Posts {"devicetype":"lanterly#osx"} to "api"; completion (GUI thread) gets the reply body,
// or no value when the request failed.
void getBridgeAccess(const QString &ip,
                     std::function<void(const std::optional<QString> &)> completion);

// Reports "no_connection" at once on the calling thread, then, on the GUI thread, what the
// answer yields: "no_connection", "press_button" and/or the issued key.
void manageBridge(const QString &hueIP, std::function<void(const QString &)> completion);

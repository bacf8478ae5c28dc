#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class HueBridge;
enum class BridgeFailure;

// Asks the bridge for an API key (its "user name"), which it issues only shortly after its
// link button was pressed. The key is never printed or logged.

// What one report of a pairing attempt says.
struct PairingOutcome
{
    enum class Kind {
        noConnection, // no usable answer (yet)
        pressButton, // the bridge wants its link button pressed first
        issuedKey, // the bridge issued a key (never empty)
        certificateRefused, // the address answers with a certificate that is not trusted
    };
    Kind kind = Kind::noConnection;
    QString key; // the issued key for issuedKey, else empty

    static PairingOutcome noConnection() { return {Kind::noConnection, {}}; }
    static PairingOutcome pressButton() { return {Kind::pressButton, {}}; }
    static PairingOutcome issued(const QString &key) { return {Kind::issuedKey, key}; }
    static PairingOutcome certificateRefused() { return {Kind::certificateRefused, {}}; }
};

// One entry of the bridge's answer to a pairing request.
struct PairingAnswerEntry
{
    bool success = false; // a "success" member was present
    std::optional<QString> username; // of "success"
    std::optional<qint64> errorType; // of "error"
};

// Decodes the answer strictly: a member of the wrong type anywhere makes the whole answer
// undecodable (no value).
std::optional<QList<PairingAnswerEntry>> decodePairingAnswer(const QByteArray &json);

// Posts {"devicetype":"lanterly#osx"} to "api" through client; completion (GUI thread) gets
// the reply body, or no value and why when the request failed.
void getBridgeAccess(HueBridge &client, const QString &ip,
    std::function<void(const std::optional<QString> &, BridgeFailure)> completion);

// Reports noConnection at once on the calling thread, then, on the GUI thread, what the
// answer yields: noConnection, pressButton and/or the issued key. A success without a
// usable (non-empty) user name counts as an unreadable answer. A request that failed reports
// nothing more, unless the bridge's certificate was refused: that is told (certificateRefused),
// as no link button can help with it.
void manageBridge(HueBridge &client, const QString &hueIP,
    const std::function<void(const PairingOutcome &)> &completion);

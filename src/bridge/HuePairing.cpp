/*
 * Runs the pairing exchange. manageBridge sends the request through getBridgeAccess, which posts
 * the device type to "api" on the client. It then decodes the reply with decodePairingAnswer and
 * turns the first entry into PairingOutcome reports. Decoding goes through simdjson and the
 * LenientJson helpers, and strictMember makes a member of the wrong type fail the whole answer.
 * noConnection is reported as soon as the request is sent; the other reports come from the reply
 * callback.
 */
#include "bridge/HuePairing.h"

#include "bridge/HueBridge.h"
#include "bridge/LenientJson.h"
#include "platform/SystemLog.h"

#include <QList>

namespace {

using namespace LenientJson;

// Strict reading of an optional member: absent/null gives no value, a wrong type fails.
template<typename Convert>
bool strictMember(const Member &m, Convert convert, decltype(convert(*m)) &out)
{
    // Absent and null members are accepted and leave out as it was, which for every caller here is
    // no value.
    if (isNull(m))
        return true;
    // A present member goes through convert; a wrong type gives no value, which fails the read.
    out = convert(*m);
    return out.has_value();
}

} // namespace

std::optional<QList<PairingAnswerEntry>> decodePairingAnswer(const QByteArray &json)
{
    // Thread-local, so each thread reuses one parser and its buffers across calls.
    thread_local simdjson::dom::parser parser;
    const simdjson::padded_string padded(json.constData(), size_t(json.size()));
    Element root;
    simdjson::dom::array entries;
    // Unparseable text, or a top level other than an array, is undecodable; an empty array decodes
    // to an empty list.
    if (parser.parse(padded).get(root) != simdjson::SUCCESS
        || root.get_array().get(entries) != simdjson::SUCCESS)
        return std::nullopt;
    QList<PairingAnswerEntry> out;
    for (const Element entry : entries) {
        Object obj;
        if (entry.get_object().get(obj) != simdjson::SUCCESS)
            return std::nullopt;
        const auto m = pick<2>(obj, {"success", "error"});
        PairingAnswerEntry response;
        if (!isNull(m[0])) {
            Object success;
            if (m[0]->get_object().get(success) != simdjson::SUCCESS)
                return std::nullopt;
            response.success = true;
            const auto s = pick<1>(success, {"username"});
            // {"success":{"username":"abc"}} gives success true and username "abc"; {"success":{}}
            // gives success true with no username, which manageBridge then refuses.
            if (!strictMember(s[0], text, response.username))
                return std::nullopt;
        }
        // An entry may hold both members; both fill the same response.
        if (!isNull(m[1])) {
            Object error;
            if (m[1]->get_object().get(error) != simdjson::SUCCESS)
                return std::nullopt;
            // address and description are checked for type and then dropped; only type is kept.
            const auto e = pick<3>(error, {"type", "address", "description"});
            std::optional<QString> address, description;
            // integer also accepts a type written as 101.0, reading it as 101.
            if (!strictMember(e[0], integer, response.errorType)
                || !strictMember(e[1], text, address) || !strictMember(e[2], text, description))
                return std::nullopt;
        }
        out.append(response);
    }
    return out;
}

void getBridgeAccess(HueBridge &client, const QString &ip,
    std::function<void(const std::optional<QString> &, BridgeFailure)> completion)
{
    // Nothing to empty first: the bridge client keeps no response cache.
    consoleLine(QStringLiteral("--------- GET BRIDGE ACCESS ----------"));
    client.postString(ip, QStringLiteral("api"), QStringLiteral(R"({"devicetype":"lanterly#osx"})"),
        [completion = std::move(completion)](const BridgeResult &reply) {
            // On failure only the reason is passed on, so a refused certificate can be told apart
            // from other failures.
            if (reply.ok) {
                // Never the body: it carries the new API key.
                consoleLine(QStringLiteral("[getBridgeAccess] Success:"));
                completion(reply.text(), BridgeFailure::None);
            } else {
                consoleLine(QStringLiteral("[getBridgeAccess] Error: ") + reply.error);
                completion(std::nullopt, reply.failure);
            }
        });
}

void manageBridge(HueBridge &client, const QString &hueIP,
    const std::function<void(const PairingOutcome &)> &completion)
{
    consoleLine(QStringLiteral("[manageBridge] Requesting Bridge Access from: ") + hueIP);
    getBridgeAccess(
        client, hueIP, [completion](const std::optional<QString> &body, BridgeFailure failure) {
            // Any other failed request reports nothing here; the noConnection sent at the end of
            // manageBridge stands.
            if (!body) {
                if (failure == BridgeFailure::CertificateRefused)
                    completion(PairingOutcome::certificateRefused());
                return;
            }
            std::optional<QList<PairingAnswerEntry>> answer = decodePairingAnswer(body->toUtf8());
            consoleLine(QStringLiteral("[manageBridge] bridgeResponseData: "));
            // A success without a user name cannot be used as a key: taking it would make the
            // connection pair again at once, over and over.
            if (answer && !answer->isEmpty() && answer->constFirst().success
                && answer->constFirst().username.value_or(QString()).isEmpty())
                answer.reset();
            if (!answer) {
                consoleLine(
                    QStringLiteral("[manageBridge] Well, after decoding, it was empty. Sad."));
                completion(PairingOutcome::noConnection());
                return;
            }
            if (answer->isEmpty()) {
                consoleLine(QStringLiteral(
                    "[manageBridge] Well, after decoding, it contained no entries."));
                completion(PairingOutcome::noConnection());
                return;
            }
            // Only the first entry is looked at; any later entries are ignored.
            const PairingAnswerEntry &first = answer->constFirst();
            // Error types 101 and 1 both ask for the link button; other types report nothing more.
            if (first.errorType == 101) {
                consoleLine(
                    QStringLiteral("[manageBridge] Well, after decoding, we realized that we "
                                   "need to press the LINK button (1)"));
                // No return here: a first entry with one of these errors and also a user name
                // reports pressButton, then the key.
                completion(PairingOutcome::pressButton());
            } else if (first.errorType == 1) {
                consoleLine(
                    QStringLiteral("[manageBridge] Well, after decoding, we realized that we "
                                   "need to press the LINK button (2)"));
                completion(PairingOutcome::pressButton());
            }
            // A user name is here only inside a success, and a success without one was refused
            // above.
            if (first.username) {
                consoleLine(QStringLiteral(
                    "[manageBridge] Well, after decoding, we have got a username, apparently..."));
                completion(PairingOutcome::issued(*first.username));
            }
        });
    // Stands until the bridge answers; a failed request reports nothing more.
    completion(PairingOutcome::noConnection());
}

/*
 * Turns a write's answer into BridgeRefusals. A thread-local simdjson parser reads it, and each
 * array entry that is an object holding an error object yields one refusal. Anything else gives
 * none.
 */
#include "bridge/WriteReply.h"

#include "bridge/LenientJson.h"

QList<BridgeRefusal> refusalsIn(const QByteArray &reply)
{
    using namespace LenientJson;
    thread_local simdjson::dom::parser parser;
    const simdjson::padded_string padded(reply.constData(), size_t(reply.size()));
    Element root;
    simdjson::dom::array entries;
    if (parser.parse(padded).get(root) != simdjson::SUCCESS
        || root.get_array().get(entries) != simdjson::SUCCESS)
        return {};
    QList<BridgeRefusal> out;
    for (const Element entry : entries) {
        Object object;
        Object error;
        if (entry.get_object().get(object) != simdjson::SUCCESS)
            continue;
        const auto m = pick<1>(object, {"error"});
        if (isNull(m[0]) || m[0]->get_object().get(error) != simdjson::SUCCESS)
            continue;
        const auto e = pick<3>(error, {"type", "address", "description"});
        // Missing, null or mistyped members take the field defaults: type 0 and empty texts.
        out.append(
            {field<qint64>(e[0], integer), field<QString>(e[1], text), field<QString>(e[2], text)});
    }
    return out;
}

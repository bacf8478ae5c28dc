#include "LenientJson.h"

#include <cfloat>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

namespace LenientJson {

namespace {

std::optional<double> number(Element e)
{
    switch (e.type()) {
    case simdjson::dom::element_type::INT64:
        return double(int64_t(e.get_int64().value_unsafe()));
    case simdjson::dom::element_type::UINT64:
        return double(uint64_t(e.get_uint64().value_unsafe()));
    case simdjson::dom::element_type::DOUBLE:
        return double(e.get_double().value_unsafe());
    default:
        return std::nullopt;
    }
}

QString fromView(std::string_view v)
{
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

} // namespace

std::optional<qint64> integer(Element e)
{
    switch (e.type()) {
    case simdjson::dom::element_type::INT64:
        return qint64(e.get_int64().value_unsafe());
    case simdjson::dom::element_type::DOUBLE: {
        // A whole number written with a fraction or an exponent (127.0, 1e2) is still one.
        const double d = e.get_double().value_unsafe();
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0
            && d < 9223372036854775808.0)
            return qint64(d);
        return std::nullopt;
    }
    default: // UINT64 holds only values beyond the signed range
        return std::nullopt;
    }
}

std::optional<bool> boolean(Element e)
{
    if (e.type() != simdjson::dom::element_type::BOOL)
        return std::nullopt;
    return bool(e.get_bool().value_unsafe());
}

std::optional<QString> text(Element e)
{
    if (e.type() != simdjson::dom::element_type::STRING)
        return std::nullopt;
    return fromView(e.get_string().value_unsafe());
}

std::optional<QStringList> texts(Element e)
{
    if (e.type() != simdjson::dom::element_type::ARRAY)
        return std::nullopt;
    const simdjson::dom::array array = e.get_array().value_unsafe();
    QStringList out;
    out.reserve(qsizetype(array.size()));
    for (const Element item : array) {
        if (item.type() != simdjson::dom::element_type::STRING)
            return std::nullopt;
        out.append(fromView(item.get_string().value_unsafe()));
    }
    return out;
}

std::optional<QList<float>> floats(Element e)
{
    if (e.type() != simdjson::dom::element_type::ARRAY)
        return std::nullopt;
    const simdjson::dom::array array = e.get_array().value_unsafe();
    QList<float> out;
    for (const Element item : array) {
        const std::optional<double> d = number(item);
        if (!d || std::fabs(*d) > double(FLT_MAX))
            return std::nullopt;
        out.append(float(*d));
    }
    return out;
}

bool forEachRecord(
    const QByteArray &json, const std::function<void(const QString &id, Object record)> &record)
{
    // One parser per thread, reused: its buffers grow to the largest reply and stay.
    thread_local simdjson::dom::parser parser;
    const simdjson::padded_string padded(json.constData(), size_t(json.size()));
    Element root;
    if (parser.parse(padded).get(root) != simdjson::SUCCESS)
        return false;
    Object top;
    if (root.get_object().get(top) != simdjson::SUCCESS)
        return false;

    // Every member must be an object before any record is handed over. Member names seen twice
    // keep the first place and the last value.
    std::vector<std::pair<std::string_view, Object>> records;
    records.reserve(top.size());
    std::unordered_map<std::string_view, size_t> seen;
    seen.reserve(top.size());
    for (const simdjson::dom::key_value_pair kv : top) {
        Object obj;
        if (kv.value.get_object().get(obj) != simdjson::SUCCESS)
            return false;
        const auto [it, inserted] = seen.try_emplace(kv.key, records.size());
        if (inserted)
            records.emplace_back(kv.key, obj);
        else
            records[it->second].second = obj;
    }
    for (const auto &[key, obj] : records)
        record(fromView(key), obj);
    return true;
}

} // namespace LenientJson

#pragma once

// Tolerant reading of the bridge's list replies (lights, groups, scenes), used by the fetchers.
// Internal to the bridge layer: it exposes simdjson's DOM types.
//
// A reply is an object whose members are objects, one record per member, in document order.
// Inside a record a missing, null or mistyped member gives the field's default; a nested object
// ("state", "capabilities", "action") is all or nothing: one mistyped member anywhere inside it,
// however deep, leaves the whole nested object absent.
//
// Edges decided here:
// - Integers: a JSON number that is a whole number within the signed 64-bit range (127, 127.0,
//   1e2, -0) is an integer; 127.5, and whole numbers beyond the range (2^63 and more), are of
//   the wrong type. simdjson refuses integer literals beyond the unsigned 64-bit range and
//   numbers beyond the double range (1e400) outright: such a reply is not decodable at all.
// - 32-bit floats: any JSON number whose magnitude fits a float; beyond that, wrong type.
// - Text is any JSON string. The reply must be valid UTF-8 and valid JSON throughout (an
//   unpaired surrogate escape included): otherwise the whole reply is undecodable, as it is
//   untrusted input that we do not try to repair.
// - A member name that occurs twice in one object: the last occurrence counts, as in a
//   dictionary; two records under the same id: the last one counts, at the place of the first.
// - Nesting deeper than simdjson's limit (1024 levels) makes the reply undecodable.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <simdjson.h>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace LenientJson {

using Element = simdjson::dom::element;
using Object = simdjson::dom::object;
using Member = std::optional<Element>; // absent when the object has no such member

// Conversions of a present member; no value when the JSON type is wrong for the field.
std::optional<qint64> integer(Element e);
std::optional<bool> boolean(Element e);
std::optional<QString> text(Element e);
std::optional<QStringList> texts(Element e);
// A list of numbers as 32-bit floats: how many there are, and the first two (the rest are
// checked, not kept).
struct LeadingFloats
{
    size_t count = 0;
    std::array<float, 2> first {};
};
std::optional<LeadingFloats> floats(Element e);

inline bool isNull(const Member &m)
{
    return !m || m->is_null();
}

// A set of member names to pick from objects, the names prepared once (a constant at each call
// site): a record's members are many and are compared against every wanted name.
template<size_t N> class Names
{
public:
    constexpr Names(const std::array<std::string_view, N> &names)
        : m_names(names)
    {
        for (size_t i = 0; i < N; ++i) {
            const std::string_view name = names[i];
            m_lengths |= name.size() < 64 ? quint64(1) << name.size() : 0;
            m_words[i] = {packed(name.substr(0, 8)),
                name.size() > 8 ? packed(name.substr(8, 8)) : quint64(0)};
        }
    }

    // The members with these names (last occurrence of each), in the order of the names.
    std::array<Member, N> pick(Object obj) const
    {
        std::array<Member, N> out {};
        for (auto it = obj.begin(), end = obj.end(); it != end; ++it) {
            // Most members that no field reads differ in length from every wanted name and are
            // passed over on one bit test.
            const size_t size = it.key_length();
            if (size < 64 && !(m_lengths >> size & 1))
                continue;
            // Keys are short: compared a word at a time. They lie in the parser's string
            // buffer, which is padded, so a word read past a key's end stays inside it; the
            // bytes beyond the key are masked off.
            const char *key = it.key_c_str();
            const quint64 w0 = size <= 16 ? word(key, std::min<size_t>(size, 8)) : 0;
            const quint64 w1 = size > 8 && size <= 16 ? word(key + 8, size - 8) : 0;
            for (size_t i = 0; i < N; ++i) {
                if (m_names[i].size() != size)
                    continue;
                if (size <= 16 ? w0 == m_words[i][0] && w1 == m_words[i][1]
                               : std::memcmp(key, m_names[i].data(), size) == 0) {
                    out[i] = it.value();
                    break;
                }
            }
        }
        return out;
    }

private:
    // Up to eight bytes as a little-endian word, the rest zero.
    static constexpr quint64 packed(std::string_view bytes)
    {
        quint64 w = 0;
        for (size_t i = 0; i < bytes.size() && i < 8; ++i)
            w |= quint64(static_cast<unsigned char>(bytes[i])) << (8 * i);
        return w;
    }
    static quint64 word(const char *p, size_t n)
    {
        quint64 w;
        std::memcpy(&w, p, sizeof w);
        if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN)
            w = qbswap(w);
        return n >= 8 ? w : w & ((quint64(1) << (8 * n)) - 1);
    }

    std::array<std::string_view, N> m_names;
    std::array<std::array<quint64, 2>, N> m_words {};
    quint64 m_lengths = 0;
};

// The members of obj with the given names (last occurrence of each), in the order of names.
template<size_t N>
std::array<Member, N> pick(Object obj, const std::array<std::string_view, N> &names)
{
    return Names<N>(names).pick(obj);
}

// Texts that recur across the records of one reply (light ids in member lists, types, group
// ids, model names) are built once and shared: a reply of 2,000 scenes names the same few
// hundred lights over and over, and a copy of a QString shares its storage. Numerals of up to
// three digits and the words of the bridge's own vocabulary are constant texts that need no
// storage at all. Keyed by views into the parsed reply: one Interner per decode.
class Interner
{
public:
    QString operator()(std::string_view utf8);
    std::optional<QString> text(Element e);
    std::optional<QStringList> texts(Element e);

private:
    const QString &shared(std::string_view utf8);
    const QString &sharedShort(std::string_view utf8);
    void growShort();

    // Short texts (up to 15 bytes: the ids and types that recur most) are keyed by their bytes
    // packed into two integers, in an open-addressed table: no string hashing and no node per
    // entry. The first byte of the key is the length: 0 marks a free slot.
    using ShortKey = std::array<quint64, 2>;
    struct ShortSlot
    {
        ShortKey key {};
        QString text;
    };
    static size_t shortSlot(const ShortKey &key);
    std::vector<ShortSlot> m_short; // a power of two in size, at most half full
    size_t m_shortCount = 0;
    std::unordered_map<std::string_view, QString> m_seen;
};

// The QString of UTF-8 text; plain ASCII (the usual case) is widened directly.
QString fromView(std::string_view utf8);

// The text of a string member as it stands in the reply (valid until the next parse on this
// thread); no value for other types.
std::optional<std::string_view> view(Element e);

// Whether utf8, lower-cased as QString::toLower does, is the lower-case ASCII word; no QString
// is built when the text is plain ASCII (the usual case).
bool equalsLowered(std::string_view utf8, std::string_view word);
// Whether utf8, lower-cased as QString::toLower does, contains the lower-case ASCII needle.
bool containsLowered(std::string_view utf8, std::string_view needle);

// A field of a record: the converted member, or the default when it is missing, null or of
// the wrong type.
template<typename T, typename Convert> T field(const Member &m, Convert convert, T fallback = T())
{
    if (isNull(m))
        return fallback;
    auto v = convert(*m);
    return v ? std::move(*v) : fallback;
}

// A nested object at the top of a record: absent when missing, null, not an object, or when a
// member inside it has the wrong type (convert then gives no value).
template<typename Convert> auto nested(const Member &m, Convert convert) -> decltype(convert(*m))
{
    if (isNull(m))
        return std::nullopt;
    return convert(*m);
}

// Reader of one nested object: optional members, and a flag that any member had the wrong type.
struct Nested
{
    bool mistyped = false;

    template<typename Convert>
    auto optional(const Member &m, Convert convert) -> decltype(convert(*m))
    {
        if (isNull(m))
            return std::nullopt;
        auto v = convert(*m);
        if (!v)
            mistyped = true;
        return v;
    }
};

using Records = std::vector<std::pair<std::string_view, Object>>;

// The members of json's top-level object, in document order; a name seen twice keeps its first
// place and its last value. Null when json is not valid JSON, not an object, or has a member
// that is not an object. The result belongs to the calling thread and stays valid until its
// next call.
const Records *parseRecords(const QByteArray &json);

// Parses json and hands each member of its top-level object to record, in document order, with
// the member's name as it stands in the reply, after telling reserve how many there are. False, and
// nothing handed over, when parseRecords refuses json.
template<typename Reserve, typename Record>
bool forEachRecord(const QByteArray &json, Reserve &&reserve, Record &&record)
{
    const Records *records = parseRecords(json);
    if (!records)
        return false;
    reserve(qsizetype(records->size()));
    for (const auto &[key, obj] : *records)
        record(key, obj);
    return true;
}

} // namespace LenientJson

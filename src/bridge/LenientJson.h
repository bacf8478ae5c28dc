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
#include <array>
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
std::optional<QList<float>> floats(Element e);

inline bool isNull(const Member &m)
{
    return !m || m->is_null();
}

// Whether the n bytes at a and b are equal. Member names are a few bytes long: a plain loop
// beats a call to memcmp.
inline bool sameBytes(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The members of obj with the given names (last occurrence of each), in the order of names.
template<size_t N>
std::array<Member, N> pick(Object obj, const std::array<std::string_view, N> &names)
{
    // Replies carry many members no field reads; most differ in length from every wanted name
    // and are passed over on one bit test, the rest mostly on their first byte.
    quint64 lengths = 0;
    for (const std::string_view name : names)
        lengths |= name.size() < 64 ? quint64(1) << name.size() : 0;
    std::array<Member, N> out {};
    for (const simdjson::dom::key_value_pair kv : obj) {
        const size_t size = kv.key.size();
        if (size < 64 && !(lengths >> size & 1))
            continue;
        const char *key = kv.key.data();
        for (size_t i = 0; i < N; ++i) {
            const std::string_view name = names[i];
            if (name.size() == size && (size == 0 || name[0] == key[0])
                && sameBytes(key, name.data(), size)) {
                out[i] = kv.value;
                break;
            }
        }
    }
    return out;
}

// The texts of one decode. A decode hands out tens of thousands of QStrings, most of them a
// few characters long and many of them equal; building each in a heap block of its own, or
// copying a shared one with one atomic increment each, costs more than the rest of the decode.
// So:
// - new texts are written side by side into shared blocks; each is still a QString value of
//   its own, followed by its terminator. A block is freed with the last text that refers to it;
//   a text changed later detaches as any shared QString does, or changes in place once it is
//   the block's only user;
// - the reference count of each storage handed out (a block, a text given to share()) is
//   raised in advance, many at a time; each copy handed out takes one of the advance, and
//   what was not taken is given back when the TextStore ends. A copy dropped during the decode
//   gives back its own reference as any QString does, so the count never falls below the
//   number of holders.
class TextStore
{
    using TextData = QTypedArrayData<char16_t>; // QString's storage
public:
    TextStore() = default;
    ~TextStore();
    Q_DISABLE_COPY_MOVE(TextStore)

    // A new text.
    QString make(std::string_view utf8);
    // A new text that will be copied again: its handle for copyOf.
    qsizetype place(std::string_view utf8);
    // A handle for copies of text, which must stay unchanged while this TextStore lives.
    qsizetype share(const QString &text);
    QString copyOf(qsizetype handle)
    {
        const Placed &p = m_placed[size_t(handle)];
        return handOut(p.account, p.data, p.size);
    }

private:
    // One storage whose reference count was raised in advance.
    struct Account
    {
        TextData *d;
        int advance; // references taken and not yet handed out
        int held; // 1 for a block: our own reference, so it outlives the texts dropped early
    };
    struct Placed
    {
        qsizetype account; // -1: a text that needs no counting (null, empty)
        char16_t *data;
        qsizetype size;
    };
    QString handOut(qsizetype account, char16_t *data, qsizetype size)
    {
        if (account >= 0) {
            Account &a = m_accounts[size_t(account)];
            if (a.advance == 0) {
                a.d->ref_.fetchAndAddRelaxed(AdvanceStep);
                a.advance = AdvanceStep;
            }
            --a.advance;
            return QString(QString::DataPointer(a.d, data, size));
        }
        return QString(QString::DataPointer(nullptr, data, size));
    }
    // Where utf8 goes in the current block (a new block when it is full); null when the text
    // does not go into a block (empty, long, or not plain ASCII).
    char16_t *write(std::string_view utf8);

    static constexpr int AdvanceStep = 1024;
    std::vector<Account> m_accounts;
    std::vector<Placed> m_placed;
    std::vector<QString> m_own; // texts that are not in a block
    qsizetype m_block = -1; // account of the block being filled
    char16_t *m_free = nullptr;
    qsizetype m_left = 0;
};

// Texts that recur across the records of one reply (light ids in member lists, types, group
// ids, model names) are built once and shared: a reply of 2,000 scenes names the same few
// hundred lights over and over. Keyed by views into the parsed reply: one Interner per decode.
class Interner
{
public:
    QString operator()(std::string_view utf8) { return m_store.copyOf(handle(utf8)); }
    std::optional<QString> text(Element e);
    std::optional<QStringList> texts(Element e);
    // A text of its own, for those that do not recur (record ids, names).
    QString copy(std::string_view utf8) { return m_store.make(utf8); }
    std::optional<QString> copiedText(Element e);
    // Copies of a text from outside the reply (the bridge's address and key), which must stay
    // unchanged while this Interner lives.
    qsizetype share(const QString &text) { return m_store.share(text); }
    QString copyOf(qsizetype handle) { return m_store.copyOf(handle); }

private:
    qsizetype handle(std::string_view utf8);
    qsizetype shortHandle(std::string_view utf8);
    void growShort();

    TextStore m_store;
    // Short texts (the ids that recur most) are keyed by their bytes packed into one integer,
    // in an open-addressed table: no string hashing and no node per entry.
    struct ShortSlot
    {
        quint64 key = 0; // 0: free; otherwise the length in the first byte, then the bytes
        qsizetype handle = -1;
    };
    std::vector<ShortSlot> m_short; // a power of two in size, at most half full
    size_t m_shortCount = 0;
    std::unordered_map<std::string_view, qsizetype> m_seen;
};

// The QString of UTF-8 text; plain ASCII (the usual case) is widened directly.
QString fromView(std::string_view utf8);

// The text of a string member as it stands in the reply (valid until the next parse on this
// thread); no value for other types.
std::optional<std::string_view> view(Element e);

// Qt's lower-casing of text that arrives as UTF-8, without building a QString when the text is
// plain ASCII (the usual case).
QString lowered(std::string_view utf8);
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

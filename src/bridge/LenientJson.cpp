#include "bridge/LenientJson.h"

#include "bridge/WholeNumber.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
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

} // namespace

namespace {
// Writes the UTF-16 of utf8 to out when it is plain ASCII (the usual case); false otherwise.
bool widenAscii(std::string_view utf8, char16_t *out)
{
    const auto *s = reinterpret_cast<const unsigned char *>(utf8.data());
    unsigned char high = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        high |= s[i];
        out[i] = s[i];
    }
    return high < 0x80;
}
} // namespace

QString fromView(std::string_view utf8)
{
    const qsizetype size = qsizetype(utf8.size());
    if (size == 0)
        return QString::fromUtf8(utf8.data(), size);
    QString out(size, Qt::Uninitialized);
    if (widenAscii(utf8, reinterpret_cast<char16_t *>(out.data())))
        return out;
    return QString::fromUtf8(utf8.data(), size);
}

std::optional<qint64> integer(Element e)
{
    switch (e.type()) {
    case simdjson::dom::element_type::INT64:
        return qint64(e.get_int64().value_unsafe());
    case simdjson::dom::element_type::DOUBLE: {
        // A whole number written with a fraction or an exponent (127.0, 1e2) is still one.
        return wholeInt64(e.get_double().value_unsafe());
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

namespace {
// A list of texts, each built by make from its UTF-8 bytes; no value unless every item is text.
template<typename Make> std::optional<QStringList> textsMadeBy(Element e, Make &&make)
{
    if (e.type() != simdjson::dom::element_type::ARRAY)
        return std::nullopt;
    const simdjson::dom::array array = e.get_array().value_unsafe();
    // The parser counts up to 0xFFFFFF items; a longer list is appended to as it is read.
    const size_t count = array.size();
    if (count >= 0xFFFFFF) {
        QStringList out;
        for (const Element item : array) {
            if (item.type() != simdjson::dom::element_type::STRING)
                return std::nullopt;
            out.append(make(item.get_string().value_unsafe()));
        }
        return out;
    }
    // Filled in place: append's checks cost more than the texts it adds.
    QStringList out(static_cast<qsizetype>(count));
    QString *slot = out.data();
    for (const Element item : array) {
        if (item.type() != simdjson::dom::element_type::STRING)
            return std::nullopt;
        *slot++ = make(item.get_string().value_unsafe());
    }
    return out;
}
} // namespace

std::optional<QStringList> texts(Element e)
{
    return textsMadeBy(e, fromView);
}

std::optional<LeadingFloats> floats(Element e)
{
    if (e.type() != simdjson::dom::element_type::ARRAY)
        return std::nullopt;
    const simdjson::dom::array array = e.get_array().value_unsafe();
    LeadingFloats out;
    for (const Element item : array) {
        const std::optional<double> d = number(item);
        if (!d || std::fabs(*d) > double(FLT_MAX))
            return std::nullopt;
        if (out.count < out.first.size())
            out.first[out.count] = float(*d);
        ++out.count;
    }
    return out;
}

namespace {
// "0"-"9", "00"-"99" and "000"-"999", each followed by its terminator: constant texts, like
// string literals. Ids of lights and groups are such numerals and recur in every group and
// scene; a QString over constant data (QString::fromRawData) is copied and dropped without
// touching a reference count, and detaches on its first change like any literal.
constexpr size_t NumeralChars = 10 * 2 + 100 * 3 + 1000 * 4;
constexpr std::array<char16_t, NumeralChars> makeNumerals()
{
    std::array<char16_t, NumeralChars> out {};
    size_t at = 0;
    for (size_t digits = 1, count = 10; digits <= 3; ++digits, count *= 10) {
        for (size_t value = 0; value < count; ++value) {
            size_t rest = value;
            for (size_t d = digits; d-- > 0; rest /= 10)
                out[at + d] = char16_t(u'0' + rest % 10);
            out[at + digits] = u'\0';
            at += digits + 1;
        }
    }
    return out;
}
constexpr std::array<char16_t, NumeralChars> Numerals = makeNumerals();

// The constant text of utf8 when it is a numeral of up to three digits.
std::optional<QString> numeral(std::string_view utf8)
{
    const size_t size = utf8.size();
    if (size < 1 || size > 3)
        return std::nullopt;
    size_t value = 0;
    for (const char c : utf8) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + size_t(c - '0');
    }
    const size_t at = size == 1 ? value * 2 : size == 2 ? 20 + value * 3 : 320 + value * 4;
    return QString::fromRawData(
        reinterpret_cast<const QChar *>(Numerals.data() + at), qsizetype(size));
}

// The words of the bridge's own vocabulary that recur in every record of a kind (scene and
// group types), as constant texts for the same reason.
std::optional<QString> vocabularyWord(std::string_view utf8)
{
    static constexpr std::u16string_view Words[] = {u"GroupScene", u"LightScene", u"Room", u"Zone",
        u"LightGroup", u"Entertainment", u"Luminaire", u"LightSource"};
    for (const std::u16string_view word : Words) {
        if (word.size() != utf8.size())
            continue;
        size_t i = 0;
        while (i < word.size() && word[i] == char16_t(static_cast<unsigned char>(utf8[i])))
            ++i;
        if (i == word.size())
            return QString::fromRawData(
                reinterpret_cast<const QChar *>(word.data()), qsizetype(word.size()));
    }
    return std::nullopt;
}
} // namespace

QString Interner::operator()(std::string_view utf8)
{
    if (std::optional<QString> n = numeral(utf8))
        return std::move(*n);
    if (std::optional<QString> w = vocabularyWord(utf8))
        return std::move(*w);
    return shared(utf8);
}

const QString &Interner::shared(std::string_view utf8)
{
    if (!utf8.empty() && utf8.size() < 2 * sizeof(quint64))
        return sharedShort(utf8);
    const auto [it, inserted] = m_seen.try_emplace(utf8);
    if (inserted)
        it->second = fromView(utf8);
    return it->second;
}

const QString &Interner::sharedShort(std::string_view utf8)
{
    // Packed by hand: a call to memcpy for a few bytes costs more than the loop.
    ShortKey key {utf8.size(), 0};
    for (size_t i = 0; i < utf8.size(); ++i) {
        const size_t at = i + 1; // after the length byte
        key[at / 8] |= quint64(static_cast<unsigned char>(utf8[i])) << (8 * (at % 8));
    }
    if (2 * (m_shortCount + 1) > m_short.size())
        growShort();
    const size_t mask = m_short.size() - 1;
    for (size_t i = shortSlot(key) & mask;; i = (i + 1) & mask) {
        ShortSlot &slot = m_short[i];
        if (slot.key[0] == key[0] && slot.key[1] == key[1]) // not ==, which calls memcmp
            return slot.text;
        if (slot.key[0] == 0) {
            slot.key = key;
            slot.text = fromView(utf8);
            ++m_shortCount;
            return slot.text;
        }
    }
}

size_t Interner::shortSlot(const ShortKey &key)
{
    return size_t(((key[0] ^ (key[1] * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull) >> 32);
}

void Interner::growShort()
{
    std::vector<ShortSlot> old
        = std::exchange(m_short, std::vector<ShortSlot>(std::max<size_t>(64, 2 * m_short.size())));
    const size_t mask = m_short.size() - 1;
    for (ShortSlot &entry : old) {
        if (entry.key[0] == 0)
            continue;
        size_t i = shortSlot(entry.key) & mask;
        while (m_short[i].key[0] != 0)
            i = (i + 1) & mask;
        m_short[i] = std::move(entry);
    }
}

std::optional<QString> Interner::text(Element e)
{
    const std::optional<std::string_view> v = view(e);
    return v ? std::optional<QString>((*this)(*v)) : std::nullopt;
}

std::optional<QStringList> Interner::texts(Element e)
{
    return textsMadeBy(e, *this);
}

std::optional<std::string_view> view(Element e)
{
    if (e.type() != simdjson::dom::element_type::STRING)
        return std::nullopt;
    return e.get_string().value_unsafe();
}

namespace {
bool isAscii(std::string_view v)
{
    for (const char c : v)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}
} // namespace

bool equalsLowered(std::string_view utf8, std::string_view word)
{
    if (!isAscii(utf8))
        return fromView(utf8).toLower() == QLatin1String(word.data(), qsizetype(word.size()));
    if (utf8.size() != word.size())
        return false;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if ((c >= 'A' && c <= 'Z' ? char(c + 32) : c) != word[i])
            return false;
    }
    return true;
}

bool containsLowered(std::string_view utf8, std::string_view needle)
{
    if (!isAscii(utf8))
        return fromView(utf8).toLower().contains(
            QLatin1String(needle.data(), qsizetype(needle.size())));
    if (needle.size() > utf8.size())
        return false;
    for (size_t i = 0; i + needle.size() <= utf8.size(); ++i) {
        size_t j = 0;
        for (; j < needle.size(); ++j) {
            char c = utf8[i + j];
            if (c >= 'A' && c <= 'Z')
                c = char(c + 32);
            if (c != needle[j])
                break;
        }
        if (j == needle.size())
            return true;
    }
    return false;
}

namespace {
// A hash of a record's name: names are short (light ids; scene ids of about 16 bytes), so they
// are taken eight bytes at a time, the last word overlapping the one before it.
size_t nameHash(std::string_view name)
{
    const auto word = [&name](size_t at) {
        quint64 w;
        std::memcpy(&w, name.data() + at, sizeof w);
        return w;
    };
    quint64 h = name.size();
    if (name.size() >= 8) {
        for (size_t at = 0; at + 8 < name.size(); at += 8)
            h = (h ^ word(at)) * 0x9E3779B97F4A7C15ull;
        h = (h ^ word(name.size() - 8)) * 0x9E3779B97F4A7C15ull;
    } else {
        for (const char c : name)
            h = (h << 8) | static_cast<unsigned char>(c);
        h *= 0x9E3779B97F4A7C15ull;
    }
    return size_t(h ^ (h >> 32));
}
} // namespace

const Records *parseRecords(const QByteArray &json)
{
    // One parser and one set of buffers per thread, reused: they grow to the largest reply and
    // stay, so a poll allocates nothing here.
    thread_local simdjson::dom::parser parser;
    thread_local Records records;
    thread_local std::vector<qint32> indexTable;
    thread_local std::vector<char> padded;
    const size_t length = size_t(json.size());
    // The parser reads a little past the end, so the reply is copied into a buffer with that
    // room: the public API does not tell whether the reply's own storage has it (a copy of the
    // largest reply costs a fraction of its parse).
    if (padded.size() < length + simdjson::SIMDJSON_PADDING)
        padded.resize(length + simdjson::SIMDJSON_PADDING);
    if (length > 0)
        std::memcpy(padded.data(), json.constData(), length);
    std::memset(padded.data() + length, 0, simdjson::SIMDJSON_PADDING);
    const char *const bytes = padded.data();
    Element root;
    if (parser.parse(bytes, length, false).get(root) != simdjson::SUCCESS)
        return nullptr;
    Object top;
    if (root.get_object().get(top) != simdjson::SUCCESS)
        return nullptr;

    // Every member must be an object before any record is handed over. Names are folded
    // through an open-addressing table of record indices (no allocation per name).
    records.clear();
    const size_t count = top.size();
    size_t capacity = 16;
    while (capacity < count * 2)
        capacity *= 2;
    indexTable.assign(capacity, -1);
    for (const simdjson::dom::key_value_pair kv : top) {
        Object obj;
        if (kv.value.get_object().get(obj) != simdjson::SUCCESS)
            return nullptr;
        size_t slot = nameHash(kv.key) & (capacity - 1);
        while (indexTable[slot] >= 0 && records[size_t(indexTable[slot])].first != kv.key)
            slot = (slot + 1) & (capacity - 1);
        if (indexTable[slot] >= 0) {
            records[size_t(indexTable[slot])].second = obj;
        } else {
            indexTable[slot] = qint32(records.size());
            records.emplace_back(kv.key, obj);
        }
    }
    return &records;
}

} // namespace LenientJson

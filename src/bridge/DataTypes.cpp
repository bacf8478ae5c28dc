/*
 * Hashes the light, group and scene records field by field, builds the JSON bodies of bridge
 * writes, and makes record identities. jsonQuoted escapes text into a JSON string literal, and the
 * JsonBody helpers append named members to one object, opened by the first member and closed by
 * close. encodeBodyBytes, encodeBody and memberNames visit a WriteBody variant and pass each
 * alternative on to its own encodeBodyBytes overload or its jsonMembers list. newRecordId draws
 * two 64-bit words from a per-thread xoshiro256++ generator and lays them out as a version 4 UUID.
 */
#include "bridge/DataTypes.h"

#include <QRandomGenerator>
#include <array>

size_t qHash(const HueLight &l, size_t seed) noexcept
{
    // The first call's result seeds the second, so all nineteen fields feed one hash.
    seed = qHashMulti(seed, l.lamp_id, l.name, l.product_name, l.model_id, l.allows_color,
        l.allows_ambient, l.allows_brightness, l.is_on, l.brightness, l.hue);
    return qHashMulti(seed, l.saturation, l.color_temperature, l.xy_x, l.xy_y, l.ct_min, l.ct_max,
        l.hue_ip, l.hue_key, l.unique_id);
}

size_t qHash(const HueGroup &g, size_t seed) noexcept
{
    seed = qHashMulti(seed, g.id, g.group_id, g.name, g.lights, g.type, g.group_class, g.all_on,
        g.any_on, g.is_on);
    return qHashMulti(seed, g.brightness, g.saturation, g.hue, g.color_temperature, g.ct_min,
        g.ct_max, g.hue_ip, g.hue_key);
}

size_t qHash(const HueScene &s, size_t seed) noexcept
{
    return qHashMulti(
        seed, s.id, s.scene_id, s.name, s.lights, s.type, s.group, s.hue_ip, s.hue_key);
}

QByteArray jsonQuoted(const QString &text)
{
    // toUtf8 replaces unpaired surrogates, so the bytes are always valid UTF-8.
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        // JSON allows an escaped slash, so the output stays valid.
        case '/':
            out += "\\/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

namespace JsonBody {

void appendRaw(QByteArray &out, const char *name, const QByteArray &json)
{
    // out must start empty, and name is copied unescaped. For example, appending "on" as true and
    // then "bri" as 5 gives {"on":true,"bri":5, and close then adds the brace.
    out += out.isEmpty() ? '{' : ',';
    out += '"';
    out += name;
    out += "\":";
    out += json;
}

void append(QByteArray &out, const char *name, bool v)
{
    appendRaw(out, name, v ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
}

void append(QByteArray &out, const char *name, qint64 v)
{
    appendRaw(out, name, QByteArray::number(v));
}

void append(QByteArray &out, const char *name, const QString &v)
{
    appendRaw(out, name, jsonQuoted(v));
}

QByteArray close(const QByteArray &out)
{
    // An empty buffer means no member was appended, so the body is an empty object.
    return out.isEmpty() ? QByteArrayLiteral("{}") : out + '}';
}

} // namespace JsonBody

QByteArray encodeBodyBytes(const WriteBody &body)
{
    return std::visit([](const auto &b) { return encodeBodyBytes(b); }, body);
}

QString encodeBody(const WriteBody &body)
{
    return QString::fromUtf8(encodeBodyBytes(body));
}

QList<const char *> memberNames(const WriteBody &body)
{
    return std::visit(
        [](const auto &b) {
            using Body = std::remove_cvref_t<decltype(b)>;
            QList<const char *> names;
            // The fold appends each member's name in the order of the jsonMembers tuple.
            std::apply([&names](const auto &...members) { (names.append(members.name), ...); },
                jsonMembers<Body>);
            return names;
        },
        body);
}

namespace {
// xoshiro256++: four words of state, a few instructions per 64 bits. Records only need
// identities that do not collide, not unpredictable ones; the seed still comes from the system.
class RecordIdGenerator
{
public:
    RecordIdGenerator()
    {
        QRandomGenerator::system()->fillRange(m_s.data(), qsizetype(m_s.size()));
        if (m_s == std::array<quint64, 4> {}) // the one state the generator cannot leave
            m_s[0] = 1;
    }

    quint64 next()
    {
        const quint64 result = rotl(m_s[0] + m_s[3], 23) + m_s[0];
        const quint64 t = m_s[1] << 17;
        m_s[2] ^= m_s[0];
        m_s[3] ^= m_s[1];
        m_s[1] ^= m_s[2];
        m_s[0] ^= m_s[3];
        m_s[2] ^= t;
        m_s[3] = rotl(m_s[3], 45);
        return result;
    }

private:
    // k must be between 1 and 63, because a shift by 64 is undefined. The calls use 23 and 45.
    static quint64 rotl(quint64 x, int k) { return (x << k) | (x >> (64 - k)); }
    std::array<quint64, 4> m_s {};
};
} // namespace

QUuid newRecordId()
{
    // Each thread seeds its own generator on first use, so threads share no state and need no
    // lock.
    thread_local RecordIdGenerator generator;
    const quint64 high = generator.next();
    const quint64 low = generator.next();
    // Version 4 in the time_hi field, variant 10 in the clock_seq field.
    const uint l = uint(high >> 32);
    const ushort w1 = ushort(high >> 16);
    // l takes high's top 32 bits, w1 the next 16, and w2 its low 12 under the version nibble. The
    // first byte of low keeps 6 bits under the variant, which leaves 122 random bits in all.
    const ushort w2 = ushort((high & 0x0fff) | 0x4000);
    return QUuid(l, w1, w2, uchar(((low >> 56) & 0x3f) | 0x80), uchar(low >> 48), uchar(low >> 40),
        uchar(low >> 32), uchar(low >> 24), uchar(low >> 16), uchar(low >> 8), uchar(low));
}

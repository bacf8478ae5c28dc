#include "bridge/DataTypes.h"

#include <QRandomGenerator>
#include <array>

size_t qHash(const HueLight &l, size_t seed) noexcept
{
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
    return qHashMulti(seed, s.id, s.scene_id, s.name, s.lights, s.type, s.group, s.hue_ip,
                      s.hue_key);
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
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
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

namespace {

// Writes the members of one object in the order they are added.
class ObjectWriter
{
public:
    ObjectWriter &member(const char *name, bool v) { return raw(name, v ? "true" : "false"); }
    ObjectWriter &member(const char *name, qint64 v) { return raw(name, QByteArray::number(v)); }
    ObjectWriter &member(const char *name, const QString &v) { return raw(name, jsonQuoted(v)); }
    ObjectWriter &raw(const char *name, const QByteArray &json)
    {
        m_out += m_out.isEmpty() ? '{' : ',';
        m_out += '"';
        m_out += name;
        m_out += "\":";
        m_out += json;
        return *this;
    }
    QByteArray bytes() const { return m_out.isEmpty() ? QByteArrayLiteral("{}") : m_out + '}'; }
    QString text() const { return QString::fromUtf8(bytes()); }

private:
    QByteArray m_out;
};

QByteArray encodeBytes(const HueScheduleCommandOn &b)
{
    return ObjectWriter().member("on", b.on).bytes();
}

QByteArray encodeBytes(const HueScheduleCommand &b)
{
    return ObjectWriter()
        .member("address", b.address)
        .member("method", b.method)
        .raw("body", encodeBytes(b.body))
        .bytes();
}

} // namespace

QString encodeBody(const HueLampOnOffUpdate &b)
{
    return ObjectWriter().member("on", b.on).text();
}

QString encodeBody(const HueLampBrightnessUpdate &b)
{
    return ObjectWriter()
        .member("bri", b.bri)
        .member("on", b.on)
        .member("transitiontime", b.transitiontime)
        .text();
}

QString encodeBody(const HueLampHueSatUpdate &b)
{
    return ObjectWriter()
        .member("hue", b.hue)
        .member("sat", b.sat)
        .member("on", b.on)
        .member("transitiontime", b.transitiontime)
        .text();
}

QString encodeBody(const HueLampTemperatureUpdate &b)
{
    return ObjectWriter()
        .member("ct", b.ct)
        .member("on", b.on)
        .member("transitiontime", b.transitiontime)
        .text();
}

QString encodeBody(const HueGroupStateUpdate &b)
{
    return ObjectWriter().member("on", b.on).text();
}

QString encodeBody(const HueGroupBrightnessUpdate &b)
{
    return ObjectWriter()
        .member("bri", b.bri)
        .member("on", b.on)
        .member("transitiontime", b.transitiontime)
        .text();
}

QString encodeBody(const HueGroupHueUpdate &b)
{
    return ObjectWriter()
        .member("hue", b.hue)
        .member("sat", b.sat)
        .member("on", b.on)
        .member("transitiontime", b.transitiontime)
        .text();
}

QString encodeBody(const HueGroupTemperatureUpdate &b)
{
    return ObjectWriter()
        .member("ct", b.ct)
        .member("on", b.on)
        .member("transitiontime", b.transitiontime)
        .text();
}

QString encodeBody(const HueGroupBrightnessIncrease &b)
{
    return ObjectWriter()
        .member("bri_inc", b.bri_inc)
        .member("transitiontime", b.transitiontime)
        .member("on", b.on)
        .text();
}

QString encodeBody(const HueSceneRecall &b)
{
    return ObjectWriter().member("scene", b.scene).text();
}

QString encodeBody(const HueScheduleCommandOn &b)
{
    return QString::fromUtf8(encodeBytes(b));
}

QString encodeBody(const HueScheduleCommand &b)
{
    return QString::fromUtf8(encodeBytes(b));
}

QString encodeBody(const HueScheduleOffMinutes &b)
{
    return ObjectWriter()
        .raw("command", encodeBytes(b.command))
        .member("autodelete", b.autodelete)
        .member("localtime", b.localtime)
        .member("recycle", b.recycle)
        .text();
}

QUuid newRecordId()
{
    thread_local QRandomGenerator generator = [] {
        std::array<quint32, 8> seed;
        QRandomGenerator::system()->fillRange(seed.data(), qsizetype(seed.size()));
        return QRandomGenerator(seed.data(), qsizetype(seed.size()));
    }();
    const quint64 high = generator.generate64();
    const quint64 low = generator.generate64();
    // Version 4 in the time_hi field, variant 10 in the clock_seq field.
    const uint l = uint(high >> 32);
    const ushort w1 = ushort(high >> 16);
    const ushort w2 = ushort((high & 0x0fff) | 0x4000);
    return QUuid(l, w1, w2, uchar(((low >> 56) & 0x3f) | 0x80), uchar(low >> 48), uchar(low >> 40),
        uchar(low >> 32), uchar(low >> 24), uchar(low >> 16), uchar(low >> 8), uchar(low));
}

#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <tuple>
#include <type_traits>
#include <variant>

// Records of what the bridge reports, and the bodies of the writes we send it.
// All are plain values: copies are independent of the live records in AppSettings.

struct HueLight
{
    QString lamp_id;
    QString name;
    QString product_name;
    QString model_id;
    bool allows_color = false;
    bool allows_ambient = false;
    bool allows_brightness = false;
    bool is_on = false;
    qint64 brightness = 0;
    qint64 hue = 0;
    qint64 saturation = 0;
    qint64 color_temperature = 0;
    float xy_x = 0;
    float xy_y = 0;
    qint64 ct_min = 0;
    qint64 ct_max = 10000;
    QString hue_ip;
    QString hue_key;
    QString unique_id;

    friend bool operator==(const HueLight &, const HueLight &) = default;
};

// A version-4 UUID from a generator private to the calling thread, seeded once from the
// system's entropy: records are built by the thousand per poll, and drawing each identity
// from the system source costs more than decoding the record.
QUuid newRecordId();

struct HueGroup
{
    // Identity of this record instance: every construction draws a new one, copies keep it.
    QUuid id = newRecordId();
    QString group_id;
    QString name;
    QStringList lights;
    QString type;
    QString group_class;
    bool all_on = false;
    bool any_on = false;
    bool is_on = false;
    qint64 brightness = 0;
    qint64 saturation = 0;
    qint64 hue = 0;
    qint64 color_temperature = 0;
    qint64 ct_min = 153;
    qint64 ct_max = 500;
    QString hue_ip;
    QString hue_key;

    friend bool operator==(const HueGroup &, const HueGroup &) = default;
};

struct HueScene
{
    QUuid id = newRecordId();
    QString scene_id;
    QString name;
    QStringList lights;
    QString type;
    QString group;
    QString hue_ip;
    QString hue_key;

    friend bool operator==(const HueScene &, const HueScene &) = default;
};

size_t qHash(const HueLight &light, size_t seed = 0) noexcept;
size_t qHash(const HueGroup &group, size_t seed = 0) noexcept;
size_t qHash(const HueScene &scene, size_t seed = 0) noexcept;

// Request bodies. Each encodes to compact JSON with every member present, in field order.

struct HueLampOnOffUpdate
{
    bool on;
    friend bool operator==(const HueLampOnOffUpdate &, const HueLampOnOffUpdate &) = default;
};
struct HueLampBrightnessUpdate
{
    qint64 bri;
    bool on;
    qint64 transitiontime;
    friend bool operator==(const HueLampBrightnessUpdate &, const HueLampBrightnessUpdate &)
        = default;
};
struct HueLampHueSatUpdate
{
    qint64 hue;
    qint64 sat;
    bool on;
    qint64 transitiontime;
    friend bool operator==(const HueLampHueSatUpdate &, const HueLampHueSatUpdate &) = default;
};
struct HueLampTemperatureUpdate
{
    qint64 ct;
    bool on;
    qint64 transitiontime;
    friend bool operator==(const HueLampTemperatureUpdate &, const HueLampTemperatureUpdate &)
        = default;
};
struct HueGroupStateUpdate
{
    bool on;
    friend bool operator==(const HueGroupStateUpdate &, const HueGroupStateUpdate &) = default;
};
struct HueGroupBrightnessUpdate
{
    qint64 bri;
    bool on;
    qint64 transitiontime;
    friend bool operator==(const HueGroupBrightnessUpdate &, const HueGroupBrightnessUpdate &)
        = default;
};
struct HueGroupHueUpdate
{
    qint64 hue;
    qint64 sat;
    bool on;
    qint64 transitiontime;
    friend bool operator==(const HueGroupHueUpdate &, const HueGroupHueUpdate &) = default;
};
struct HueGroupTemperatureUpdate
{
    qint64 ct;
    bool on;
    qint64 transitiontime;
    friend bool operator==(const HueGroupTemperatureUpdate &, const HueGroupTemperatureUpdate &)
        = default;
};
struct HueGroupBrightnessIncrease
{
    qint64 bri_inc;
    qint64 transitiontime;
    bool on;
    friend bool operator==(const HueGroupBrightnessIncrease &, const HueGroupBrightnessIncrease &)
        = default;
};
struct HueSceneRecall
{
    QString scene;
    friend bool operator==(const HueSceneRecall &, const HueSceneRecall &) = default;
};
struct HueScheduleCommandOn
{
    bool on;
    friend bool operator==(const HueScheduleCommandOn &, const HueScheduleCommandOn &) = default;
};
struct HueScheduleCommand
{
    QString address;
    QString method;
    HueScheduleCommandOn body;
    friend bool operator==(const HueScheduleCommand &, const HueScheduleCommand &) = default;
};
struct HueScheduleOffMinutes
{
    HueScheduleCommand command;
    bool autodelete;
    QString localtime;
    bool recycle;
    friend bool operator==(const HueScheduleOffMinutes &, const HueScheduleOffMinutes &) = default;
};

// The body of one queued write: its record, the members as data. It is encoded once, as the
// write leaves for the bridge.
using WriteBody = std::variant<HueLampOnOffUpdate, HueLampBrightnessUpdate, HueLampHueSatUpdate,
    HueLampTemperatureUpdate, HueGroupStateUpdate, HueGroupBrightnessUpdate, HueGroupHueUpdate,
    HueGroupTemperatureUpdate, HueGroupBrightnessIncrease, HueSceneRecall, HueScheduleOffMinutes>;

// How a write goes to the bridge: PUT sets a state, POST creates something (a schedule).
enum class WriteMethod { Put, Post };

// One queued bridge write.
struct ActionQueueItem
{
    QString endpoint;
    WriteBody body;
    QDateTime issued_at;
    bool is_light_update = false;
    bool is_group_update = false;
    QString item_id;
    QString property;
    WriteMethod method = WriteMethod::Put;

    friend bool operator==(const ActionQueueItem &, const ActionQueueItem &) = default;
};

// How each body is written: its JSON members in field order, each a name and the field it
// holds. A member whose field is itself a body is written as a nested object.
template<typename Field> struct JsonMember
{
    const char *name;
    Field field;
};
// Deduction for the aggregate is C++20, but clang before 17 does not implement it: the guide
// keeps the member tables parseable by clang and its tools.
template<typename Field> JsonMember(const char *, Field) -> JsonMember<Field>;

// Specialised for every body below; the primary template marks a type as not a body.
template<typename Body> inline constexpr std::nullptr_t jsonMembers = nullptr;

template<typename T>
concept RequestBody = !std::is_same_v<std::remove_cv_t<decltype(jsonMembers<T>)>, std::nullptr_t>;

// Lamp and group writes (and the schedule's inner body) come in four shapes; each shape has
// one member list.
template<typename B> inline constexpr auto onMembers = std::tuple {JsonMember {"on", &B::on}};
template<typename B>
inline constexpr auto brightnessMembers = std::tuple {JsonMember {"bri", &B::bri},
    JsonMember {"on", &B::on}, JsonMember {"transitiontime", &B::transitiontime}};
template<typename B>
inline constexpr auto hueSatMembers
    = std::tuple {JsonMember {"hue", &B::hue}, JsonMember {"sat", &B::sat},
        JsonMember {"on", &B::on}, JsonMember {"transitiontime", &B::transitiontime}};
template<typename B>
inline constexpr auto temperatureMembers = std::tuple {JsonMember {"ct", &B::ct},
    JsonMember {"on", &B::on}, JsonMember {"transitiontime", &B::transitiontime}};

template<> inline constexpr auto jsonMembers<HueLampOnOffUpdate> = onMembers<HueLampOnOffUpdate>;
template<> inline constexpr auto jsonMembers<HueGroupStateUpdate> = onMembers<HueGroupStateUpdate>;
template<>
inline constexpr auto jsonMembers<HueScheduleCommandOn> = onMembers<HueScheduleCommandOn>;
template<>
inline constexpr auto
    jsonMembers<HueLampBrightnessUpdate> = brightnessMembers<HueLampBrightnessUpdate>;
template<>
inline constexpr auto
    jsonMembers<HueGroupBrightnessUpdate> = brightnessMembers<HueGroupBrightnessUpdate>;
template<>
inline constexpr auto jsonMembers<HueLampHueSatUpdate> = hueSatMembers<HueLampHueSatUpdate>;
template<> inline constexpr auto jsonMembers<HueGroupHueUpdate> = hueSatMembers<HueGroupHueUpdate>;
template<>
inline constexpr auto
    jsonMembers<HueLampTemperatureUpdate> = temperatureMembers<HueLampTemperatureUpdate>;
template<>
inline constexpr auto
    jsonMembers<HueGroupTemperatureUpdate> = temperatureMembers<HueGroupTemperatureUpdate>;
template<>
inline constexpr auto jsonMembers<HueGroupBrightnessIncrease> = std::tuple {
    JsonMember {"bri_inc", &HueGroupBrightnessIncrease::bri_inc},
    JsonMember {"transitiontime", &HueGroupBrightnessIncrease::transitiontime},
    JsonMember {"on", &HueGroupBrightnessIncrease::on}};
template<>
inline constexpr auto jsonMembers<HueSceneRecall> = std::tuple {
    JsonMember {"scene", &HueSceneRecall::scene}};
template<>
inline constexpr auto jsonMembers<HueScheduleCommand> = std::tuple {
    JsonMember {"address", &HueScheduleCommand::address},
    JsonMember {"method", &HueScheduleCommand::method},
    JsonMember {"body", &HueScheduleCommand::body}};
template<>
inline constexpr auto jsonMembers<HueScheduleOffMinutes> = std::tuple {
    JsonMember {"command", &HueScheduleOffMinutes::command},
    JsonMember {"autodelete", &HueScheduleOffMinutes::autodelete},
    JsonMember {"localtime", &HueScheduleOffMinutes::localtime},
    JsonMember {"recycle", &HueScheduleOffMinutes::recycle}};

namespace JsonBody {
// Appends one member to an object under construction (out empty: no member yet).
void append(QByteArray &out, const char *name, bool v);
void append(QByteArray &out, const char *name, qint64 v);
void append(QByteArray &out, const char *name, const QString &v);
void appendRaw(QByteArray &out, const char *name, const QByteArray &json);
// The finished object.
QByteArray close(const QByteArray &out);
} // namespace JsonBody

// The compact JSON of one body: every member present, in field order. Text members are
// escaped so that the result is valid JSON whatever they hold (a slash comes out as \/).
template<RequestBody Body> QByteArray encodeBodyBytes(const Body &b)
{
    QByteArray out;
    const auto add = [&]<typename Field>(const JsonMember<Field> &m) {
        const auto &value = b.*(m.field);
        if constexpr (RequestBody<std::remove_cvref_t<decltype(value)>>)
            JsonBody::appendRaw(out, m.name, encodeBodyBytes(value));
        else
            JsonBody::append(out, m.name, value);
    };
    std::apply([&](const auto &...members) { (add(members), ...); }, jsonMembers<Body>);
    return JsonBody::close(out);
}

// The same as UTF-8 text.
template<RequestBody Body> QString encodeBody(const Body &b)
{
    return QString::fromUtf8(encodeBodyBytes(b));
}

// A queued write's body, encoded the same way.
QByteArray encodeBodyBytes(const WriteBody &body);
QString encodeBody(const WriteBody &body);

// The names of a body's members, in field order.
QList<const char *> memberNames(const WriteBody &body);

// A JSON string literal (quotes included) for any text.
QByteArray jsonQuoted(const QString &text);

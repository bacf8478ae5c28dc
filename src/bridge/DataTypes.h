#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QUuid>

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

// One queued bridge write. The HTTP method follows from the endpoint (POST for schedules).
struct ActionQueueItem
{
    QString endpoint;
    QString body;
    QDateTime issued_at;
    bool is_light_update = false;
    bool is_group_update = false;
    QString item_id;
    QString property;

    friend bool operator==(const ActionQueueItem &, const ActionQueueItem &) = default;
};

// Request bodies. Each encodes to compact JSON with every member present, in field order.

struct HueLampOnOffUpdate
{
    bool on;
};
struct HueLampBrightnessUpdate
{
    qint64 bri;
    bool on;
    qint64 transitiontime;
};
struct HueLampHueSatUpdate
{
    qint64 hue;
    qint64 sat;
    bool on;
    qint64 transitiontime;
};
struct HueLampTemperatureUpdate
{
    qint64 ct;
    bool on;
    qint64 transitiontime;
};
struct HueGroupStateUpdate
{
    bool on;
};
struct HueGroupBrightnessUpdate
{
    qint64 bri;
    bool on;
    qint64 transitiontime;
};
struct HueGroupHueUpdate
{
    qint64 hue;
    qint64 sat;
    bool on;
    qint64 transitiontime;
};
struct HueGroupTemperatureUpdate
{
    qint64 ct;
    bool on;
    qint64 transitiontime;
};
struct HueGroupBrightnessIncrease
{
    qint64 bri_inc;
    qint64 transitiontime;
    bool on;
};
struct HueSceneRecall
{
    QString scene;
};
struct HueScheduleCommandOn
{
    bool on;
};
struct HueScheduleCommand
{
    QString address;
    QString method;
    HueScheduleCommandOn body;
};
struct HueScheduleOffMinutes
{
    HueScheduleCommand command;
    bool autodelete;
    QString localtime;
    bool recycle;
};

// Encoders: the UTF-8 JSON text of one body. Text members are escaped so that the result
// is valid JSON whatever they hold (a slash comes out as \/).
QString encodeBody(const HueLampOnOffUpdate &b);
QString encodeBody(const HueLampBrightnessUpdate &b);
QString encodeBody(const HueLampHueSatUpdate &b);
QString encodeBody(const HueLampTemperatureUpdate &b);
QString encodeBody(const HueGroupStateUpdate &b);
QString encodeBody(const HueGroupBrightnessUpdate &b);
QString encodeBody(const HueGroupHueUpdate &b);
QString encodeBody(const HueGroupTemperatureUpdate &b);
QString encodeBody(const HueGroupBrightnessIncrease &b);
QString encodeBody(const HueSceneRecall &b);
QString encodeBody(const HueScheduleCommandOn &b);
QString encodeBody(const HueScheduleCommand &b);
QString encodeBody(const HueScheduleOffMinutes &b);

// A JSON string literal (quotes included) for any text.
QByteArray jsonQuoted(const QString &text);

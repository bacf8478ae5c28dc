/*
 * Checks HueCommunicationLights::decode, which turns a light-list reply into an optional list of
 * HueLight records. It returns nullopt when the reply as a whole is rejected, and otherwise
 * delivers only the lights that pass its checks. The mapping table wraps each row's members as
 * light "1" and compares a one-line summary, so a dropped light shows as "" and a rejected reply
 * as "undecodable". recordFields covers the identity and connection fields the summary leaves out.
 * replies covers whole-reply failures, delivery order, and the rule that decode reads only the
 * bytes within the QByteArray's size.
 */
#include "bridge/HueCommunicationLights.h"

#include <QTest>

namespace {

// What a delivered light looks like, in one comparable line; "" when it was left out.
QString summary(const std::optional<QList<HueLight>> &lights)
{
    // A rejected reply gets its own word so it can never look like an accepted reply that simply
    // kept no light.
    if (!lights)
        return QStringLiteral("undecodable");
    // An accepted reply with no kept light gives the empty string, which is how the table writes
    // "left out".
    if (lights->isEmpty())
        return QString();
    // Only the first light is summarised; mapping feeds exactly one light, so at most one can come
    // back.
    const HueLight &l = lights->constFirst();
    // The three leading letters are C for allows_color, A for allows_ambient and B for
    // allows_brightness, with '-' where the flag is false; for example "-AB" is a dimmable ambient
    // light without colour.
    return QStringLiteral("%1%2%3 on=%4 bri=%5 hue=%6 sat=%7 ct=%8 xy=%9,%10 range=%11-%12 "
                          "name=%13")
        .arg(l.allows_color ? "C" : "-", l.allows_ambient ? "A" : "-",
            l.allows_brightness ? "B" : "-")
        .arg(int(l.is_on))
        .arg(l.brightness)
        .arg(l.hue)
        .arg(l.saturation)
        .arg(l.color_temperature)
        .arg(l.xy_x)
        .arg(l.xy_y)
        .arg(l.ct_min)
        .arg(l.ct_max)
        .arg(l.name);
}

// The smallest state that keeps a light; rows that test top-level members append them after this.
const char *const Reachable = R"("state":{"reachable":true})";

} // namespace

class TestLightFetcher : public QObject
{
    Q_OBJECT
private slots:
    // One light per row: the members of light "1", and what it maps to.
    void mapping_data()
    {
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<QString>("expected");
        // Each row is one call, so a row's name, input and expectation read on one line.
        auto row = [](const char *name, const QByteArray &members, const QString &expected) {
            QTest::newRow(name) << members << expected;
        };
        // The summary of a kept light with nothing else set: every number 0, empty name, and the
        // range 0-10000 that decode fills in when no capabilities override it.
        const QString plain = "--B on=0 bri=0 hue=0 sat=0 ct=0 xy=0,0 range=0-10000 name=";
        // Which lights are kept
        row("no state", R"("name":"a")", "");
        row("state null", R"("state":null)", "");
        row("state not an object", R"("state":[true])", "");
        // A light is kept only when reachable is the boolean true; false, a missing member or the
        // number 1 all drop it.
        row("not reachable", R"("state":{"reachable":false})", "");
        row("reachable missing", R"("state":{"on":true})", "");
        row("reachable as number", R"("state":{"reachable":1})", "");
        // A mistyped member inside state drops the whole light, not just that member; every later
        // "voids state" row relies on this.
        row("bri as text voids state", R"("state":{"reachable":true,"bri":"5"})", "");
        row("reachable only", Reachable, plain);
        // Numbers
        row("state values",
            R"("state":{"reachable":true,"on":true,"bri":254,"hue":8418,"sat":140,"ct":366})",
            "--B on=1 bri=254 hue=8418 sat=140 ct=366 xy=0,0 range=0-10000 name=");
        // A number is taken as an integer when its value is whole: 127.0 gives 127 and 1e2 gives
        // 100, while 127.5 is refused.
        row("127.0 is an integer", R"("state":{"reachable":true,"bri":127.0})",
            "--B on=0 bri=127 hue=0 sat=0 ct=0 xy=0,0 range=0-10000 name=");
        row("1e2 is an integer", R"("state":{"reachable":true,"bri":1e2})",
            "--B on=0 bri=100 hue=0 sat=0 ct=0 xy=0,0 range=0-10000 name=");
        row("negative zero is 0", R"("state":{"reachable":true,"bri":-0.0})", plain);
        row("127.5 voids state", R"("state":{"reachable":true,"bri":127.5})", "");
        // 2^63 is one past the largest int64, so it is refused, while the int64 extremes below
        // survive exactly.
        row("2^63 voids state", R"("state":{"reachable":true,"hue":9223372036854775808})", "");
        row("1e19 voids state", R"("state":{"reachable":true,"hue":1e19})", "");
        row("int64 extremes",
            R"("state":{"reachable":true,"hue":-9223372036854775808,"sat":9223372036854775807})",
            "--B on=0 bri=0 hue=-9223372036854775808 sat=9223372036854775807 ct=0 xy=0,0 "
            "range=0-10000 name=");
        // A null member counts as absent and leaves the default, rather than voiding the state as
        // a wrong type would.
        row("null member is absent", R"("state":{"reachable":true,"on":null,"bri":null})", plain);
        row("on as number voids state", R"("state":{"reachable":true,"on":1})", "");
        // With a repeated member the last value decides, and the earlier mistyped "x" does not
        // void the state.
        row("last of a repeated member counts", R"("state":{"reachable":true,"bri":"x","bri":5})",
            "--B on=0 bri=5 hue=0 sat=0 ct=0 xy=0,0 range=0-10000 name=");
        // Unknown members are ignored whatever their type, inside state and at the top level
        // alike.
        row("unknown members ignored",
            R"("state":{"reachable":true,"alert":7,"effect":[1]},"swupdate":"x","config":1)",
            plain);
        // xy
        row("xy pair", R"("state":{"reachable":true,"xy":[0.5,0.25]})",
            "--B on=0 bri=0 hue=0 sat=0 ct=0 xy=0.5,0.25 range=0-10000 name=");
        row("xy integers", R"("state":{"reachable":true,"xy":[1,0]})",
            "--B on=0 bri=0 hue=0 sat=0 ct=0 xy=1,0 range=0-10000 name=");
        // xy is used only when it holds exactly two numbers; any other length is silently ignored
        // (plain), unlike a wrong element type.
        row("xy three values", R"("state":{"reachable":true,"xy":[0.1,0.2,0.3]})", plain);
        row("xy one value", R"("state":{"reachable":true,"xy":[0.1]})", plain);
        row("xy with text voids state", R"("state":{"reachable":true,"xy":[0.1,"a"]})", "");
        row("xy with null voids state", R"("state":{"reachable":true,"xy":[0.1,null]})", "");
        // 1e39 is a valid double but lies outside float range, and that alone voids the state.
        row("xy beyond float voids state", R"("state":{"reachable":true,"xy":[1e39,0]})", "");
        row("xy not a list voids state", R"("state":{"reachable":true,"xy":0.5})", "");
        // Top-level text members
        row("name", R"("state":{"reachable":true},"name":"Küche")",
            "--B on=0 bri=0 hue=0 sat=0 ct=0 xy=0,0 range=0-10000 name=Küche");
        // A mistyped top-level name is ignored and the light kept, unlike a mistyped member inside
        // state.
        row("name as number", R"("state":{"reachable":true},"name":5)", plain);
        // Capability flags
        auto flags = [](const char *type, const char *mode) {
            QByteArray m = QByteArray(R"("state":{"reachable":true)")
                + (mode ? QByteArray(R"(,"colormode":")") + mode + "\"" : QByteArray()) + "}";
            if (type)
                m += QByteArray(R"(,"type":")") + type + "\"";
            return m;
        };
        // Expands the three capability letters into the full summary of an otherwise plain light.
        auto f = [](const char *abc) {
            return QString::fromLatin1(abc)
                + " on=0 bri=0 hue=0 sat=0 ct=0 xy=0,0 range=0-10000 name=";
        };
        // Without a type, colormode decides: xy and hs in any case give colour, ct gives ambient.
        // In the rows that have a type, the type decides and colormode is ignored; the plug-in
        // unit row gets no brightness at all.
        row("no type, mode xy", flags(nullptr, "xy"), f("C-B"));
        row("no type, mode ct", flags(nullptr, "ct"), f("-AB"));
        row("mode HS upper case", flags(nullptr, "HS"), f("C-B"));
        row("extended color, mode ct", flags("Extended color light", "ct"), f("C-B"));
        row("color temperature, mode ct", flags("Color temperature light", "ct"), f("-AB"));
        row("color temperature, mode xy", flags("Color temperature light", "xy"), f("-AB"));
        row("dimmable, no mode", flags("Dimmable light", nullptr), f("--B"));
        row("on/off plug, mode xy", flags("On/Off plug-in unit", "xy"), f("---"));
        row("color light, mode hs", flags("Color light", "hs"), f("C-B"));
        row("ambient in the type", flags("White ambient light", nullptr), f("-AB"));
        // colormode must be text; a number voids the state even though the type alone would set
        // the flags.
        row("colormode as number voids state",
            R"("state":{"reachable":true,"colormode":1},"type":"Color light")", "");
        // Colour-temperature range
        row("range min only",
            QByteArray(Reachable) + R"(,"capabilities":{"control":{"ct":{"min":153}}})",
            "--B on=0 bri=0 hue=0 sat=0 ct=0 xy=0,0 range=153-10000 name=");
        // min and max are read separately; the row above keeps the default 10000 for the missing
        // max.
        row("range",
            QByteArray(Reachable) + R"(,"capabilities":{"control":{"ct":{"min":153,"max":454}}})",
            "--B on=0 bri=0 hue=0 sat=0 ct=0 xy=0,0 range=153-454 name=");
        // One mistyped member anywhere in capabilities drops all of capabilities, so the range
        // falls back to 0-10000, but the light is kept; state, by contrast, drops the light.
        row("maxlumen as text voids capabilities",
            QByteArray(Reachable)
                + R"(,"capabilities":{"control":{"maxlumen":"800","ct":{"min":153,"max":454}}})",
            plain);
        row("mistyped min deep inside voids capabilities",
            QByteArray(Reachable) + R"(,"capabilities":{"control":{"ct":{"min":"153","max":454}}})",
            plain);
        row("control not an object voids capabilities",
            QByteArray(Reachable) + R"(,"capabilities":{"control":5})", plain);
        // A capabilities member that is not an object is ignored without voiding anything.
        row("capabilities not an object", QByteArray(Reachable) + R"(,"capabilities":"x")", plain);
        row("range members null",
            QByteArray(Reachable) + R"(,"capabilities":{"control":{"ct":{"min":null,"max":null}}})",
            plain);
        // For this model id the expected flags are -AB and the range is 250-454, whatever the
        // type, the colormode and the capabilities' 153-500 say.
        row("TRADFRI override",
            R"("state":{"reachable":true,"colormode":"xy"},"type":"Extended color light",)"
            R"("modelid":"TRADFRI bulb E27 WS opal 980lm",)"
            R"("capabilities":{"control":{"ct":{"min":153,"max":500}}})",
            "-AB on=0 bri=0 hue=0 sat=0 ct=0 xy=0,0 range=250-454 name=");
        // The model id match is case-sensitive; in lower case the override does not apply and
        // colormode xy gives C-B.
        row("TRADFRI override is case-sensitive",
            R"("state":{"reachable":true,"colormode":"xy"},"modelid":"tradfri bulb E27 WS opal 980lm")",
            "C-B on=0 bri=0 hue=0 sat=0 ct=0 xy=0,0 range=0-10000 name=");
    }
    void mapping()
    {
        QFETCH(QByteArray, members);
        QFETCH(QString, expected);
        // Each row's members become the body of light "1" in a reply that holds one light.
        const QByteArray json = "{\"1\":{" + members + "}}";
        // The ip and key arguments do not appear in the summary; recordFields checks them.
        QCOMPARE(summary(HueCommunicationLights::decode(json, "ip", "key")), expected);
    }

    void recordFields()
    {
        // lamp_id comes from the object key "7", the names and ids from top-level members, and
        // hue_ip and hue_key from decode's arguments.
        const auto lights = HueCommunicationLights::decode(
            R"({"7":{"state":{"reachable":true},"name":"Desk","productname":"Hue go",)"
            R"("modelid":"LLC020","uniqueid":"00:17:88:01:00:bd:c7:b9-0b"}})",
            "10.0.0.2", "key");
        QVERIFY(lights && lights->size() == 1);
        const HueLight &l = lights->constFirst();
        QCOMPARE(l.lamp_id, QString("7"));
        QCOMPARE(l.product_name, QString("Hue go"));
        QCOMPARE(l.model_id, QString("LLC020"));
        QCOMPARE(l.unique_id, QString("00:17:88:01:00:bd:c7:b9-0b"));
        QCOMPARE(l.hue_ip, QString("10.0.0.2"));
        QVERIFY(l.hue_key == "key");
    }

    // The reply as a whole: what fails, and the order of what is delivered.
    void replies_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("ids"); // comma-separated, or "undecodable"
        const QByteArray ok = R"({"state":{"reachable":true}})";
        // An empty object is a valid reply with no lights, while an empty array below is rejected.
        QTest::newRow("empty object") << QByteArray("{}") << "";
        // Lights come in the reply's own order, not sorted as text or as numbers: "2,10,1".
        QTest::newRow("document order") << "{\"2\":" + ok + ",\"10\":" + ok + ",\"1\":" + ok + "}"
                                        << "2,10,1";
        QTest::newRow("unreachable left out") << "{\"1\":" + ok + ",\"2\":{},\"3\":" + ok + "}"
                                              << "1,3";
        // For a repeated id the last value decides whether the light is kept, but the light takes
        // the position of the first occurrence.
        QTest::newRow("same id twice: last wins, first place")
            << "{\"1\":{},\"2\":" + ok + ",\"1\":" + ok + "}"
            << "1,2";
        // The top level must be an object; an array is rejected, even one holding error entries.
        QTest::newRow("empty array") << QByteArray("[]") << "undecodable";
        QTest::newRow("error entries") << QByteArray(R"([{"error":{"type":1}}])") << "undecodable";
        // A member that is not an object rejects the whole reply, while an object that fails the
        // checks only drops its own light.
        QTest::newRow("one member a number") << "{\"1\":" + ok + ",\"2\":5}"
                                             << "undecodable";
        QTest::newRow("one member null") << "{\"1\":" + ok + ",\"2\":null}"
                                         << "undecodable";
        QTest::newRow("one member an array") << QByteArray("{\"2\":[]}") << "undecodable";
        QTest::newRow("null") << QByteArray("null") << "undecodable";
        QTest::newRow("text") << QByteArray("\"x\"") << "undecodable";
        // Parsing is strict: truncation, trailing text, bad UTF-8, a lone surrogate escape and
        // out-of-range numbers each reject the reply, even inside a member that decode would
        // otherwise ignore.
        QTest::newRow("truncated") << "{\"1\":" + ok << "undecodable";
        QTest::newRow("trailing garbage") << "{\"1\":" + ok + "} x"
                                          << "undecodable";
        QTest::newRow("invalid UTF-8")
            << QByteArray("{\"1\":{\"name\":\"K\xfc\"}}") << "undecodable";
        QTest::newRow("unpaired surrogate escape")
            << QByteArray(R"({"1":{"name":"\ud800"}})") << "undecodable";
        QTest::newRow("integer beyond 64 bits")
            << QByteArray(R"({"1":{"x":99999999999999999999}})") << "undecodable";
        QTest::newRow("number beyond double")
            << QByteArray(R"({"1":{"x":1e400}})") << "undecodable";
        // Nesting 3000 deep is rejected and 500 deep is accepted, so the parser's depth limit lies
        // between them.
        QTest::newRow("deeper than the parser allows")
            << "{\"1\":{\"x\":" + QByteArray(3000, '[') + QByteArray(3000, ']') + "}}"
            << "undecodable";
        QTest::newRow("nesting the parser allows")
            << "{\"1\":{\"state\":{\"reachable\":true},\"x\":" + QByteArray(500, '[')
                + QByteArray(500, ']') + "}}"
            << "1";
        // Keys are unescaped, so the id is a"b with a plain quote.
        QTest::newRow("escaped key") << "{\"a\\\"b\":" + ok + "}"
                                     << "a\"b";
    }
    void replies()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, ids);
        // Writes a reply's result as comma-joined ids, or "undecodable" when it is rejected.
        const auto idsOf = [](const QByteArray &reply) {
            const auto lights = HueCommunicationLights::decode(reply, "ip", "key");
            if (!lights)
                return QStringLiteral("undecodable");
            QStringList list;
            for (const HueLight &l : *lights)
                list << l.lamp_id;
            return list.join(',');
        };
        QCOMPARE(idsOf(json), ids);
        // The same bytes in storage with room after them, which holds what would complete or
        // change the reply: only the reply's own bytes count.
        QByteArray roomy;
        // Reserving first, then appending and truncating, leaves the extra bytes in place past
        // size(); the tail would close a truncated reply and add a reachable light "9".
        roomy.reserve(json.size() + 256);
        roomy.append(json).append(R"(}}},"9":{"state":{"reachable":true}}})");
        roomy.truncate(json.size());
        // Without real room after the bytes, the second comparison would prove nothing.
        QVERIFY(roomy.capacity() - roomy.size() >= 64);
        // The same result as before shows that decode stops at size() and never reads the leftover
        // tail.
        QCOMPARE(idsOf(roomy), ids);
    }
};

QTEST_GUILESS_MAIN(TestLightFetcher)
#include "tst_lightfetcher.moc"

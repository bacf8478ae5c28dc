/*
 * Checks HueCommunicationGroups::decode, which turns a JSON object of groups keyed by id into a
 * list of HueGroup records that carry the given address and key, or into nothing when the whole
 * reply cannot be read. The mapping table wraps one group as id "4" and compares a one-line
 * summary of its fields; rows that expect an empty summary are groups left out of the list, not
 * failed decodes. Other tests cover replies that fail as a whole, the empty object, and the order
 * of the list.
 */
#include "bridge/HueCommunicationGroups.h"

#include <QTest>

namespace {

// Flattens the first group into one line so that a row can state every mapped field at once;
// "undecodable" marks a failed decode and an empty string an empty list.
QString summary(const std::optional<QList<HueGroup>> &groups)
{
    if (!groups)
        return QStringLiteral("undecodable");
    if (groups->isEmpty())
        return QString();
    const HueGroup &g = groups->constFirst();
    return QStringLiteral("%1 %2 class=%3 lights=%4 on=%5 bri=%6 sat=%7 hue=%8 ct=%9 all=%10 "
                          "any=%11 range=%12-%13")
        .arg(g.name, g.type, g.group_class, g.lights.join('/'))
        .arg(int(g.is_on))
        .arg(g.brightness)
        .arg(g.saturation)
        .arg(g.hue)
        .arg(g.color_temperature)
        .arg(int(g.all_on))
        .arg(int(g.any_on))
        .arg(g.ct_min)
        .arg(g.ct_max);
}

// value_or gives an empty list when decoding failed, so a failure compares as no names at all.
QStringList names(const std::optional<QList<HueGroup>> &groups)
{
    QStringList out;
    for (const HueGroup &g : groups.value_or(QList<HueGroup>()))
        out << g.name;
    return out;
}

// Builds the smallest group the decoder keeps, going by the rows below: type Room and an empty
// state.
QByteArray room(const QByteArray &name)
{
    return R"({"name":")" + name + R"(","type":"Room","state":{}})";
}

} // namespace

class TestGroupFetcher : public QObject
{
    Q_OBJECT
private slots:
    void mapping_data()
    {
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<QString>("expected");
        auto row = [](const char *name, const QByteArray &members, const QString &expected) {
            QTest::newRow(name) << members << expected;
        };
        // The tail for a group with no class, lights or action; the range still reads 153-500,
        // which is what these inputs leave ct_min and ct_max at.
        const QString zeros
            = " class= lights= on=0 bri=0 sat=0 hue=0 ct=0 all=0 any=0 range=153-500";
        // The leading space stands for the empty name: the summary is name, space, type, so a
        // nameless Room gives " Room class= …".
        row("room", R"("type":"Room","state":{})", " Room" + zeros);
        row("zone lower case", R"("type":"zone","state":{})", " zone" + zeros);
        // The type is matched without regard to case but kept exactly as sent.
        row("ROOM upper case kept as sent", R"("type":"ROOM","state":{})", " ROOM" + zeros);
        // These rows leave the group out and give an empty list, not a failed decode.
        row("light group dropped", R"("type":"LightGroup","state":{})", "");
        row("entertainment dropped", R"("type":"Entertainment","state":{})", "");
        row("no type dropped", R"("state":{})", "");
        row("type as number dropped", R"("type":1,"state":{})", "");
        row("no state dropped", R"("type":"Room")", "");
        row("state null dropped", R"("type":"Room","state":null)", "");
        // A state member of the wrong type voids the whole state and so drops the group, while a
        // recycle flag of the wrong type two rows below is read as false.
        row("all_on as text voids state", R"("type":"Room","state":{"all_on":"true"})", "");
        row("recycled dropped", R"("type":"Room","state":{},"recycle":true)", "");
        row("recycle as text counts as false", R"("type":"Room","state":{},"recycle":"yes")",
            " Room" + zeros);
        row("everything",
            R"("name":"Living","lights":["1","2"],"type":"Room","class":"Living room",)"
            R"("state":{"all_on":false,"any_on":true},)"
            R"("action":{"on":true,"bri":254,"sat":10,"hue":200,"ct":300,"xy":[0.1,0.2]})",
            "Living Room class=Living room lights=1/2 on=1 bri=254 sat=10 hue=200 ct=300 all=0 "
            "any=1 range=153-500");
        row("no action", R"("type":"Room","state":{"any_on":true})",
            " Room class= lights= on=0 bri=0 sat=0 hue=0 ct=0 all=0 any=1 range=153-500");
        // bri must be an integer: 127.5 voids the whole action, so on stays 0 as well, while 127.0
        // in the next row counts as 127.
        row("action bri 127.5 voids action",
            R"("type":"Room","state":{},"action":{"on":true,"bri":127.5})", " Room" + zeros);
        row("action bri 127.0 is an integer",
            R"("type":"Room","state":{},"action":{"on":true,"bri":127.0})",
            " Room class= lights= on=1 bri=127 sat=0 hue=0 ct=0 all=0 any=0 range=153-500");
        // An action that is not an object is treated like a missing one.
        row("action not an object", R"("type":"Room","state":{},"action":true)", " Room" + zeros);
        // Unknown members, and an xy given as text, leave the rest of the action in force.
        row("unknown action members ignored",
            R"("type":"Room","state":{},"action":{"on":true,"effect":5,"xy":"x"})",
            " Room class= lights= on=1 bri=0 sat=0 hue=0 ct=0 all=0 any=0 range=153-500");
        // Lights that are not all text come out as an empty list of lights, but the group itself
        // is kept.
        row("lights of numbers", R"("type":"Room","state":{},"lights":[1,2])", " Room" + zeros);
        row("lights with a null", R"("type":"Room","state":{},"lights":["1",null])",
            " Room" + zeros);
        // A class that is not text is left empty without dropping the group.
        row("class as number", R"("type":"Room","state":{},"class":3)", " Room" + zeros);
    }
    void mapping()
    {
        QFETCH(QByteArray, members);
        QFETCH(QString, expected);
        // The address and key passed here are checked below on any group that is kept.
        const auto groups
            = HueCommunicationGroups::decode("{\"4\":{" + members + "}}", "ip", "key");
        QCOMPARE(summary(groups), expected);
        if (groups && !groups->isEmpty()) {
            QCOMPARE(groups->constFirst().group_id, QString("4"));
            QCOMPARE(groups->constFirst().hue_ip, QString("ip"));
            QVERIFY(groups->constFirst().hue_key == "key");
        }
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("json");
        // An array fails the decode instead of giving an empty list.
        QTest::newRow("array") << QByteArray("[]");
        // A member that is not an object fails the whole decode, even next to a valid room.
        QTest::newRow("member a number") << "{\"1\":" + room("a") + ",\"2\":0}";
        QTest::newRow("member a text") << QByteArray(R"({"1":"x"})");
    }
    void failures()
    {
        QFETCH(QByteArray, json);
        QVERIFY(!HueCommunicationGroups::decode(json, "ip", "key"));
    }

    void emptyObjectIsAnEmptyList()
    {
        // The empty object gives an empty list, which is not the same as the failure a nullopt
        // means.
        const auto groups = HueCommunicationGroups::decode("{}", "ip", "key");
        QVERIFY(groups && groups->isEmpty());
    }

    void sorting_data()
    {
        QTest::addColumn<QStringList>("decoded");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("case-insensitive") << QStringList {"bedroom", "Attic", "Kitchen"}
                                          << QStringList {"Attic", "bedroom", "Kitchen"};
        QTest::newRow("not numeric") << QStringList {"Room 2", "Room 10", "Room 1"}
                                     << QStringList {"Room 1", "Room 10", "Room 2"};
        QTest::newRow("locale-aware")
            << QStringList {"Zimmer", "Äpfel", "Bad"} << QStringList {"Äpfel", "Bad", "Zimmer"};
    }
    void sorting()
    {
        QFETCH(QStringList, decoded);
        QFETCH(QStringList, sorted);
        // The default locale is fixed so that the locale-aware row sorts the same way on any
        // machine, and it is set back afterwards.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QByteArray json = "{";
        // Ids are 0, 1, 2 in input order, so any change in order comes from the names alone; for
        // example {"0":bedroom,"1":Attic,...}.
        for (qsizetype i = 0; i < decoded.size(); ++i)
            json += (i ? ",\"" : "\"") + QByteArray::number(i) + "\":" + room(decoded[i].toUtf8());
        json += "}";
        QCOMPARE(names(HueCommunicationGroups::decode(json, "ip", "key")), sorted);
        QLocale::setDefault(QLocale::system());
    }

    void equalNamesKeepDecodingOrder()
    {
        const auto groups = HueCommunicationGroups::decode("{\"1\":" + room("kitchen") + ",\"2\":"
                + room("Attic") + ",\"3\":" + room("Kitchen") + ",\"4\":" + room("kitchen") + "}",
            "ip", "key");
        QVERIFY(groups && groups->size() == 4);
        QStringList ids;
        for (const HueGroup &g : *groups)
            ids << g.group_id;
        // Attic comes first; kitchen, Kitchen and kitchen are equal without case and keep the
        // order of their ids 1, 3, 4.
        QCOMPARE(ids, (QStringList {"2", "1", "3", "4"}));
    }
};

QTEST_GUILESS_MAIN(TestGroupFetcher)
#include "tst_groupfetcher.moc"

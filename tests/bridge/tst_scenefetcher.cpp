/*
 * Checks HueCommunicationScenes::decode, which turns a scene-list reply into an optional list of
 * HueScene records, or nullopt when the reply is rejected. mapping wraps each row's members as
 * scene "s" and compares a one-line summary. replies covers the reply's shape and order. The last
 * slot checks that decoded texts stay independent values through changes, through destruction of
 * the result, and through changes to decode's arguments.
 */
#include "bridge/HueCommunicationScenes.h"

#include <QTest>

namespace {

// Each scene is written as "id:name type group=… lights=a/b" and joined with " | "; an empty type
// leaves two spaces, an empty list gives "", and nullopt gives "undecodable".
QString summary(const std::optional<QList<HueScene>> &scenes)
{
    if (!scenes)
        return QStringLiteral("undecodable");
    QStringList out;
    for (const HueScene &s : *scenes)
        out << QStringLiteral("%1:%2 %3 group=%4 lights=%5")
                   .arg(s.scene_id, s.name, s.type, s.group, s.lights.join('/'));
    return out.join(" | ");
}

} // namespace

class TestSceneFetcher : public QObject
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
        // Versions 2, 2.0 and 3 keep a scene; version 1, a missing version or text drop it.
        // recycle true also drops it, while missing or false keeps it.
        row("version 1 dropped", R"("name":"a","version":1)", "");
        row("no version dropped", R"("name":"a")", "");
        row("version as text dropped", R"("name":"a","version":"2")", "");
        row("version 2 recycled dropped", R"("name":"a","version":2,"recycle":true)", "");
        row("version 2, recycle missing", R"("name":"a","version":2)", "s:a  group= lights=");
        row("version 2.0 is 2", R"("name":"a","version":2.0)", "s:a  group= lights=");
        row("version 3 delivered",
            R"("name":"Relax","type":"GroupScene","group":"4","lights":["1","2"],)"
            R"("version":3,"recycle":false)",
            "s:Relax GroupScene group=4 lights=1/2");
        // A mistyped lights or group member leaves that field empty but keeps the scene.
        row("lights not texts", R"("name":"a","version":2,"lights":[1])", "s:a  group= lights=");
        // Light ids are kept as given, in order and with repeats: no trimming of zeros and no
        // removal of duplicates.
        row("light ids alike but for zeros and length",
            R"("name":"a","version":2,"lights":["7","07","007","7","0","1000","7x","00000000000000007"])"
            R"(,"group":"07")",
            "s:a  group=07 lights=7/07/007/7/0/1000/7x/00000000000000007");
        row("group as number", R"("name":"a","version":2,"group":4)", "s:a  group= lights=");
    }
    void mapping()
    {
        QFETCH(QByteArray, members);
        QFETCH(QString, expected);
        QCOMPARE(summary(HueCommunicationScenes::decode("{\"s\":{" + members + "}}", "ip", "key")),
            expected);
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty object") << QByteArray("{}") << "";
        // Scenes come in the reply's order, so "z" comes before "a".
        QTest::newRow("decoding order, not sorted")
            << QByteArray(R"({"z":{"name":"Z","version":2},"a":{"name":"A","version":2}})")
            << "z:Z  group= lights= | a:A  group= lights=";
        QTest::newRow("array") << QByteArray("[]") << "undecodable";
        // One member that is not an object rejects the whole reply.
        QTest::newRow("member not an object")
            << QByteArray(R"({"a":{"name":"A","version":2},"b":true})") << "undecodable";
    }
    void replies()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(summary(HueCommunicationScenes::decode(json, "ip", "key")), expected);
    }

    // Decoded texts may share storage behind the scenes; each must still behave as a value of
    // its own: changed alone, kept after the rest is gone, ended by its terminator, and
    // untouched by later changes to the texts the decode was given.
    void decodedTextsAreValuesOfTheirOwn()
    {
        // A long name next to short ones, so texts of both sizes are checked.
        const QString longName(300, QLatin1Char('n'));
        QByteArray json
            = R"({"a1":{"name":"One","version":2,"lights":["1","2"],"group":"4","type":"GroupScene"},)";
        json
            += R"("b2":{"name":"Küche","version":2,"lights":["2","1"],"group":"4","type":"GroupScene"},)";
        json += "\"c3\":{\"name\":\"" + longName.toLatin1()
            + "\",\"version\":2,\"lights\":[\"1\"]},";
        // d4 has version 1 and is dropped, leaving three scenes.
        json += R"("d4":{"name":"Dropped","version":1}})";
        QString ip = QStringLiteral("10.0.0.2");
        QString key = QStringLiteral("sceneKey");
        std::optional<QList<HueScene>> scenes = HueCommunicationScenes::decode(json, ip, key);
        QVERIFY(scenes && scenes->size() == 3);
        // Changing the decode arguments afterwards must not reach the records; the loop below
        // still expects the old values.
        ip.append(QLatin1Char('x'));
        key[0] = QLatin1Char('S');

        QString name = scenes->at(0).name;
        QString id = scenes->at(1).scene_id;
        const QString light = scenes->at(0).lights.at(1);
        // Each change to the first scene is followed by checks that the other scenes, which hold
        // equal texts such as "1" and "2", stay as they were.
        HueScene &first = (*scenes)[0];
        first.name.append(QLatin1Char('!'));
        first.lights[0][0] = QLatin1Char('9');
        first.type.append(QLatin1Char('s'));
        QCOMPARE(first.name, QString("One!"));
        QCOMPARE(name, QString("One"));
        QCOMPARE(first.lights, QStringList({"9", "2"}));
        QCOMPARE(scenes->at(1).lights, QStringList({"2", "1"}));
        QCOMPARE(scenes->at(2).lights, QStringList({"1"}));
        QCOMPARE(scenes->at(1).name, QString("Küche"));
        QCOMPARE(first.type, QString("GroupScenes"));
        QCOMPARE(scenes->at(1).type, QString("GroupScene"));
        QCOMPARE(scenes->at(2).name, longName);
        QCOMPARE(scenes->at(2).scene_id, QString("c3"));
        for (const HueScene &s : *scenes) {
            QCOMPARE(s.hue_ip, QString("10.0.0.2"));
            QVERIFY(s.hue_key == QLatin1String("sceneKey"));
            // c3 has no group member, so its group stays empty.
            QCOMPARE(s.group, s.scene_id == QLatin1String("c3") ? QString() : QString("4"));
        }

        // Destroying every scene must leave the copies taken earlier whole.
        scenes.reset();
        QCOMPARE(name, QString("One"));
        QCOMPARE(light, QString("2"));
        // fromUtf16 without a length reads up to a terminator, so this checks that each copy ends
        // right after its own text.
        QCOMPARE(
            QString::fromUtf16(reinterpret_cast<const char16_t *>(light.utf16())), QString("2"));
        QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t *>(id.utf16())), QString("b2"));
        // A copy that outlived the result can still grow, and the other copy stays as it was.
        id.append(QStringLiteral("-more"));
        QCOMPARE(id, QString("b2-more"));
        QCOMPARE(name, QString("One"));
    }
};

QTEST_GUILESS_MAIN(TestSceneFetcher)
#include "tst_scenefetcher.moc"

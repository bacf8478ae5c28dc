/*
 * Tests the bridge's plain data records and JSON bodies with QtTest, without a GUI. The record
 * tests check field defaults, that each new group or scene draws its own random UUID (on two
 * threads at once as well), and that equality and qHash agree. Data-driven rows compare
 * encodeBody() output character for character with the expected JSON, so key order and the escaped
 * slash are part of the contract; each result must also parse. wholeInt64() is checked at the
 * edges of the 64-bit range, and scene ids with quotes, control characters and non-ASCII text must
 * still give valid JSON.
 */
#include "bridge/DataTypes.h"
#include "bridge/WholeNumber.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QTest>
#include <QThread>
#include <cmath>
#include <limits>

class TestDataTypes : public QObject
{
    Q_OBJECT
private slots:
    void lightDefaults()
    {
        const HueLight l;
        QVERIFY(l.lamp_id.isEmpty() && l.name.isEmpty() && l.product_name.isEmpty()
            && l.model_id.isEmpty() && l.hue_ip.isEmpty() && l.hue_key.isEmpty()
            && l.unique_id.isEmpty());
        QVERIFY(!l.allows_color && !l.allows_ambient && !l.allows_brightness && !l.is_on);
        QCOMPARE(l.brightness + l.hue + l.saturation + l.color_temperature + l.ct_min, 0);
        QCOMPARE(l.xy_x, 0.0f);
        QCOMPARE(l.xy_y, 0.0f);
        // ct_max defaults to 10000 while ct_min defaults to 0.
        QCOMPARE(l.ct_max, 10000);
    }

    void groupAndSceneDefaultsAndIdentity()
    {
        const HueGroup a, b;
        QCOMPARE(a.ct_min, 153);
        QCOMPARE(a.ct_max, 500);
        QVERIFY(a.lights.isEmpty());
        QVERIFY(!a.id.isNull());
        // Each default-constructed group gets a fresh id, so two otherwise equal groups still
        // compare unequal.
        QVERIFY(a.id != b.id);
        QVERIFY(a != b);

        // A copy keeps the id, so it equals the original and hashes alike until a field changes.
        HueGroup copy = a;
        QCOMPARE(copy, a);
        QCOMPARE(qHash(copy), qHash(a));
        copy.brightness = 7;
        QVERIFY(copy != a);

        const HueScene s1, s2;
        QVERIFY(s1.lights.isEmpty());
        QVERIFY(s1 != s2);
        const HueScene s3 = s1;
        QCOMPARE(s3, s1);
    }

    void recordIdsAreDistinctVersion4UuidsOnEveryThread()
    {
        // Identities are drawn from a per-thread generator: they must still be proper random
        // UUIDs and never repeat, within a thread or across threads.
        QSet<QUuid> seen;
        QMutex lock;
        // Each call draws 5000 ids into a local list and takes the lock only to check and merge
        // them, so the drawing runs in parallel.
        const auto draw = [&] {
            QList<QUuid> mine;
            for (int i = 0; i < 5000; ++i)
                mine << HueScene().id;
            QMutexLocker locked(&lock);
            for (const QUuid &id : mine) {
                QCOMPARE(id.version(), QUuid::Random);
                QCOMPARE(id.variant(), QUuid::DCE);
                seen.insert(id);
            }
        };
        QThread *other = QThread::create(draw);
        other->start();
        draw();
        // Waits up to 30 seconds for the second thread.
        QVERIFY(other->wait(30000));
        delete other;
        // Two threads × 5000 = 10000 ids; any repeat would leave the set smaller.
        QCOMPARE(seen.size(), 10000);
    }

    void lightEqualityCoversEveryField()
    {
        HueLight a;
        a.lamp_id = "1";
        HueLight b = a;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        // A change in the last float alone must break equality; the set of two shows that equality
        // and hashing agree.
        b.xy_y = 0.25f;
        QVERIFY(a != b);
        QSet<HueLight> set {a, b};
        QCOMPARE(set.size(), 2);
    }

    void bodies_data()
    {
        QTest::addColumn<QString>("encoded");
        QTest::addColumn<QString>("expected");
        // Rows are compared as exact strings, so key order, number formatting and escapes all
        // matter.
        QTest::newRow("lamp on/off false")
            << encodeBody(HueLampOnOffUpdate {false}) << R"({"on":false})";
        QTest::newRow("lamp brightness") << encodeBody(HueLampBrightnessUpdate {128, true, 2})
                                         << R"({"bri":128,"on":true,"transitiontime":2})";
        QTest::newRow("lamp brightness zero") << encodeBody(HueLampBrightnessUpdate {0, false, 2})
                                              << R"({"bri":0,"on":false,"transitiontime":2})";
        QTest::newRow("lamp hue") << encodeBody(HueLampHueSatUpdate {32767, 150, true, 2})
                                  << R"({"hue":32767,"sat":150,"on":true,"transitiontime":2})";
        QTest::newRow("lamp ct") << encodeBody(HueLampTemperatureUpdate {303, true, 2})
                                 << R"({"ct":303,"on":true,"transitiontime":2})";
        QTest::newRow("group on") << encodeBody(HueGroupStateUpdate {true}) << R"({"on":true})";
        QTest::newRow("group brightness") << encodeBody(HueGroupBrightnessUpdate {5, true, 2})
                                          << R"({"bri":5,"on":true,"transitiontime":2})";
        QTest::newRow("group hue") << encodeBody(HueGroupHueUpdate {1913, 255, true, 2})
                                   << R"({"hue":1913,"sat":255,"on":true,"transitiontime":2})";
        QTest::newRow("group ct") << encodeBody(HueGroupTemperatureUpdate {326, true, 2})
                                  << R"({"ct":326,"on":true,"transitiontime":2})";
        QTest::newRow("group step") << encodeBody(HueGroupBrightnessIncrease {25, 1, true})
                                    << R"({"bri_inc":25,"transitiontime":1,"on":true})";
        // A negative step keeps its sign in bri_inc.
        QTest::newRow("negative step") << encodeBody(HueGroupBrightnessIncrease {-50, 1, false})
                                       << R"({"bri_inc":-50,"transitiontime":1,"on":false})";
        QTest::newRow("scene") << encodeBody(HueSceneRecall {"AbC-12"}) << R"({"scene":"AbC-12"})";
        QTest::newRow("schedule command on")
            << encodeBody(HueScheduleCommandOn {true}) << R"({"on":true})";
        // Slashes in the address come out escaped as \/, which a JSON parser reads back as a plain
        // /.
        QTest::newRow("schedule command")
            << encodeBody(HueScheduleCommand {
                   "/api/k/groups/3/action", "PUT", HueScheduleCommandOn {true}})
            << R"({"address":"\/api\/k\/groups\/3\/action","method":"PUT","body":{"on":true}})";
        QTest::newRow("schedule")
            << encodeBody(HueScheduleOffMinutes {HueScheduleCommand {"/api/k/groups/0/action",
                                                     "PUT", HueScheduleCommandOn {false}},
                   true, "PT00:05:00", true})
            << R"({"command":{"address":"\/api\/k\/groups\/0\/action","method":"PUT","body":{"on":false}},"autodelete":true,"localtime":"PT00:05:00","recycle":true})";
    }

    void bodies()
    {
        QFETCH(QString, encoded);
        QFETCH(QString, expected);
        QCOMPARE(encoded, expected);
        QJsonParseError error {};
        QJsonDocument::fromJson(encoded.toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
    }

    void scheduleNestsTwoLevels()
    {
        const QString text = encodeBody(HueScheduleOffMinutes {
            HueScheduleCommand {"/api/k/groups/0/action", "PUT", HueScheduleCommandOn {false}},
            true, "PT01:00:00", true});
        // Checks the nesting by parsing rather than by string: four top-level keys, with the body
        // two levels down.
        const QJsonObject root = QJsonDocument::fromJson(text.toUtf8()).object();
        QCOMPARE(root.size(), 4);
        const QJsonObject command = root.value("command").toObject();
        QCOMPARE(command.value("address").toString(), "/api/k/groups/0/action");
        // The default of true makes a missing "on" key fail the check.
        QCOMPARE(command.value("body").toObject().value("on").toBool(true), false);
    }

    // The one 64-bit range rule the reply decoder, the discovery reply and the temperature
    // strip share: whole numbers from -2^63 up to, not including, 2^63.
    void wholeNumbers_data()
    {
        QTest::addColumn<double>("number");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<qint64>("value");
        QTest::newRow("zero") << 0.0 << true << qint64(0);
        // Minus zero counts as whole and converts to 0.
        QTest::newRow("minus zero") << -0.0 << true << qint64(0);
        QTest::newRow("127") << 127.0 << true << qint64(127);
        QTest::newRow("fraction") << 127.5 << false << qint64(0);
        QTest::newRow("-2^63") << -9223372036854775808.0 << true
                               << std::numeric_limits<qint64>::min();
        // Doubles near 2^63 are 1024 apart, so the largest one below it is 2^63 - 1024 =
        // 9223372036854774784.
        QTest::newRow("largest below 2^63")
            << std::nextafter(9223372036854775808.0, 0.0) << true << qint64(9223372036854774784);
        // 2^63 exceeds qint64's maximum of 2^63 - 1 and is rejected, while -2^63 fits exactly.
        QTest::newRow("2^63") << 9223372036854775808.0 << false << qint64(0);
        QTest::newRow("below -2^63")
            << std::nextafter(-9223372036854775808.0, -1e300) << false << qint64(0);
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false << qint64(0);
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << false << qint64(0);
    }

    void wholeNumbers()
    {
        QFETCH(double, number);
        QFETCH(bool, whole);
        QFETCH(qint64, value);
        const std::optional<qint64> got = wholeInt64(number);
        QCOMPARE(got.has_value(), whole);
        // The value is only checked when a whole number is expected.
        if (whole)
            QCOMPARE(*got, value);
    }

    void sceneIdEscaping_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("slash") << "a/b";
        QTest::newRow("quote and backslash") << "say \"hi\" \\ bye";
        QTest::newRow("controls") << QString("tab\tnl\ncr\rnul") + QChar(0) + QChar(0x1f);
        QTest::newRow("non-ascii") << QString::fromUtf8("Küche \u2028 \U0001F4A1");
        QTest::newRow("unpaired surrogate") << QString(QChar(0xD800)) + "x";
    }

    void sceneIdEscaping()
    {
        QFETCH(QString, id);
        const QString text = encodeBody(HueSceneRecall {id});
        QJsonParseError error {};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        // A lone high surrogate cannot survive the UTF-8 round trip, so that row only needs valid
        // JSON.
        if (!id.contains(QChar(0xD800)))
            QCOMPARE(doc.object().value("scene").toString(), id);
        // A slash in a scene id must be escaped in the output, just as in a schedule address.
        if (id.contains('/'))
            QVERIFY(text.contains("a\\/b"));
    }
};

QTEST_GUILESS_MAIN(TestDataTypes)
#include "tst_datatypes.moc"

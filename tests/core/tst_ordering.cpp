/*
 * Checks the ordering helpers that sort lights by the comma-separated "lightOrder" preference,
 * save and load that preference, sort scenes, merge a fresh light list into the current one, and
 * look up list indices. The lights() helper builds lights with the given ids and one shared
 * brightness, and ids() reads the ids back, so every comparison is made on ids alone. init clears
 * the preferences so that no row sees an order stored by an earlier row.
 */
#include "CoreTestEnv.h"
#include "core/Ordering.h"

#include <QTest>

namespace {

QList<HueLight> lights(const QStringList &ids, int brightness = 0)
{
    QList<HueLight> out;
    for (const QString &id : ids) {
        HueLight l;
        l.lamp_id = id;
        l.brightness = brightness;
        out << l;
    }
    return out;
}

QStringList ids(const QList<HueLight> &ls)
{
    QStringList out;
    for (const auto &l : ls)
        out << l.lamp_id;
    return out;
}

} // namespace

class TestOrdering : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { CoreTestEnv::enableTestMode(); }
    void init() { CoreTestEnv::prefs().clear(); }

    void orderedLights_data()
    {
        QTest::addColumn<QVariant>("stored"); // QString, or invalid for absent
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("expected");
        const QStringList in {"1", "2", "3"};
        // Without a stored order the input order is kept, apart from repeats, which are dropped.
        QTest::newRow("absent") << QVariant() << in << in;
        QTest::newRow("absent drops repeats")
            << QVariant() << QStringList {"1", "2", "1"} << QStringList {"1", "2"};
        // Stored ids come first, in stored order, and then the rest in input order: 3 and 1, then
        // 2.
        QTest::newRow("3,1") << QVariant("3,1") << in << QStringList {"3", "1", "2"};
        QTest::newRow("3,3,1") << QVariant("3,3,1") << in << QStringList {"3", "1", "2"};
        QTest::newRow("unknown id") << QVariant("9,1") << in << QStringList {"1", "2", "3"};
        // The empty pieces before and after "2" are skipped, so only 2 is placed first, and 1 and
        // 3 follow.
        QTest::newRow("empty pieces") << QVariant(",2,") << in << QStringList {"2", "1", "3"};
        QTest::newRow("empty text") << QVariant("") << in << in;
        // Light 4 is not stored, so it comes after the stored 3 and 1, ahead of 2 as in the input.
        QTest::newRow("new light after stored ones")
            << QVariant("3,1") << QStringList {"1", "4", "3", "2"}
            << QStringList {"3", "1", "4", "2"};
    }
    void orderedLights()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, input);
        QFETCH(QStringList, expected);
        if (stored.isValid())
            CoreTestEnv::prefs().setString("lightOrder", stored.toString());
        QCOMPARE(ids(::orderedLights(CoreTestEnv::prefs(), lights(input))), expected);
    }

    void saveAndLoadOrder()
    {
        saveDeviceOrder(CoreTestEnv::prefs(), lights({"4", "10", "2"}));
        QCOMPARE(*CoreTestEnv::prefs().string("lightOrder"), "4,10,2");
        QCOMPARE(loadDeviceOrder(CoreTestEnv::prefs()), (QStringList {"4", "10", "2"}));
        saveDeviceOrder(CoreTestEnv::prefs(), {});
        QCOMPARE(*CoreTestEnv::prefs().string("lightOrder"), "");
        // Loading an empty stored string yields a list holding one empty string, not an empty
        // list.
        QCOMPARE(loadDeviceOrder(CoreTestEnv::prefs()), QStringList {""});
    }

    void orderedScenes()
    {
        QList<HueScene> scenes;
        for (const char *id : {"a1", "C2", "b3", "a1"}) {
            HueScene s;
            s.scene_id = id;
            // The names become a10, C21, b32 and a13: each id followed by its input index.
            s.name = id + QString::number(scenes.size());
            scenes << s;
        }
        const QList<HueScene> sorted = ::orderedScenes(scenes);
        QStringList names;
        for (const auto &s : sorted)
            names << s.name;
        // The expected order is descending by scene_id compared case-sensitively (b, a, C). The
        // two "a1" scenes keep their input order.
        QCOMPARE(names, (QStringList {"b32", "a10", "a13", "C21"}));
        QCOMPARE(scenes[0].name, "a10"); // input untouched
    }

    void merge_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("fresh");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("kept, dropped, added")
            << QStringList {"A", "B", "C"} << QStringList {"C", "D", "A"}
            << QStringList {"A", "C", "D"};
        QTest::newRow("first start")
            << QStringList {} << QStringList {"2", "10", "1"} << QStringList {"2", "10", "1"};
        QTest::newRow("everything gone") << QStringList {"1"} << QStringList {} << QStringList {};
    }
    void merge()
    {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, fresh);
        QFETCH(QStringList, expected);
        const QList<HueLight> merged = BridgeConnection::mergeOrderedLightListWithNewLightList(
            CoreTestEnv::prefs(), lights(existing, 1), lights(fresh, 2));
        QCOMPARE(ids(merged), expected);
        for (const HueLight &l : merged)
            QCOMPARE(l.brightness, 2); // fresh state everywhere
    }

    void mergeAppliesStoredOrder()
    {
        // The stored order "D" puts D first, and A and B then follow in their existing order.
        CoreTestEnv::prefs().setString("lightOrder", "D");
        QCOMPARE(ids(BridgeConnection::mergeOrderedLightListWithNewLightList(
                     CoreTestEnv::prefs(), lights({"A", "B"}), lights({"B", "D", "A"}))),
            (QStringList {"D", "A", "B"}));
    }

    void indexLookups()
    {
        CoreTestEnv env;
        env.settings().setLights(lights({"1", "2"}));
        HueGroup g;
        g.group_id = "5";
        env.settings().setGroups({g});
        // Light "2" is at index 1 of the stored lights, and the absent light "3" gives -1.
        QCOMPARE(::getLampIndex(env.app.state().lights(), lights({"2"})[0]), 1);
        QCOMPARE(::getLampIndex(env.app.state().lights(), lights({"3"})[0]), -1);
        HueGroup other; // different id, same group_id
        other.group_id = "5";
        // The lookup matches on group_id, so a different object with the same group_id is found at
        // index 0.
        QCOMPARE(::getGroupIndex(env.app.state().groups(), other), 0);
    }
};

QTEST_GUILESS_MAIN(TestOrdering)
#include "tst_ordering.moc"

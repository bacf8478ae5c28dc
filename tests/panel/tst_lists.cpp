/*
 * Checks how ListLights and ListGroups turn the settings' lights and groups into rows. It covers
 * which records get a row, that existing row objects are kept and updated in place across repeated
 * publishes, the order of the rows, and that hidden lists leave their rows alone until they are
 * shown. Each test gets cleared preferences and a fresh PanelTestEnv, and builds its lists on the
 * stack. Those lists are therefore destroyed when the test returns, before cleanup resets the env.
 * The helpers read ids back from each row's own copy of its record, so comparisons show what the
 * rows hold.
 */
#include "PanelTestEnv.h"
#include "TestPreferences.h"
#include "panel/CustomSlider.h"
#include "panel/GroupRow.h"
#include "panel/LightRow.h"
#include "panel/ListGroups.h"
#include "panel/ListLights.h"
#include "panel/PanelScrollArea.h"
#include "panel/SectionHeaderLabel.h"

#include <QScrollBar>
#include <QTest>

using namespace PanelTest;

namespace {

// Lamp ids in row order, taken from each row's copy of its light.
QStringList lampIds(const ListLights &list)
{
    QStringList ids;
    for (const LightRow *row : list.rows())
        ids << row->light().lamp_id;
    return ids;
}

// Group ids in the order of the given rows.
QStringList groupIds(const QList<GroupRow *> &rows)
{
    QStringList ids;
    for (const GroupRow *row : rows)
        ids << row->group().group_id;
    return ids;
}

// Lights with ids "1" through n; empty when n is below 1.
QList<HueLight> lights(int n)
{
    QList<HueLight> list;
    for (int i = 1; i <= n; ++i)
        list << light(QString::number(i));
    return list;
}

} // namespace

class TestLists : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelTestEnv> env;

private slots:
    void initTestCase() { CoreTestEnv::enableTestMode(); }
    void init()
    {
        // Cleared so that the hide flags set here do not carry into later tests.
        testPreferences().clear();
        env = std::make_unique<PanelTestEnv>();
    }
    void cleanup() { env.reset(); }

    void hiddenLights()
    {
        HueLight noUniqueId = light("4");
        // Light "4" has no unique id, so any hide key built for it is the bare "hide_light_"
        // prefix.
        noUniqueId.unique_id.clear();
        env->settings().setLights({light("1"), light("2"), light("3"), noUniqueId});
        testPreferences().setBoolean("hide_light_" + light("2").unique_id, true);
        // An explicit false leaves the light shown.
        testPreferences().setBoolean("hide_light_" + light("3").unique_id, false);
        testPreferences().setBoolean("hide_light_", true);
        ListLights list(&env->settings(), env->builders());
        // Light "2" is hidden by its key, "3" is shown, and "4" gets no row.
        QCOMPARE(lampIds(list), (QStringList {"1", "3"}));
        // A hidden light has no row widget at all, not just an invisible one.
        QVERIFY(!list.findChild<LightRow *>("lightRow_2"));
    }

    void hiddenPreferenceIsReadAtTheNextChange()
    {
        env->settings().setLights(lights(3));
        ListLights list(&env->settings(), env->builders());
        list.show(); // a hidden list reads the lights when shown
        QCOMPARE(lampIds(list), (QStringList {"1", "2", "3"}));
        testPreferences().setBoolean("hide_light_" + light("1").unique_id, true);
        QCOMPARE(lampIds(list).size(), 3); // not watched
        // Only a new publish of the lights makes the list read the preference again.
        env->settings().setLights(lights(3));
        QCOMPARE(lampIds(list), (QStringList {"2", "3"}));
        testPreferences().setBoolean("hide_light_" + light("1").unique_id, false);
        env->settings().setLights(lights(3));
        QCOMPARE(lampIds(list), (QStringList {"1", "2", "3"}));
    }

    void rowsUpdateInPlace()
    {
        env->settings().setLights(lights(3));
        ListLights list(&env->settings(), env->builders());
        list.resize(200, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const QList<LightRow *> before = list.rows();

        // A poll with fresh records: same rows, new content.
        QList<HueLight> fresh = lights(3);
        fresh[1].name = "Reading lamp";
        fresh[1].is_on = true;
        env->settings().setLights(fresh);
        // The same row objects are reused, not rebuilt.
        QCOMPARE(list.rows(), before);
        // The reused row now holds the fresh record.
        QCOMPARE(before[1]->light(), fresh[1]);

        // A light goes away, another arrives in the middle, the order changes.
        env->settings().setLights({light("3"), light("9"), light("1")});
        // Light "2" is gone, new light "9" sits in the middle, and "3" and "1" swap ends.
        QCOMPARE(lampIds(list), (QStringList {"3", "9", "1"}));
        // Rows move with their light: the row of "3" was last and is now first.
        QCOMPARE(list.rows()[0], before[2]);
        QCOMPARE(list.rows()[2], before[0]);
        // Flushing deferred deletions removes the row of "2"; the rows of "3" and "1" plus a new
        // one for "9" leave three.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(list.findChildren<LightRow *>().size(), 3);
        // Rows are laid out in list order.
        QCoreApplication::processEvents();
        QVERIFY(list.rows()[0]->y() < list.rows()[1]->y());
        QVERIFY(list.rows()[1]->y() < list.rows()[2]->y());
    }

    void scrollAndDragSurviveAPoll()
    {
        env->settings().setLights(lights(20));
        ListLights list(&env->settings(), env->builders());
        list.resize(200, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QScrollBar *bar = list.scrollArea()->verticalScrollBar();
        // Twenty rows in a 300-pixel view need more than 500 pixels of scrolling.
        QTRY_VERIFY(bar->maximum() > 500);
        bar->setValue(400);

        auto *slider = list.rows()[0]->findChild<CustomSlider *>("slider");
        // Starts a drag on the first row's slider.
        press(slider, {10, 8});
        env->settings().setLights(lights(20)); // poll in the middle of the drag
        QCoreApplication::processEvents();
        move(slider, {slider->width() * 0.5, 8});
        release(slider, {slider->width() * 0.5, 8});
        // Half of 255 is written to light "1", so the drag carried on across the poll.
        QCOMPARE(env->settings().lights()[0].brightness, qint64(127));
        // The poll did not reset the scroll position either.
        QCOMPARE(bar->value(), 400);
    }

    // A closed panel costs a poll nothing: hidden lists keep their rows untouched through any
    // number of publishes, and show the latest records as soon as they are shown, before any
    // event (a paint) is processed.
    void hiddenListsCatchUpWhenShown()
    {
        env->settings().setShowZones(true);
        env->settings().setLights(lights(3));
        env->settings().setGroups({group("1", "room"), group("2", "zone")});
        ListLights lightList(&env->settings(), env->builders());
        ListGroups groupList(&env->settings(), env->builders());
        // Rows and records captured before any publish, to compare after the hidden publishes.
        const QList<LightRow *> lightRows = lightList.rows();
        const HueLight firstLight = lightRows[0]->light();
        const QList<GroupRow *> roomRows = groupList.roomRows();
        const HueGroup firstRoom = roomRows[0]->group();

        // Five rounds of new lights and groups while neither list is shown.
        for (int i = 0; i < 5; ++i) {
            QList<HueLight> fresh = lights(3);
            fresh[0].name = "Poll " + QString::number(i);
            env->settings().setLights(fresh);
            QList<HueGroup> groups {group("1", "room"), group("2", "zone")};
            groups[0].name = "Poll " + QString::number(i);
            env->settings().setGroups(groups);
        }
        // The final state differs: "1" and "2" leave, "7" arrives, room "5" replaces zone "2", and
        // zones are switched off.
        env->settings().setLights({light("3"), light("7")});
        env->settings().setGroups({group("1", "room"), group("5", "room")});
        env->settings().setShowZones(false);
        // While hidden, the lists keep the same rows and the old records.
        QCOMPARE(lightList.rows(), lightRows);
        QCOMPARE(lightRows[0]->light(), firstLight);
        QCOMPARE(groupList.roomRows(), roomRows);
        QCOMPARE(roomRows[0]->group(), firstRoom);

        lightList.show();
        groupList.show();
        QCOMPARE(lampIds(lightList), (QStringList {"3", "7"}));
        // The row of light "3" is reused and moves to the front.
        QCOMPARE(lightList.rows()[0], lightRows[2]);
        QCOMPARE(groupIds(groupList.roomRows()), (QStringList {"1", "5"}));
        // Room "1" keeps its row, which now holds the latest record.
        QCOMPARE(groupList.roomRows()[0], roomRows[0]);
        QCOMPARE(groupList.roomRows()[0]->group(), env->settings().groups()[0]);
        // Zones were off at show time, so no zone rows exist.
        QVERIFY(groupList.zoneRows().isEmpty());

        // While shown, every publish reaches the rows at once.
        env->settings().setLights(lights(2));
        QCOMPARE(lampIds(lightList), (QStringList {"1", "2"}));
    }

    void duplicateLampIdsEachGetARow()
    {
        env->settings().setLights({light("1"), light("1")});
        ListLights list(&env->settings(), env->builders());
        // Records with the same lamp id are not merged.
        QCOMPARE(list.rows().size(), 2);
    }

    void captions_data()
    {
        QTest::addColumn<bool>("showZones");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<bool>("zonesCaption");
        QTest::addColumn<bool>("roomsCaption");
        QTest::addColumn<QStringList>("zoneRows");
        QTest::addColumn<QStringList>("roomRows");
        // Case does not matter: "Zone" and "zone" are zones 2 and 4, and the three room spellings
        // are rooms 1, 3 and 5.
        const QStringList mixed {"room", "Zone", "ROOM", "zone", "Room"};
        // With zones off, neither caption is shown and the zone records get no row.
        QTest::newRow("zones off")
            << false << mixed << false << false << QStringList {} << QStringList {"1", "3", "5"};
        QTest::newRow("zones on") << true << mixed << true << true << QStringList {"2", "4"}
                                  << QStringList {"1", "3", "5"};
        QTest::newRow("zones on, rooms only") << true << QStringList {"room", "room"} << false
                                              << true << QStringList {} << QStringList {"1", "2"};
        QTest::newRow("zones on, zones only") << true << QStringList {"zone", "ZONE"} << true
                                              << false << QStringList {"1", "2"} << QStringList {};
        // A type that is neither room nor zone gets no row in either section.
        QTest::newRow("other kinds get no row")
            << true << QStringList {"LightGroup", "room"} << false << true << QStringList {}
            << QStringList {"2"};
    }
    void captions()
    {
        QFETCH(bool, showZones);
        QFETCH(QStringList, types);
        QFETCH(bool, zonesCaption);
        QFETCH(bool, roomsCaption);
        QFETCH(QStringList, zoneRows);
        QFETCH(QStringList, roomRows);
        env->settings().setShowZones(showZones);
        QList<HueGroup> groups;
        for (qsizetype i = 0; i < types.size(); ++i)
            groups << group(QString::number(i + 1), types[i]);
        env->settings().setGroups(groups);
        ListGroups list(&env->settings(), env->builders());
        list.resize(200, 800);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Both headers always exist; only their visibility changes.
        auto *zonesHeader = list.findChild<SectionHeaderLabel *>("zonesHeader");
        auto *roomsHeader = list.findChild<SectionHeaderLabel *>("roomsHeader");
        QCOMPARE(zonesHeader->isVisible(), zonesCaption);
        QCOMPARE(zonesHeader->text(), QString("ZONES"));
        QCOMPARE(roomsHeader->isVisible(), roomsCaption);
        QCOMPARE(roomsHeader->text(), QString("ROOMS"));
        QCOMPARE(groupIds(list.zoneRows()), zoneRows);
        QCOMPARE(groupIds(list.roomRows()), roomRows);
        // Zones come first.
        if (!zoneRows.isEmpty() && !roomRows.isEmpty())
            QVERIFY(list.zoneRows().last()->mapTo(&list, QPoint()).y()
                < list.roomRows().first()->mapTo(&list, QPoint()).y());
    }

    void groupRowsKeepTheirPlaceAcrossFetches()
    {
        env->settings().setShowZones(true);
        env->settings().setGroups({group("1", "room"), group("2", "zone"), group("3", "room")});
        ListGroups list(&env->settings(), env->builders());
        list.show(); // a hidden list reads the groups when shown
        const QList<GroupRow *> rooms = list.roomRows();
        const QList<GroupRow *> zones = list.zoneRows();
        // A fetch of the same groups again.
        env->settings().setGroups({group("1", "room"), group("2", "zone"), group("3", "room")});
        QCOMPARE(list.roomRows(), rooms);
        QCOMPARE(list.zoneRows(), zones);
        // The second room row holds group "3", the third record.
        QCOMPARE(rooms[1]->group().id, env->settings().groups()[2].id);
        // "Show Zones" off drops the zone rows.
        env->settings().setShowZones(false);
        QVERIFY(list.zoneRows().isEmpty());
        // Turning zones off leaves the room rows untouched.
        QCOMPARE(list.roomRows(), rooms);
    }
};

// QTEST_MAIN supplies main and runs each private slot as a test, with init and cleanup around
// every one.
QTEST_MAIN(TestLists)
#include "tst_lists.moc"

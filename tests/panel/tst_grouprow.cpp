/*
 * Checks the rows of the rooms list against settings holding colour light "1", ambient lights "2"
 * and "3", group "1" named Room with ids 2 and 3, and group "2" named Zone with ids 1 and 2. Each
 * test gets a fresh PanelTestEnv and a 200×600 ListGroups built on its settings. A test finds a
 * control through the row named "groupRow_" plus the group id and clicks it. It then reads the
 * group records back from the settings and, after env->settle(), the writes in env->queue().
 * cleanup drops the list before the environment whose settings it was built on.
 */
#include "PanelTestEnv.h"
#include "TestPreferences.h"
#include "panel/ColorField.h"
#include "panel/CustomSlider.h"
#include "panel/GroupRow.h"
#include "panel/ListGroups.h"
#include "panel/OnOffButton.h"
#include "panel/PanelText.h"
#include "panel/TemperatureStrip.h"

#include <QSignalBlocker>
#include <QTest>

using namespace PanelTest;

class TestGroupRow : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelTestEnv> env;
    // Built on a pointer to env's settings, so cleanup resets it first.
    std::unique_ptr<ListGroups> list;

    GroupRow *row(const QString &groupId)
    {
        return list->findChild<GroupRow *>(QStringLiteral("groupRow_") + groupId);
    }
    template<typename T> T *control(const QString &groupId, const QString &name)
    {
        // Null when the row is missing or has no child of type T with that object name; findChild
        // also searches nested children.
        GroupRow *r = row(groupId);
        return r ? r->findChild<T *>(name) : nullptr;
    }
    // Index 0 is the Room and 1 the Zone, in the order setGroups received them; read after each
    // action, since the rows write their changes into these records.
    const HueGroup &live(qsizetype i = 0) { return env->settings().groups().at(i); }

    static HueLight ambientLight(const QString &id)
    {
        // A light that cannot show colour, so a group of only these counts as ambient-only and its
        // row shows the temperature strip rather than the colour field.
        HueLight l = light(id);
        l.allows_color = false;
        return l;
    }

private slots:
    void initTestCase() { CoreTestEnv::enableTestMode(); }
    void init()
    {
        testPreferences().clear();
        env = std::make_unique<PanelTestEnv>();
        // With zones shown, the Zone group gets a row too, which the tests reach as row "2".
        env->settings().setShowZones(true);
        env->settings().setLights({light("1"), ambientLight("2"), ambientLight("3")});
        env->settings().setGroups({group("1", "Room", {"2", "3"}), group("2", "Zone", {"1", "2"})});
        list = std::make_unique<ListGroups>(&env->settings(), env->builders());
        list->resize(200, 600);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
    }
    void cleanup()
    {
        list.reset();
        env.reset();
    }

    // A room's name, however long, takes at most two lines ending with an ellipsis.
    void longNamesEndWithAnEllipsis_data()
    {
        QTest::addColumn<QString>("name");
        // 500 copies of a 20-character phrase: 10,000 characters that can wrap at the spaces.
        QTest::newRow("10,000 characters of words")
            << QString("Very long room name ").repeated(500);
        QTest::newRow("one word of 10,000 characters") << QString(10000, QChar('w'));
    }
    void longNamesEndWithAnEllipsis()
    {
        QFETCH(QString, name);
        env->settings().setGroups(
            {group("1", "Room", {"2", "3"}, name), group("2", "Zone", {"1", "2"})});
        // Lets the list apply the renamed group before its label is measured.
        env->settle();
        auto *label = control<PanelText>("1", "nameLabel");
        auto *shortLabel = control<PanelText>("2", "nameLabel");
        QVERIFY(label && shortLabel);
        QTRY_VERIFY(label->width() > 150);
        // The Zone's short name takes one line, so its label's height is the height of one line.
        const int lineHeight = shortLabel->height();
        QVERIFY(lineHeight > 5);
        const QStringList lines = label->visibleLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        // One pixel over two lines is allowed for rounding; the message prints the height found.
        QVERIFY2(
            label->height() <= 2 * lineHeight + 1, qPrintable(QString::number(label->height())));
        // The room's row grows at most by the one extra line of its name, plus a pixel, beyond the
        // Zone row.
        QVERIFY(row("1")->height() <= row("2")->height() + lineHeight + 1);
        QVERIFY(row("1")->width() <= list->width());
    }

    void ambientOnly_data()
    {
        QTest::addColumn<QStringList>("groupLights");
        QTest::addColumn<bool>("expected");
        // Light 1 allows colour and 2 and 3 do not; ids with no matching light, and an empty list,
        // count as ambient-only.
        QTest::newRow("no colour light") << QStringList {"2", "3"} << true;
        QTest::newRow("one colour light") << QStringList {"2", "1"} << false;
        QTest::newRow("unknown ids only") << QStringList {"8", "9"} << true;
        QTest::newRow("no lights") << QStringList {} << true;
    }
    void ambientOnly()
    {
        QFETCH(QStringList, groupLights);
        QFETCH(bool, expected);
        QCOMPARE(isGroupAmbientOnly(&env->settings(), groupLights), expected);
    }

    void ambientOnlyWithoutLights()
    {
        env->settings().setLights({});
        // With no lights at all, every id is unknown, so the group counts as ambient-only, and the
        // Zone, whose colour light is gone, shows the temperature strip.
        QVERIFY(isGroupAmbientOnly(&env->settings(), {"1"}));
        QVERIFY(control<TemperatureStrip>("2", "temperatureStrip")->isVisible());
    }

    void stripOrFieldAndTheBarsOption()
    {
        // The Room holds only ambient lights and gets the strip; the Zone holds colour light 1 and
        // gets the field.
        QVERIFY(control<TemperatureStrip>("1", "temperatureStrip")->isVisible());
        QVERIFY(!control<ColorField>("1", "colorField")->isVisible());
        QVERIFY(!control<TemperatureStrip>("2", "temperatureStrip")->isVisible());
        QVERIFY(control<ColorField>("2", "colorField")->isVisible());
        env->settings().setShowColorBarsForRooms(false);
        for (const QString id : {"1", "2"}) {
            QVERIFY(!control<TemperatureStrip>(id, "temperatureStrip")->isVisible());
            QVERIFY(!control<ColorField>(id, "colorField")->isVisible());
            QVERIFY(control<CustomSlider>(id, "slider")->isVisible());
        }
    }

    void scenesButton_data()
    {
        QTest::addColumn<bool>("showScenes");
        QTest::addColumn<QString>("sceneGroup");
        QTest::addColumn<bool>("shown");
        QTest::newRow("own scene") << true << "1" << true;
        QTest::newRow("only another group's scene") << true << "2" << false;
        QTest::newRow("scenes off") << false << "1" << false;
    }
    void scenesButton()
    {
        QFETCH(bool, showScenes);
        QFETCH(QString, sceneGroup);
        QFETCH(bool, shown);
        env->settings().setScenes({scene("7", sceneGroup)});
        env->settings().setShowScenes(showScenes);
        QCOMPARE(control<QWidget>("1", "scenesButton")->isVisible(), shown);
    }

    void stripTemperature()
    {
        // The record's default range 153...500.
        auto *strip = control<TemperatureStrip>("1", "temperatureStrip");
        // Right after the click the record still reads temperature 0; only env->settle() writes
        // 326 into it, switches it on and queues one group action.
        click(strip, {90, 7});
        QCOMPARE(live().color_temperature, qint64(0));
        env->settle();
        QCOMPARE(live().color_temperature, qint64(326));
        QVERIFY(live().is_on);
        QCOMPARE(env->queue().size(), 1);
        QCOMPARE(env->queue().first().endpoint, QString("api/rowkey/groups/1/action"));
        QCOMPARE(encodeBody(env->queue().first().body),
            QString(R"({"ct":326,"on":true,"transitiontime":2})"));
    }

    void sliderFieldAndOnOff()
    {
        auto *slider = control<CustomSlider>("2", "slider");
        // A point 1.5% of the way along the Zone's slider sets brightness 3 and switches the Zone
        // off at once, before any settle.
        click(slider, {0.015 * slider->width(), 8});
        QCOMPARE(live(1).brightness, qint64(3));
        QVERIFY(!live(1).is_on);
        // A click in the colour field sets hue 32767, about half of 0...65535, and saturation 150,
        // and switches the Zone back on.
        click(control<ColorField>("2", "colorField"), {90, 14});
        QCOMPARE(live(1).hue, qint64(32767));
        QCOMPARE(live(1).saturation, qint64(150));
        QVERIFY(live(1).is_on);
        env->settle();
        QCOMPARE(env->queue().size(), 2);
        QCOMPARE(encodeBody(env->queue()[0].body),
            QString(R"({"bri":3,"on":false,"transitiontime":2})"));
        QCOMPARE(encodeBody(env->queue()[1].body),
            QString(R"({"hue":32767,"sat":150,"on":true,"transitiontime":2})"));
        QVERIFY(env->queue()[1].is_group_update);
    }

    void actsOnTheRecordOfTheLatestFetch()
    {
        GroupRow *before = row("1");
        // A new fetch: same groups, fresh record ids.
        env->settings().setGroups({group("1", "Room", {"2", "3"}), group("2", "Zone", {"1", "2"})});
        // Same ids keep the same row widget, yet it now holds the new record, so a click acts on
        // what the latest setGroups gave.
        QCOMPARE(row("1"), before);
        QCOMPARE(before->group().id, live(0).id);
        QTest::mouseClick(
            control<OnOffButton>("1", "onOffButton"), Qt::LeftButton, {}, QPoint(17, 8));
        QVERIFY(live(0).is_on);
        env->settle();
        QCOMPARE(env->queue().size(), 1);
        QCOMPARE(encodeBody(env->queue().first().body), QString(R"({"on":true})"));
    }

    void vanishedGroupQueuesNothing()
    {
        auto *slider = control<CustomSlider>("1", "slider");
        auto *strip = control<TemperatureStrip>("1", "temperatureStrip");
        auto *field = control<ColorField>("2", "colorField");
        auto *button = control<OnOffButton>("1", "onOffButton");
        {
            // Same group ids, but a fetch replaced the records the rows were drawn from.
            QSignalBlocker blocker(&env->settings());
            // With the settings' signals blocked, the rows are not told of the new records and
            // still hold the old ones.
            env->settings().setGroups(
                {group("1", "Room", {"2", "3"}), group("2", "Zone", {"1", "2"})});
        }
        // Snapshot taken after the replacement, so the final comparison checks that none of the
        // clicks below changed a record.
        const QList<HueGroup> groups = env->settings().groups();
        click(slider, {50, 8});
        click(strip, {90, 7});
        click(field, {90, 10});
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(17, 8));
        env->settle();
        QVERIFY(env->queue().isEmpty());
        QCOMPARE(env->settings().groups(), groups);
    }
};

QTEST_MAIN(TestGroupRow)
#include "tst_grouprow.moc"

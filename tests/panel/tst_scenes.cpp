#include "GroupRow.h"
#include "ListGroupScenes.h"
#include "ListGroups.h"
#include "PanelTestEnv.h"
#include "SceneButton.h"
#include "SceneRow.h"
#include "ScenesPopover.h"

#include <QTest>

using namespace PanelTest;

namespace {

QStringList sceneIds(const ListGroupScenes *list)
{
    QStringList ids;
    for (const SceneRow *row : list->rows())
        ids << row->scene().scene_id;
    return ids;
}

} // namespace

class TestScenes : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelTestEnv> env;
    std::unique_ptr<ListGroups> list;

    GroupRow *row() { return list->findChild<GroupRow *>("groupRow_1"); }

private slots:
    void initTestCase() { CoreTestEnv::enableTestMode(); }
    void init()
    {
        Preferences::standard().clear();
        env = std::make_unique<PanelTestEnv>();
        env->settings().setHueKey("k");
        env->settings().setShowScenes(true);
        env->settings().setGroups({group("1", "room"), group("2", "room")});
        env->settings().setScenes({scene("5", "1", "Relax"), scene("12", "1", "Read"),
            scene("3", "1", "Concentrate"), scene("4", "2", "Relax")});
        list = std::make_unique<ListGroups>(&env->settings());
        list->resize(200, 400);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
    }
    void cleanup()
    {
        list.reset();
        env.reset();
    }

    void popoverListsTheGroupsScenesInDescendingIdOrder()
    {
        auto *button = row()->findChild<QWidget *>("scenesButton");
        QVERIFY(button->isVisible());
        QVERIFY(!row()->scenesPopover());
        QTest::mouseClick(
            button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
        ScenesPopover *popover = row()->scenesPopover();
        QVERIFY(popover);
        QVERIFY(popover->isVisible());
        QVERIFY(popover->windowFlags() & Qt::Popup);
        // Text order, not numeric; the other group's "Relax" never shows.
        QCOMPARE(sceneIds(popover->list()), (QStringList {"5", "3", "12"}));
    }

    void clickQueuesARecallAndTheHoverRaisesTheTile()
    {
        row()->openScenes();
        ScenesPopover *popover = row()->scenesPopover();
        auto *tile = popover->findChild<SceneButton *>("sceneTile_3");
        QVERIFY(tile);
        QCOMPARE(tile->width(), 180);
        QCOMPARE(tile->backgroundOpacity(), 0.2);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), tile->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(tile, &enter);
        QCOMPARE(tile->backgroundOpacity(), 0.5);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(tile, &leave);
        QCOMPARE(tile->backgroundOpacity(), 0.2);

        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(90, 10));
        QVERIFY(env->queue().isEmpty()); // handed to the next turn of the event loop
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(90, 10));
        env->settle();
        // The second recall replaced the first.
        QCOMPARE(env->queue().size(), 1);
        const ActionQueueItem &item = env->queue().first();
        QCOMPARE(item.property, QString("scene"));
        QCOMPARE(item.item_id, QString("3"));
        QCOMPARE(item.endpoint, QString("api/k/groups/0/action"));
        QCOMPARE(item.body, QString(R"({"scene":"3"})"));
        QVERIFY(popover->isVisible()); // stays open
    }

    void popoverSurvivesAPollAndFollowsTheScenes()
    {
        row()->openScenes();
        QPointer<ScenesPopover> popover = row()->scenesPopover();
        GroupRow *before = row();
        env->settings().setGroups({group("1", "room"), group("2", "room")});
        env->settings().setScenes({scene("12", "1", "Read"), scene("30", "1", "Night")});
        QCOMPARE(row(), before);
        QVERIFY(popover);
        QVERIFY(popover->isVisible());
        QCOMPARE(sceneIds(popover->list()), (QStringList {"30", "12"}));
        // A fetch that empties the list leaves the popover empty but open.
        env->settings().setScenes({});
        QVERIFY(popover->list()->rows().isEmpty());
        QVERIFY(popover->isVisible());
    }

    void closesOnAClickElsewhere()
    {
        row()->openScenes();
        QPointer<ScenesPopover> popover = row()->scenesPopover();
        QVERIFY(popover->isVisible());
        QTest::mouseClick(popover, Qt::LeftButton, {}, QPoint(-20, -20));
        QTRY_VERIFY(!popover); // closed and gone
        QVERIFY(!row()->scenesPopover());
        // It opens again with fresh content.
        row()->openScenes();
        QVERIFY(row()->scenesPopover());
    }

    void longNamesWrap()
    {
        const QString longName = "A scene with a name much longer than one line of a tile can hold";
        env->settings().setScenes({scene("1", "1", "Short"), scene("2", "1", longName)});
        row()->openScenes();
        ScenesPopover *popover = row()->scenesPopover();
        auto *shortTile = popover->findChild<SceneButton *>("sceneTile_1");
        auto *longTile = popover->findChild<SceneButton *>("sceneTile_2");
        QTRY_VERIFY(longTile->height() > shortTile->height() + 10);
        QCOMPARE(longTile->width(), 180);
    }
};

QTEST_MAIN(TestScenes)
#include "tst_scenes.moc"

/*
 * Exercises the scenes popover that a group row in ListGroups opens. It covers which scenes the
 * popover lists and in what order, how a tile click queues a recall, how the popover lives through
 * settings updates and closing, tile text padding and wrapping, and placement on a short screen.
 * Each test gets a fresh PanelTestEnv with a Hue key, scenes shown, two groups and four scenes,
 * plus a 200 by 400 ListGroups on screen. main writes a single 800 by 480 offscreen screen so the
 * placement test can push the popover against the edges.
 */
#include "PanelTestEnv.h"
#include "TestPreferences.h"
#include "panel/GroupRow.h"
#include "panel/ListGroupScenes.h"
#include "panel/ListGroups.h"
#include "panel/PanelText.h"
#include "panel/SceneButton.h"
#include "panel/SceneRow.h"
#include "panel/ScenesPopover.h"

#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace PanelTest;

namespace {

// Collects the scene ids of the list's rows in display order, so a test can compare order as a
// plain string list.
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

    // The row for group 1 is looked up by object name on every call rather than kept, so a test
    // can check whether a settings update replaced it.
    GroupRow *row() { return list->findChild<GroupRow *>("groupRow_1"); }

private slots:
    void initTestCase() { CoreTestEnv::enableTestMode(); }
    void init()
    {
        // Stored preferences are cleared before the environment is built, so no state from an
        // earlier test carries over.
        testPreferences().clear();
        env = std::make_unique<PanelTestEnv>();
        env->settings().setHueKey("k");
        env->settings().setShowScenes(true);
        env->settings().setGroups({group("1", "room"), group("2", "room")});
        env->settings().setScenes({scene("5", "1", "Relax"), scene("12", "1", "Read"),
            scene("3", "1", "Concentrate"), scene("4", "2", "Relax")});
        // The list is handed a pointer to env's settings, which is why cleanup destroys the list
        // before env.
        list = std::make_unique<ListGroups>(&env->settings(), env->builders());
        list->resize(200, 400);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
    }
    void cleanup()
    {
        list.reset();
        env.reset();
    }

    // Group 1 has scenes 5, 12 and 3, and group 2's scene 4 must not appear. Sorted descending as
    // numbers they would read 12, 5, 3.
    void popoverListsTheGroupsScenesInDescendingIdOrder()
    {
        auto *button = row()->findChild<QWidget *>("scenesButton");
        QVERIFY(button->isVisible());
        QVERIFY(!row()->scenesPopover());
        // The click lands at the button's centre.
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
        // Tiles are 180 wide. Hovering lifts the background opacity from 0.2 to 0.5, and leaving
        // brings it back to 0.2.
        QCOMPARE(tile->width(), 180);
        QCOMPARE(tile->backgroundOpacity(), 0.2);
        // The enter event gives local, window and global points, so the tile sees a pointer
        // arriving at (5, 5).
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), tile->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(tile, &enter);
        QCOMPARE(tile->backgroundOpacity(), 0.5);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(tile, &leave);
        QCOMPARE(tile->backgroundOpacity(), 0.2);

        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(90, 10));
        QVERIFY(env->queue().isEmpty()); // handed to the next turn of the event loop
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(90, 10));
        // settle runs the deferred work, after which both clicks must have produced a single queue
        // item.
        env->settle();
        // The second recall replaced the first.
        QCOMPARE(env->queue().size(), 1);
        const ActionQueueItem &item = env->queue().first();
        QCOMPARE(item.property, QString("scene"));
        QCOMPARE(item.item_id, QString("3"));
        // The endpoint carries the Hue key "k" set in init.
        QCOMPARE(item.endpoint, QString("api/k/groups/0/action"));
        QCOMPARE(encodeBody(item.body), QString(R"({"scene":"3"})"));
        QVERIFY(popover->isVisible()); // stays open
    }

    void popoverSurvivesAPollAndFollowsTheScenes()
    {
        row()->openScenes();
        QPointer<ScenesPopover> popover = row()->scenesPopover();
        GroupRow *before = row();
        // Setting the same groups again must keep the same GroupRow object and its open popover.
        // The new scene list must then show 30 before 12.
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
        // (-20, -20) lies outside the popover, and a Qt::Popup closes on such a click. QTRY waits
        // because the deletion that clears the QPointer happens later.
        QTest::mouseClick(popover, Qt::LeftButton, {}, QPoint(-20, -20));
        QTRY_VERIFY(!popover); // closed and gone
        QVERIFY(!row()->scenesPopover());
        // It opens again with fresh content.
        row()->openScenes();
        QVERIFY(row()->scenesPopover());
    }

    // The tile's text keeps clear of its sides, also when it wraps.
    void tileTextHasSidePadding()
    {
        const QString longName = "A scene with a name much longer than one line of a tile can hold";
        env->settings().setScenes({scene("2", "1", longName)});
        row()->openScenes();
        auto *tile = row()->scenesPopover()->findChild<SceneButton *>("sceneTile_2");
        auto *text = tile->findChild<PanelText *>("sceneName");
        QVERIFY(tile && text);
        QTRY_VERIFY(text->width() > 0);
        // Maps the label's contents rectangle into tile coordinates so both edges can be measured
        // against the tile's sides. QRect::right() is width minus one, hence the extra 1 in the
        // right-side check.
        const QRect inner(
            text->mapTo(tile, text->contentsRect().topLeft()), text->contentsRect().size());
        QVERIFY2(inner.left() >= 8 && tile->width() - 1 - inner.right() >= 8,
            qPrintable(QString("text %1..%2 in a tile of %3")
                           .arg(inner.left())
                           .arg(inner.right())
                           .arg(tile->width())));
        // More than one visible line shows the padding was checked on wrapped text.
        QVERIFY(text->visibleLines().size() > 1);
    }

    // Opened near any edge of the screen, the popover stays within the screen's available
    // area, however many scenes it lists.
    void popoverStaysOnTheScreen_data()
    {
        // Four scenes make a small popover. Thirty make one taller than the room above or below
        // the button on the 480-pixel screen.
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("scenes");
        QTest::newRow("bottom right corner") << "bottomRight" << 4;
        QTest::newRow("top left corner") << "topLeft" << 4;
        QTest::newRow("right edge, many scenes") << "right" << 30;
        QTest::newRow("middle of the screen, many scenes") << "middle" << 30;
        QTest::newRow("bottom edge, many scenes") << "bottom" << 30;
    }
    void popoverStaysOnTheScreen()
    {
        QFETCH(QString, where);
        QFETCH(int, scenes);
        QList<HueScene> list;
        for (int i = 0; i < scenes; ++i)
            list << scene(QString::number(100 + i), "1", "Scene number " + QString::number(i));
        env->settings().setScenes(list);
        auto *button = row()->findChild<QWidget *>("scenesButton");
        QVERIFY(button->isVisible());
        const QRect area = button->screen()->availableGeometry();
        // Confirms that the one-screen configuration written in main is in use.
        QCOMPARE(area.height(), 480);
        const QPoint size(button->width(), button->height());
        // For bottomRight, subtracting the button size from area.bottomRight() puts the button's
        // bottom right one pixel inside the corner. "right" puts the button a third of the way
        // down the right edge, and the fallback puts it at the horizontal centre of the bottom
        // edge.
        QPoint target; // where the button's top left should be
        if (where == "bottomRight")
            target = area.bottomRight() - size;
        else if (where == "topLeft")
            target = area.topLeft();
        else if (where == "right")
            target = QPoint(area.right() - size.x(), area.top() + area.height() / 3);
        else if (where == "middle")
            target = area.center() - size / 2;
        else
            target = QPoint(area.center().x(), area.bottom() - size.y());
        // Only the top-level window can be moved, so the whole list shifts by the difference
        // between the target and the button's current global position.
        this->list->move(this->list->pos() + target - button->mapToGlobal(QPoint(0, 0)));
        // The window system may keep a window a few pixels clear of the screen's corner.
        QTRY_VERIFY((button->mapToGlobal(QPoint(0, 0)) - target).manhattanLength() <= 6);

        row()->openScenes();
        ScenesPopover *popover = row()->scenesPopover();
        QVERIFY(popover && popover->isVisible());
        // On failure, the message prints the popover's and the screen area's geometry.
        QVERIFY2(area.contains(popover->frameGeometry()),
            qPrintable(QString("popover %1,%2 %3x%4 on a screen area %5,%6 %7x%8")
                           .arg(popover->x())
                           .arg(popover->y())
                           .arg(popover->width())
                           .arg(popover->height())
                           .arg(area.x())
                           .arg(area.y())
                           .arg(area.width())
                           .arg(area.height())));
        // It still hangs from the button: it does not cover it.
        const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
        QVERIFY(!popover->frameGeometry().intersects(anchor));
    }

    void longNamesWrap()
    {
        const QString longName = "A scene with a name much longer than one line of a tile can hold";
        env->settings().setScenes({scene("1", "1", "Short"), scene("2", "1", longName)});
        row()->openScenes();
        ScenesPopover *popover = row()->scenesPopover();
        auto *shortTile = popover->findChild<SceneButton *>("sceneTile_1");
        auto *longTile = popover->findChild<SceneButton *>("sceneTile_2");
        // The long name wraps, so its tile must be more than 10 pixels taller than the one-line
        // tile while keeping the 180 width.
        QTRY_VERIFY(longTile->height() > shortTile->height() + 10);
        QCOMPARE(longTile->width(), 180);
    }
};

// The screen is short, as a small laptop's or a test display's: a popover of many scenes fits
// neither below nor above a button in its middle.
int main(int argc, char *argv[])
{
    // A temporary screens.json describes one 800 by 480 screen at 96 DPI and device pixel ratio 1.
    // QT_QPA_PLATFORM hands the file to the offscreen plugin and must be set before QApplication
    // is built.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    // If the directory or the file cannot be created, the program returns 1 before any test runs.
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [{"name": "short", "x": 0, "y": 0, "width": 800, "height": 480,
                                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    // A fixed 96 DPI keeps font sizes, and with them the tile heights, the same on any host.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestScenes test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_scenes.moc"

// The Lights pane: its height, the per-light switches and their preference (each list item
// checked while its switch is on, switched from the keyboard and by a screen reader through the
// item itself), and reordering by drag and drop into the stored light order.

#include "CoreTestEnv.h"
#include "TestPreferences.h"

#include "panel/LightRow.h"
#include "panel/ListLights.h"
#include "windows/LampPreferenceToggle.h"
#include "windows/LampSelectorView.h"
#include "windows/Panes.h"
#include "windows/SwitchToggle.h"

#include <QAccessible>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <optional>

namespace {

HueLight light(const QString &id, const QString &uniqueId = QString())
{
    HueLight l;
    l.lamp_id = id;
    l.name = QStringLiteral("Lamp ") + id;
    l.unique_id = uniqueId.isNull() ? QStringLiteral("00:17:88:01:0") + id : uniqueId;
    return l;
}

QList<HueLight> lights(int n)
{
    QList<HueLight> out;
    for (int i = 1; i <= n; ++i)
        out << light(QString::number(i));
    return out;
}

QStringList lampIds(const QList<HueLight> &lights)
{
    QStringList ids;
    for (const HueLight &l : lights)
        ids << l.lamp_id;
    return ids;
}

QStringList shownNames(const LampSelectorView &view)
{
    QStringList names;
    for (int row = 0; row < view.list()->count(); ++row)
        names << view.toggleAt(row)->lampName();
    return names;
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

Preferences &prefs()
{
    return testPreferences();
}

// Drags the row at from and drops it on the upper or lower half of the row at onto, as the
// list receives it from a drag within itself.
void dragRow(QListWidget *list, int from, int onto, bool upperHalf)
{
    list->setCurrentRow(from);
    std::unique_ptr<QMimeData> mime(list->model()->mimeData({list->model()->index(from, 0)}));
    const QRect target = list->visualItemRect(list->item(onto));
    const QPoint pos(target.center().x(), upperHalf ? target.top() + 3 : target.bottom() - 3);
    QDragEnterEvent enter(pos, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    QDragMoveEvent move(pos, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
    QDropEvent drop(pos, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &drop);
}

} // namespace

class TestLightsPane : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        CoreTestEnv::enableTestMode();
        CoreTestEnv::prefs(); // its one-time clearing done before any test stores something
    }
    void init() { prefs().clear(); }

    void height_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("no lights") << 0 << 100 << false;
        QTest::newRow("three") << 3 << 190 << false;
        QTest::newRow("sixteen") << 16 << 580 << false;
        QTest::newRow("seventeen") << 17 << 600 << true;
        QTest::newRow("forty") << 40 << 600 << true;
    }
    void height()
    {
        QFETCH(int, count);
        QFETCH(int, height);
        QFETCH(bool, scrolls);
        LampSelectorView view(prefs(), lights(count));
        view.resize(450, view.sizeHint().height());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.height(), height);
        QCOMPARE(view.list()->count(), count);
        QCOMPARE(view.list()->verticalScrollBar()->maximum() > 0, scrolls);
    }

    // A missing key shows the switch on; the switch writes the key negated.
    void switchWritesItsKey()
    {
        LampSelectorView view(prefs(), {light("1"), light("2")});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        SwitchToggle *second = view.toggleAt(1)->toggle();
        QVERIFY(view.toggleAt(0)->toggle()->isChecked());
        QVERIFY(second->isChecked());

        QTest::mouseClick(second, Qt::LeftButton);
        QVERIFY(!second->isChecked());
        QCOMPARE(prefs().storedBoolean("hide_light_00:17:88:01:02"), std::optional<bool>(true));
        QVERIFY(!prefs().contains("hide_light_00:17:88:01:01"));

        QTest::mouseClick(second, Qt::LeftButton);
        QVERIFY(second->isChecked());
        QCOMPARE(prefs().storedBoolean("hide_light_00:17:88:01:02"), std::optional<bool>(false));
    }

    // The list's items are the switches to a screen reader and to the keyboard: each is
    // checkable, checked while its light is listed, and switched by Space on the list as its
    // switch is by a click.
    void itemsAreTheSwitches_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("click on the switch") << "click";
        QTest::newRow("space on the list") << "space";
    }
    void itemsAreTheSwitches()
    {
        QFETCH(QString, how);
        prefs().setBoolean("hide_light_00:17:88:01:01", true);
        LampSelectorView view(prefs(), {light("1"), light("2")});
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view.list());
        QVERIFY(list);
        const auto item = [list](int row) {
            QAccessibleInterface *cell = list->child(row);
            return cell ? cell : list; // none: the list, which is no checkable item
        };
        const auto checked = [&](int row) {
            const QAccessible::State state = item(row)->state();
            return state.checkable ? std::optional<bool>(bool(state.checked)) : std::nullopt;
        };
        QCOMPARE(item(0)->text(QAccessible::Name), QString("Lamp 1"));
        QCOMPARE(checked(0), std::optional<bool>(false));
        QCOMPARE(checked(1), std::optional<bool>(true));

        // The second light, listed, is hidden from the panel.
        if (how == "click") {
            QTest::mouseClick(view.toggleAt(1)->toggle(), Qt::LeftButton);
        } else {
            view.list()->setFocus(Qt::TabFocusReason);
            view.list()->setCurrentRow(1);
            QTest::keyClick(view.list(), Qt::Key_Space);
        }
        QCOMPARE(prefs().storedBoolean("hide_light_00:17:88:01:02"), std::optional<bool>(true));
        QVERIFY(!view.toggleAt(1)->toggle()->isChecked());
        QCOMPARE(checked(1), std::optional<bool>(false));
        QCOMPARE(checked(0), std::optional<bool>(false));
    }

    void storedValueShows()
    {
        prefs().setBoolean("hide_light_00:17:88:01:01", true);
        LampSelectorView view(prefs(), {light("1"), light("2")});
        QVERIFY(!view.toggleAt(0)->toggle()->isChecked());
        QVERIFY(view.toggleAt(1)->toggle()->isChecked());
    }

    // Lights without a unique id share the key "hide_light_": one switch switches them all.
    void emptyUniqueIdsShareTheKey()
    {
        LampSelectorView view(prefs(), {light("1", ""), light("2"), light("3", "")});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.toggleAt(0)->preferenceKey(), QString("hide_light_"));
        QTest::mouseClick(view.toggleAt(2)->toggle(), Qt::LeftButton);
        QCOMPARE(prefs().storedBoolean("hide_light_"), std::optional<bool>(true));
        QVERIFY(!view.toggleAt(0)->toggle()->isChecked());
        QVERIFY(view.toggleAt(1)->toggle()->isChecked());
        QVERIFY(!view.toggleAt(2)->toggle()->isChecked());
    }

    // Dropping a dragged row: the list's order and the stored order, written whole.
    void drag_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("onto");
        QTest::addColumn<bool>("upperHalf");
        QTest::addColumn<QString>("order");
        QTest::newRow("third to the top") << 2 << 0 << true << "3,1,2,4";
        QTest::newRow("first below the last") << 0 << 3 << false << "2,3,4,1";
        QTest::newRow("second below the third") << 1 << 2 << false << "1,3,2,4";
        QTest::newRow("onto itself") << 1 << 1 << true << "1,2,3,4";
    }
    void drag()
    {
        QFETCH(int, from);
        QFETCH(int, onto);
        QFETCH(bool, upperHalf);
        QFETCH(QString, order);
        LampSelectorView view(prefs(), lights(4));
        view.resize(450, view.sizeHint().height());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        dragRow(view.list(), from, onto, upperHalf);
        // The move runs on a later turn of the event loop.
        QVERIFY(!prefs().contains("lightOrder"));
        settle();
        QCOMPARE(prefs().string("lightOrder"), order);
        QCOMPARE(lampIds(view.lights()).join(','), order);
        QStringList names;
        for (const QString &id : order.split(','))
            names << "Lamp " + id;
        QCOMPARE(shownNames(view), names);
        // The rows still switch their own lights.
        QTest::mouseClick(view.toggleAt(0)->toggle(), Qt::LeftButton);
        QCOMPARE(prefs().storedBoolean("hide_light_00:17:88:01:0" + order.left(1)),
            std::optional<bool>(true));
    }

    // The move rule: the destination is a position of the list before the move.
    void moveRule_data()
    {
        QTest::addColumn<QList<int>>("sources");
        QTest::addColumn<int>("destination");
        QTest::addColumn<QString>("order");
        QTest::newRow("to the end") << QList<int> {0} << 4 << "2,3,4,1";
        QTest::newRow("before itself") << QList<int> {1} << 1 << "1,2,3,4";
        QTest::newRow("after itself") << QList<int> {1} << 2 << "1,2,3,4";
        QTest::newRow("two rows to the top") << QList<int> {3, 1} << 0 << "2,4,1,3";
        QTest::newRow("two rows to the middle") << QList<int> {0, 3} << 2 << "2,1,4,3";
    }
    void moveRule()
    {
        QFETCH(QList<int>, sources);
        QFETCH(int, destination);
        QFETCH(QString, order);
        LampSelectorView view(prefs(), lights(4));
        view.moveLights(sources, destination);
        QCOMPARE(prefs().string("lightOrder"), order);
        QCOMPARE(lampIds(view.lights()).join(','), order);
    }

    // The pane is made at start-up with no lights known; each time it comes on screen it
    // lists the lights known then, in the stored order, and keeps that copy while shown.
    void paneTakesTheLightsWhenShown()
    {
        CoreTestEnv env;
        std::unique_ptr<QWidget> pane(makeLightsPane(&env.settings()));
        auto *view = pane->findChild<LampSelectorView *>("lampSelectorView");
        QVERIFY(view);
        QCOMPARE(view->list()->count(), 0);

        env.settings().setLights(lights(3));
        prefs().setString("lightOrder", "2,3");
        pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
        QCOMPARE(lampIds(view->lights()), QStringList({"2", "3", "1"}));
        QCOMPARE(view->height(), 190);

        env.settings().setLights(lights(4));
        QCOMPARE(view->list()->count(), 3);
        pane->hide();
        pane->show();
        QCOMPARE(lampIds(view->lights()), QStringList({"2", "3", "1", "4"}));
    }

    // A name longer than its row ends in an ellipsis, never cut off mid-letter; one that
    // fits shows whole.
    void longNamesEndInAnEllipsis()
    {
        HueLight longName = light("1");
        longName.name = QString("Reading lamp beside the big armchair in the far corner of the "
                                "living room, left of the window");
        LampSelectorView view(prefs(), {longName, light("2")});
        view.resize(450, view.sizeHint().height());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *label = view.toggleAt(0)->findChild<QLabel *>("lampName");
        QVERIFY(label);
        QVERIFY2(label->text().endsWith(QChar(0x2026)), qPrintable(label->text()));
        QVERIFY(longName.name.startsWith(label->text().chopped(1)));
        QVERIFY(
            label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
        // Its row leaves the switch whole and inside the list.
        SwitchToggle *toggle = view.toggleAt(0)->toggle();
        QVERIFY(toggle->mapTo(view.list()->viewport(), QPoint(toggle->width(), 0)).x()
            <= view.list()->viewport()->width());
        QCOMPARE(view.toggleAt(1)->findChild<QLabel *>("lampName")->text(), QString("Lamp 2"));
    }

    // A light hidden or shown in the pane leaves or rejoins an open panel's list at once,
    // without waiting for the lights to be published again (a poll whose reply did not change
    // publishes nothing).
    void openPanelFollowsTheSwitches()
    {
        CoreTestEnv env;
        env.settings().setLights(lights(3));
        std::unique_ptr<QWidget> pane(makeLightsPane(&env.settings()));
        pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
        auto *view = pane->findChild<LampSelectorView *>("lampSelectorView");
        ListLights panelList(&env.settings(), env.builders());
        panelList.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panelList));
        const auto shownInPanel = [&panelList] {
            QStringList ids;
            for (const LightRow *row : panelList.rows())
                ids << row->light().lamp_id;
            return ids;
        };
        QCOMPARE(shownInPanel(), QStringList({"1", "2", "3"}));
        QSignalSpy published(&env.settings(), &AppSettings::lightsChanged);

        QTest::mouseClick(view->toggleAt(1)->toggle(), Qt::LeftButton);
        QCOMPARE(shownInPanel(), QStringList({"1", "3"}));
        QTest::mouseClick(view->toggleAt(1)->toggle(), Qt::LeftButton);
        QCOMPARE(shownInPanel(), QStringList({"1", "2", "3"}));
        QCOMPARE(published.size(), 0);
    }
};

QTEST_MAIN(TestLightsPane)
#include "tst_lightspane.moc"

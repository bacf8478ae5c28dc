// The panel from the keyboard alone: Tab and Shift+Tab reach every control in order, Space and
// Enter act, the arrows move the sliders, the colour field and the temperature strip through
// the same write queue a drag uses, Escape asks for the panel to close, and the focused control
// shows a ring that stands out in both appearances.

#include "FixtureBridge.h"
#include "PanelTestEnv.h"
#include "TestPreferences.h"
#include "bridge/HueBridge.h"
#include "panel/ColorField.h"
#include "panel/ContentView.h"
#include "panel/CustomSlider.h"
#include "panel/FocusRing.h"
#include "panel/GroupRow.h"
#include "panel/ListGroupScenes.h"
#include "panel/OnOffButton.h"
#include "panel/SceneButton.h"
#include "panel/SceneRow.h"
#include "panel/ScenesPopover.h"
#include "panel/TabButton.h"
#include "panel/TemperatureStrip.h"
#include "panel/Theme.h"
#include "platform/gui/Legibility.h"

#include <QApplication>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

using namespace PanelTest;

// Takes the pages the panel opens instead of a browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Every URL handed to open, oldest first.
    QList<QUrl> urls;
public slots:
    // Called by name: the setUrlHandler calls in buttonsActOnSpaceAndEnter pass the string "open",
    // so renaming this slot breaks them.
    void open(const QUrl &url) { urls << url; }
};

// Runs the panel against a local FixtureBridge that answers every request with the same success
// reply. It goes through a HueBridge client that trusts the fixture's certificate authority. Tests
// move the focus with real Tab presses, then check either the HTTP requests the fixture received
// or the writes left in env->queue() after settle.
class TestKeyboard : public QObject
{
    Q_OBJECT

    std::unique_ptr<FixtureBridge> bridge;
    // cleanup resets view, env, client and then bridge, the reverse of the order init creates
    // them.
    std::unique_ptr<HueBridge> client;
    std::unique_ptr<PanelTestEnv> env;
    std::unique_ptr<ContentView> view;

    HueLight bridgeLight(const QString &id)
    {
        HueLight l = light(id);
        // Points the light at the fixture's address, so its writes reach the local server.
        l.hue_ip = bridge->address();
        return l;
    }
    HueGroup bridgeGroup(const QString &id)
    {
        // A Room holding light 1, on the fixture, with temperature limits 153 and 454.
        HueGroup g = group(id, QStringLiteral("Room"), {"1"});
        g.hue_ip = bridge->address();
        g.ct_min = 153;
        g.ct_max = 454;
        return g;
    }
    static QWidget *focused() { return QApplication::focusWidget(); }
    // The focused control as "objectName" or "objectName@row" for a row's controls.
    static QString focusName()
    {
        // Null when no widget of the application has keyboard focus.
        QWidget *w = focused();
        if (!w)
            return QStringLiteral("(none)");
        // Walks up the parents, so a control inside a row, or inside a popover opened from one, is
        // named with its nearest row, as in "sceneTile_s2@groupRow_7".
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (p->objectName().startsWith("lightRow_") || p->objectName().startsWith("groupRow_"))
                return w->objectName() + "@" + p->objectName();
        return w->objectName();
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Keys go to the widget that has focus, as a real keyboard's would, so each step depends
        // on the previous one leaving the focus where expected.
        QWidget *target = focused();
        QVERIFY(target);
        QTest::keyClick(target, k, modifiers);
    }
    // Tabs from the current focus until name has it; fails after a whole round.
    bool tabTo(const QString &name)
    {
        // 40 presses bound the search; if the name is never reached, the loop stops and returns
        // false instead of spinning.
        for (int i = 0; i < 40; ++i) {
            if (focusName() == name)
                return true;
            QTest::keyClick(focused(), Qt::Key_Tab);
        }
        return false;
    }
    // The bodies of the queued writes to endpoint, oldest first.
    QList<QJsonObject> queued(const QString &endpoint)
    {
        // Settles first so writes still pending land in the queue, then parses each matching body
        // as a JSON object, keeping queue order.
        env->settle();
        QList<QJsonObject> bodies;
        for (const ActionQueueItem &item : env->queue())
            if (item.endpoint == endpoint)
                bodies << QJsonDocument::fromJson(encodeBodyBytes(item.body)).object();
        return bodies;
    }

private slots:
    void initTestCase() { CoreTestEnv::enableTestMode(); }
    void init()
    {
        // Every test starts in the light appearance; focusRingStandsOut switches to dark itself.
        QApplication::setPalette(lightPalette());
        testPreferences().clear();
        bridge = std::make_unique<FixtureBridge>();
        QVERIFY(bridge->start());
        // One reply for every request: status 200 with a success array, so each write the panel
        // sends succeeds.
        bridge->setDefaultReply({200, R"([{"success":{}}])", "application/json"});
        client = std::make_unique<HueBridge>(QList<QSslCertificate> {bridge->caCertificate()});
        // The environment sends through this client, so writes end up as requests to the fixture.
        env = std::make_unique<PanelTestEnv>(client.get());
        env->settings().setHueIP(bridge->address());
        // Address and key form the request paths, as in "/api/rowkey/lights/2/state".
        env->settings().setHueKey("rowkey");
        env->settings().setLights({bridgeLight("1"), bridgeLight("2")});
        env->settings().setGroups({bridgeGroup("7")});
        env->settings().setScenes({scene("s1", "7", "Relax"), scene("s2", "7", "Read")});
        env->settings().setShowScenes(true);
        view = std::make_unique<ContentView>(&env->settings(), env->builders(), env->connection());
        view->resize(200, 600);
        view->show();
        view->activateWindow();
        // Waits until the view is the active window, since keyboard focus is only given inside it.
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        // Gives the view focus so Tab has a starting point for tabTo.
        view->setFocus();
    }
    void cleanup()
    {
        view.reset();
        env.reset(); // before the client it talks to
        client.reset();
        bridge.reset();
    }

    void tabReachesEveryControlInOrder()
    {
        // Gear, both tabs, then the four controls of each light row in shown order.
        const QStringList lightsTab {"gearButton", "lightsTab", "roomsTab",
            "onOffButton@lightRow_1", "slider@lightRow_1", "colorField@lightRow_1",
            "temperatureStrip@lightRow_1", "onOffButton@lightRow_2", "slider@lightRow_2",
            "colorField@lightRow_2", "temperatureStrip@lightRow_2"};
        QVERIFY(tabTo("gearButton"));
        QStringList forward;
        for (int i = 0; i < lightsTab.size(); ++i) {
            // Recorded before each press, so the list starts at the gear and its last press wraps
            // back to the gear.
            forward << focusName();
            key(Qt::Key_Tab);
        }
        QCOMPARE(forward, lightsTab);
        // Round the panel and back.
        QCOMPARE(focusName(), QString("gearButton"));
        QStringList backward;
        for (int i = 0; i < lightsTab.size(); ++i) {
            key(Qt::Key_Backtab);
            // prepend turns the backward walk into forward order, so the same list can be
            // compared.
            backward.prepend(focusName());
        }
        QCOMPARE(backward, lightsTab);

        // On the rooms panel, group 7's row offers switch, slider, scenes button and colour field,
        // and the fifth Tab wraps to the gear.
        env->settings().setActiveMainPanel(MainPanels::rooms);
        QVERIFY(tabTo("roomsTab"));
        QStringList rooms;
        for (int i = 0; i < 5; ++i) {
            key(Qt::Key_Tab);
            rooms << focusName();
        }
        QCOMPARE(rooms,
            QStringList({"onOffButton@groupRow_7", "slider@groupRow_7", "scenesButton@groupRow_7",
                "colorField@groupRow_7", "gearButton"}));
    }

    void tabFollowsTheShownOrder()
    {
        // The lights are given as 2 then 1, so Tab must follow the rows on screen rather than the
        // ids.
        env->settings().setLights({bridgeLight("2"), bridgeLight("1")});
        QVERIFY(tabTo("lightsTab"));
        QStringList order;
        for (int i = 0; i < 6; ++i) {
            key(Qt::Key_Tab);
            order << focusName();
        }
        QCOMPARE(order,
            QStringList({"roomsTab", "onOffButton@lightRow_2", "slider@lightRow_2",
                "colorField@lightRow_2", "temperatureStrip@lightRow_2", "onOffButton@lightRow_1"}));
    }

    void spaceSwitchesTheLightOnTheBridge()
    {
        QVERIFY(tabTo("onOffButton@lightRow_2"));
        // Space switches light 2 on; the write goes out as a PUT to the fixture.
        key(Qt::Key_Space);
        // Waits up to ten seconds for the HTTP request to arrive.
        QTRY_COMPARE_WITH_TIMEOUT(bridge->requests().size(), 1, 10000);
        const FixtureBridge::Request sent = bridge->requests().first();
        QCOMPARE(sent.method, QByteArray("PUT"));
        QCOMPARE(sent.path, QByteArray("/api/rowkey/lights/2/state"));
        QCOMPARE(QJsonDocument::fromJson(sent.body).object().value("on").toBool(), true);
        // Index 1 is light "2" in the order init set the lights.
        QVERIFY(env->settings().lights().at(1).is_on);
        // Enter switches it off again.
        key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(bridge->requests().size(), 2, 10000);
        // The second request carries "on": false.
        QCOMPARE(QJsonDocument::fromJson(bridge->requests().at(1).body).object().value("on"),
            QJsonValue(false));
    }

    void arrowOnTheSliderSendsBrightness_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<qint64>("brightness");
        // From 100 of 255 (0.392): a tenth of the range up or down, or to either end.
        QTest::newRow("right") << int(Qt::Key_Right) << qint64(125);
        QTest::newRow("up") << int(Qt::Key_Up) << qint64(125);
        QTest::newRow("left") << int(Qt::Key_Left) << qint64(74);
        QTest::newRow("down") << int(Qt::Key_Down) << qint64(74);
        // Home and End jump to 0 and 255.
        QTest::newRow("home") << int(Qt::Key_Home) << qint64(0);
        QTest::newRow("end") << int(Qt::Key_End) << qint64(255);
    }
    void arrowOnTheSliderSendsBrightness()
    {
        QFETCH(int, key);
        QFETCH(qint64, brightness);
        QVERIFY(tabTo("slider@lightRow_1"));
        // Qualified because the fetched int named key hides the helper.
        TestKeyboard::key(Qt::Key(key));
        QTRY_COMPARE_WITH_TIMEOUT(bridge->requests().size(), 1, 10000);
        const FixtureBridge::Request sent = bridge->requests().first();
        QCOMPARE(sent.path, QByteArray("/api/rowkey/lights/1/state"));
        QCOMPARE(QJsonDocument::fromJson(sent.body).object().value("bri").toInteger(), brightness);
        QCOMPARE(env->settings().lights().at(0).brightness, brightness);
    }

    void repeatedArrowsMoveFromTheShownValue()
    {
        QVERIFY(tabTo("slider@lightRow_1"));
        for (int i = 0; i < 3; ++i)
            key(Qt::Key_Right);
        // Each press starts from what the row shows after the last: 100 → 125 → 150 → 175.
        QCOMPARE(env->settings().lights().at(0).brightness, qint64(175));
        // Ten more presses would pass the end; the value stops at 255.
        for (int i = 0; i < 10; ++i)
            key(Qt::Key_Right);
        QCOMPARE(env->settings().lights().at(0).brightness, qint64(255));
    }

    void arrowsOnTheColourField_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<qint64>("hue");
        QTest::addColumn<qint64>("saturation");
        // The light shows hue 0 and saturation 0 (the first line, 10).
        QTest::newRow("right") << QList<int> {Qt::Key_Right} << qint64(1820) << qint64(10);
        // Each Right adds 1820 to the hue, so two presses give 3640.
        QTest::newRow("right right")
            << QList<int> {Qt::Key_Right, Qt::Key_Right} << qint64(3640) << qint64(10);
        // Down moves one line, from saturation 10 to 20, leaving the hue at 0.
        QTest::newRow("down") << QList<int> {Qt::Key_Down} << qint64(0) << qint64(20);
        // Left at hue 0 and Up on the first line stay put, but a write is still queued, carrying
        // saturation 10, the first line's value.
        QTest::newRow("left holds at the edge")
            << QList<int> {Qt::Key_Left} << qint64(0) << qint64(10);
        QTest::newRow("up holds at the top") << QList<int> {Qt::Key_Up} << qint64(0) << qint64(10);
    }
    void arrowsOnTheColourField()
    {
        QFETCH(QList<int>, keys);
        QFETCH(qint64, hue);
        QFETCH(qint64, saturation);
        QVERIFY(tabTo("colorField@lightRow_1"));
        for (int k : keys)
            key(Qt::Key(k));
        // Only the last write is checked, since each press may queue its own.
        const QList<QJsonObject> writes = queued("api/rowkey/lights/1/state");
        QVERIFY(!writes.isEmpty());
        QCOMPARE(writes.last().value("hue").toInteger(), hue);
        QCOMPARE(writes.last().value("sat").toInteger(), saturation);
        QCOMPARE(env->settings().lights().at(0).hue, hue);
        QCOMPARE(env->settings().lights().at(0).saturation, saturation);
    }

    void arrowsOnTheTemperatureStrip_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<qint64>("temperature");
        // 153...454: a 20th of the strip is 15 mired.
        QTest::newRow("right") << int(Qt::Key_Right) << qint64(168);
        QTest::newRow("end") << int(Qt::Key_End) << qint64(454);
        QTest::newRow("left holds at ct_min") << int(Qt::Key_Left) << qint64(153);
    }
    void arrowsOnTheTemperatureStrip()
    {
        QFETCH(int, key);
        QFETCH(qint64, temperature);
        // Puts the light at ct_min before tabbing, so the strip starts from 153.
        env->settings().modifyLights(
            [](QList<HueLight> &lights) { lights[0].color_temperature = 153; });
        QVERIFY(tabTo("temperatureStrip@lightRow_1"));
        TestKeyboard::key(Qt::Key(key));
        const QList<QJsonObject> writes = queued("api/rowkey/lights/1/state");
        // Exactly one write per press, also when Left is held at ct_min.
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes.last().value("ct").toInteger(), temperature);
    }

    void tabsAndScenesActOnSpaceAndEnter()
    {
        QVERIFY(tabTo("roomsTab"));
        // Space on the tab switches the panel.
        key(Qt::Key_Space);
        QCOMPARE(env->settings().activeMainPanel(), MainPanels::rooms);
        QVERIFY(tabTo("scenesButton@groupRow_7"));
        // Enter opens the scenes popover of group 7's row.
        key(Qt::Key_Enter);
        auto *row = view->findChild<GroupRow *>("groupRow_7");
        QTRY_VERIFY(row->scenesPopover() && row->scenesPopover()->isVisible());
        // The newest scene id first; the focus is in the popover.
        QTRY_COMPARE(focusName(), QString("sceneTile_s2@groupRow_7"));
        key(Qt::Key_Tab);
        QCOMPARE(focusName(), QString("sceneTile_s1@groupRow_7"));
        key(Qt::Key_Space);
        // The recall goes to the group 0 action endpoint, with the scene id in its body.
        const QList<QJsonObject> recalls = queued("api/rowkey/groups/0/action");
        QCOMPARE(recalls.size(), 1);
        QCOMPARE(recalls.first().value("scene").toString(), QString("s1"));
        // Escape closes the popover only; the focus goes back to its button.
        key(Qt::Key_Escape);
        // Escape leaves the view open; the row no longer returns a popover at all.
        QTRY_VERIFY(!row->scenesPopover());
        QTRY_COMPARE(focusName(), QString("scenesButton@groupRow_7"));
        // Return opens it again, so Enter and Return both open it.
        key(Qt::Key_Return);
        QTRY_VERIFY(row->scenesPopover());
        QVERIFY(tabTo("sceneTile_s2@groupRow_7"));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!row->scenesPopover());
        QVERIFY(view->isVisible());

        // Opened by the pointer, the focus stays where it was.
        view->findChild<QWidget *>("lightsTab")->setFocus();
        // Called directly, as a pointer click would, so the focus stays on the lights tab.
        row->openScenes();
        QTRY_VERIFY(row->scenesPopover() && row->scenesPopover()->isVisible());
        QVERIFY(!row->scenesPopover()->isAncestorOf(QApplication::focusWidget()));
        // Closes it so the test ends without a popover open.
        row->scenesPopover()->close();
    }

    // Every push button of the panel acts on each key that presses a button: the gear opens
    // the settings window (and closes the panel), the heart leaves its review, the welcome
    // title bar's "Settings" and quit button open the settings and the quit confirmation, and
    // the empty lights view's "Connect" connects.
    void buttonsActOnSpaceAndEnter_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        for (const char *button : {"gearButton", "reviewButton", "welcomeSettingsButton",
                 "quitButton", "connectButton"}) {
            // Five buttons times three keys give fifteen rows; keypad Enter carries
            // KeypadModifier, as the real key would.
            QTest::addRow("%s, space", button)
                << button << int(Qt::Key_Space) << int(Qt::NoModifier);
            QTest::addRow("%s, return", button)
                << button << int(Qt::Key_Return) << int(Qt::NoModifier);
            QTest::addRow("%s, keypad enter", button)
                << button << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        }
    }
    void buttonsActOnSpaceAndEnter()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        UrlCatcher pages;
        // Catches web pages so no browser opens during the test.
        for (const char *scheme : {"https", "http"})
            QDesktopServices::setUrlHandler(scheme, &pages, "open");
        // Unsets the handlers however the test ends, including a failed check that returns early.
        const auto unset = qScopeGuard([] {
            for (const char *scheme : {"https", "http"})
                QDesktopServices::unsetUrlHandler(scheme);
        });
        // Every button but the gear and the heart lives in the welcome view, shown when there are
        // no lights.
        const bool welcome = button != "gearButton" && button != "reviewButton";
        if (welcome)
            env->settings().setLights({});
        if (button == "reviewButton")
            env->settings().setShowReviewRequest(true);
        // Set only for the Connect case, whose button tabTo then has to reach.
        if (button == "connectButton")
            env->settings().setNeedsLinkButton(true);
        // Counts showSettingsRequested, which the gear and the welcome Settings button emit.
        QSignalSpy settings(view.get(), &ContentView::showSettingsRequested);
        QVERIFY(tabTo(button));

        TestKeyboard::key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (button == "gearButton" || button == "welcomeSettingsButton") {
            QTRY_COMPARE(settings.size(), 1);
        } else if (button == "reviewButton") {
            QTRY_COMPARE(pages.urls.size(), 1);
            // Leaving the review also turns off the request that showed the heart.
            QVERIFY(!env->settings().showReviewRequest());
        } else if (button == "quitButton") {
            QMessageBox *alert = nullptr;
            QTRY_VERIFY((alert = view->findChild<QMessageBox *>("quitAlert")));
            // Closes the alert without accepting it.
            alert->reject();
        } else {
            // With the stored key, connecting fetches the lights.
            QTRY_VERIFY(!bridge->requests().isEmpty());
        }
    }

    void escapeAsksToClose_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("tab") << "lightsTab";
        QTest::newRow("switch") << "onOffButton@lightRow_1";
        QTest::newRow("slider") << "slider@lightRow_1";
        QTest::newRow("gear") << "gearButton";
    }
    void escapeAsksToClose()
    {
        QFETCH(QString, control);
        QSignalSpy close(view.get(), &ContentView::closePanelRequested);
        QVERIFY(tabTo(control));
        key(Qt::Key_Escape);
        // Escape asks once, whether from a tab, the switch, the slider or the gear, and writes
        // nothing to the light.
        QCOMPARE(close.size(), 1);
        QVERIFY(queued("api/rowkey/lights/1/state").isEmpty());
    }

    void focusRingStandsOut_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void focusRingStandsOut()
    {
        QFETCH(bool, dark);
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        QVERIFY(tabTo("onOffButton@lightRow_1"));
        QWidget *button = focused();
        const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
        // The ring's own colour against the panel background must reach 3:1.
        const QColor ring = FocusRing::color(button);
        const QColor background = Theme::panelBackground(scheme);
        QVERIFY2(Legibility::contrastRatio(ring, background) >= 3.0,
            qPrintable(QString::number(Legibility::contrastRatio(ring, background))));
        // The ring is drawn along the control's edge while it has the focus, and only then.
        const QPoint edge(0, button->height() / 2);
        const QImage withFocus = view->grab().toImage();
        const QColor shown = withFocus.pixelColor(button->mapTo(view.get(), edge));
        // The painted pixel is checked at 2:1 against the theme's background.
        QVERIFY2(Legibility::contrastRatio(shown, background) >= 2.0, qPrintable(shown.name()));
        key(Qt::Key_Tab);
        const QImage without = view->grab().toImage();
        // After Tab takes the focus away, the same pixel must change, so the ring is gone.
        QVERIFY(without.pixelColor(button->mapTo(view.get(), edge)) != shown);
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"

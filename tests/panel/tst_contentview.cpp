/*
 * Drives ContentView over a PanelTestEnv. The cases cover which titlebar and body page show as
 * lights, groups and the active tab change; the review request and the URL it opens; the gear,
 * settings and quit buttons; tab outline greys under dark and light palettes; the link-button
 * reconnect against a FixtureBridge; user-action stamps on show and hide; and the size limits.
 * Each case starts with a light palette, empty preferences, a fresh env and a shown, exposed
 * 200×330 view. Cleanup drops the view before the env whose settings it points to.
 */
#include "FixtureBridge.h"
#include "LanterlyConfig.h"
#include "PanelTestEnv.h"
#include "TestPreferences.h"
#include "bridge/HueBridge.h"
#include "core/ReleaseVersion.h"
#include "panel/BodyView.h"
#include "panel/ContentView.h"
#include "panel/ListGroups.h"
#include "panel/ListLights.h"
#include "panel/NoLights.h"
#include "panel/PanelText.h"
#include "panel/RegularTitlebarView.h"
#include "panel/TabButton.h"
#include "panel/WarningLabel.h"
#include "panel/WelcomeTitlebarView.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace PanelTest;

// Catches what the review action opens, so no browser starts.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // setUrlHandler finds this slot by its name "open", so it must stay a slot with that name.
    void open(const QUrl &url) { opened << url; }
};

class TestContentView : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelTestEnv> env;
    std::unique_ptr<ContentView> view;

    // findChild searches all descendants by objectName and returns null when the name is missing
    // or the type does not match.
    template<typename T = QWidget> T *find(const QString &name)
    {
        return view->findChild<T *>(name);
    }
    // A missing widget counts as not shown.
    bool shown(const QString &name)
    {
        QWidget *w = find(name);
        return w && w->isVisible();
    }
    void makeView()
    {
        view = std::make_unique<ContentView>(&env->settings(), env->builders(), env->connection());
        // 200 is the view's fixed width and 330 its height hint while no light is known.
        view->resize(200, 330);
        view->show();
        // Waiting for exposure makes isVisible and the geometry reflect the shown window.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }

private slots:
    void initTestCase() { CoreTestEnv::enableTestMode(); }
    void init()
    {
        QApplication::setPalette(lightPalette());
        testPreferences().clear();
        env = std::make_unique<PanelTestEnv>();
        makeView();
    }
    void cleanup()
    {
        view.reset();
        // The view holds the env's settings, so it goes first.
        env.reset();
    }

    void welcomeTitlebarWhileNoLightIsKnown()
    {
        QVERIFY(shown("welcomeTitlebar"));
        QVERIFY(!shown("regularTitlebar"));
        // Switching tabs does not leave the welcome titlebar; only known lights do.
        env->settings().setActiveMainPanel(MainPanels::rooms);
        QVERIFY(shown("welcomeTitlebar"));
        env->settings().setLights({light("1")});
        QVERIFY(!shown("welcomeTitlebar"));
        QVERIFY(shown("regularTitlebar"));
        env->settings().setLights({});
        QVERIFY(shown("welcomeTitlebar"));
    }

    void regularTitlebarAndTheReviewRequest()
    {
        env->settings().setLights({light("1")});
        auto *regular = find("regularTitlebar");
        // Looks only inside the regular titlebar, so same-named widgets elsewhere cannot match.
        const auto inRegular = [&](const QString &name) {
            QWidget *w = regular->findChild<QWidget *>(name);
            return w && w->isVisible();
        };
        QVERIFY(inRegular("productTitle"));
        QCOMPARE(regular->findChild<PanelText *>("productTitle")->text(), QString("Lanterly"));
        QVERIFY(!inRegular("reviewButton"));
        // The review request replaces the product title with the button and its text.
        env->settings().setShowReviewRequest(true);
        QVERIFY(!inRegular("productTitle"));
        QVERIFY(inRegular("reviewButton"));
        QVERIFY(inRegular("reviewText"));
        QCOMPARE(regular->findChild<PanelText *>("reviewText")->text(), QString("Got a second?"));
    }

    void reviewAction()
    {
        UrlCatcher catcher;
        // https URLs reach the catcher instead of a browser until the handler is unset.
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        env->settings().setLights({light("1")});
        env->settings().setShowReviewRequest(true);
        QTest::mouseClick(find<QPushButton>("reviewButton"), Qt::LeftButton);
        QVERIFY(catcher.opened.isEmpty()); // queued
        QTRY_COMPARE(catcher.opened.size(), 1);
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(catcher.opened.first(), QUrl(LANTERLY_REVIEW_URL));
        QVERIFY(catcher.opened.first().query().contains("action=write-review"));
        // Acting on the review stores noMoreReviewRequests and the current release as
        // reviewedVersion, clears the request and brings the product title back.
        QCOMPARE(
            testPreferences().storedBoolean("noMoreReviewRequests"), std::optional<bool>(true));
        QCOMPARE(testPreferences().string("reviewedVersion"), releaseVersionNumber());
        QVERIFY(!env->settings().showReviewRequest());
        QVERIFY(find("regularTitlebar")->findChild<PanelText *>("productTitle")->isVisible());
    }

    void gearClosesThePanelAroundTheSettings()
    {
        env->settings().setLights({light("1")});
        QStringList order;
        connect(view.get(), &ContentView::closePanelRequested, this, [&] { order << "close"; });
        connect(
            view.get(), &ContentView::showSettingsRequested, this, [&] { order << "settings"; });
        QTest::mouseClick(find<QPushButton>("gearButton"), Qt::LeftButton);
        // The gear asks to close the panel both before and after showing the settings.
        QCOMPARE(order, (QStringList {"close", "settings", "close"}));
    }

    void welcomeSettingsLeavesThePanelOpen()
    {
        QSignalSpy close(view.get(), &ContentView::closePanelRequested);
        QSignalSpy settings(view.get(), &ContentView::showSettingsRequested);
        auto *button = find<QPushButton>("welcomeSettingsButton");
        QCOMPARE(button->text(), QString("Settings"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(settings.size(), 1);
        QCOMPARE(close.size(), 0);
    }

    void quitConfirmation()
    {
        auto *welcome = find<WelcomeTitlebarView>("welcomeTitlebar");
        int terminated = 0;
        // Replacing terminate lets the test count quits without ending its own process.
        welcome->terminate = [&] { ++terminated; };
        // The quit button sits in the top trailing corner.
        QWidget *quit = find("quitButton");
        // The button is 20 high, ends at least 10 inside the right edge and sits above the
        // settings button.
        QCOMPARE(quit->height(), 20);
        QVERIFY(quit->geometry().right() <= welcome->width() - 10);
        QVERIFY(quit->y() < find("welcomeSettingsButton")->mapTo(welcome, QPoint()).y());

        QTest::mouseClick(find<QPushButton>("quitButton"), Qt::LeftButton);
        QVERIFY(welcome->showingAlert());
        QMessageBox *alert = welcome->quitConfirmation();
        QCOMPARE(alert->text(), QString("Quit Lanterly"));
        auto *quitApp = alert->findChild<QPushButton *>("quitAlertQuit");
        QCOMPARE(quitApp->text(), QString("Quit App"));
        // Quit App is the default button, so Enter confirms the quit.
        QCOMPARE(alert->defaultButton(), quitApp);
        QTest::mouseClick(alert->findChild<QPushButton *>("quitAlertCancel"), Qt::LeftButton);
        QVERIFY(!welcome->showingAlert());
        QCOMPARE(terminated, 0);

        QTest::mouseClick(find<QPushButton>("quitButton"), Qt::LeftButton);
        QVERIFY(welcome->showingAlert());
        QTest::mouseClick(
            welcome->quitConfirmation()->findChild<QPushButton *>("quitAlertQuit"), Qt::LeftButton);
        QCOMPARE(terminated, 1);
        QVERIFY(!welcome->showingAlert());
    }

    void tabColours_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<double>("selection");
        QTest::addColumn<double>("secondary");
        // Expected greys for the selected and the other tab: 0.9 and 0.4 when dark, 0.2 and 0.6
        // when light.
        QTest::newRow("dark") << true << 0.9 << 0.4;
        QTest::newRow("light") << false << 0.2 << 0.6;
    }
    void tabColours()
    {
        QFETCH(bool, dark);
        QFETCH(double, selection);
        QFETCH(double, secondary);
        // The appearance changes while the panel is up.
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        auto *lights = find<TabButton>("lightsTab");
        auto *rooms = find<TabButton>("roomsTab");
        QCOMPARE(lights->text(), QString("LIGHTS"));
        QCOMPARE(rooms->text(), QString("ROOMS"));
        // Builds a grey with all three channels equal to the fraction given.
        const auto grey = [](double g) { return QColor::fromRgbF(float(g), float(g), float(g)); };
        // The desktop delivers the change through the event loop.
        QTRY_COMPARE(lights->outlineColor(), grey(selection));
        QCOMPARE(rooms->outlineColor(), grey(secondary));
        QTest::mouseClick(rooms, Qt::LeftButton);
        QCOMPARE(env->settings().activeMainPanel(), MainPanels::rooms);
        QCOMPARE(lights->outlineColor(), grey(secondary));
        // Clicking ROOMS makes it the active panel and swaps the two outlines.
        QCOMPARE(rooms->outlineColor(), grey(selection));
        // The tabs share the strip, the LIGHTS tab's outline 10 points from the leading edge.
        QCOMPARE(lights->x(), 0);
        // In the 200-wide view the two tabs together span pixels 0 to 199.
        QCOMPARE(rooms->geometry().right(), 199);
    }

    void tappingTheActiveTabAssignsItAgain()
    {
        QSignalSpy posted(&env->settings(), &AppSettings::windowResizeRequested);
        // A stray stored value, so the test can see each click write 0 back.
        testPreferences().setInteger("activePanel", 5);
        QTest::mouseClick(find<TabButton>("lightsTab"), Qt::LeftButton);
        QTest::mouseClick(find<TabButton>("lightsTab"), Qt::LeftButton);
        // Both clicks post a resize, the repeat on the already active tab included.
        QCOMPARE(posted.size(), 2);
        // 330 is the lights height while no light is known.
        QCOMPARE(posted[1][0].toLongLong(), qint64(330));
        QCOMPARE(testPreferences().integer("activePanel"), qint64(0));
    }

    void bodyFollowsTheTabAndItsList()
    {
        auto *body = find<BodyView>("bodyView");
        QCOMPARE(body->currentWidget()->objectName(), QString("noLights"));
        env->settings().setLights({light("1")});
        QCOMPARE(body->currentWidget()->objectName(), QString("listLights"));
        env->settings().setActiveMainPanel(MainPanels::rooms);
        QCOMPARE(body->currentWidget()->objectName(), QString("noGroups")); // lights known, no room
        env->settings().setGroups({group("1", "room")});
        QCOMPARE(body->currentWidget()->objectName(), QString("listGroups"));
        // Every light hidden: still the list, not the empty state.
        env->settings().setActiveMainPanel(MainPanels::lights);
        // The lights are assigned again after the hide preference is set, and the rebuilt list
        // then has no rows.
        testPreferences().setBoolean("hide_light_" + light("1").unique_id, true);
        env->settings().setLights({light("1")});
        QCOMPARE(body->currentWidget()->objectName(), QString("listLights"));
        // The page is chosen by known lights, not visible rows, so an all-hidden list still shows.
        QVERIFY(body->listLights()->rows().isEmpty());
    }

    void emptyStates()
    {
        QVERIFY(shown("noLights"));
        auto *explanation = find("noLights")->findChild<PanelText *>("explanation");
        QCOMPARE(explanation->text(),
            QString("Okay, we're not able to detect any lights just yet.\n\n"
                    "Have you opened the settings and connected to the bridge?"));
        QVERIFY(explanation->isVisible());
        QVERIFY(!shown("warningLabel"));
        QVERIFY(!shown("connectButton"));
        // A pending link-button press shows the warning and the Connect button on the empty lights
        // page.
        env->settings().setNeedsLinkButton(true);
        QVERIFY(shown("warningLabel"));
        QCOMPARE(find<WarningLabel>("warningLabel")->message(),
            QString("Bridge responded: Press LINK BUTTON and retry"));
        QVERIFY(shown("connectButton"));
        QCOMPARE(find<QPushButton>("connectButton")->text(), QString("Connect"));

        env->settings().setActiveMainPanel(MainPanels::rooms);
        QVERIFY(shown("noGroups"));
        QCOMPARE(find("noGroups")->findChild<PanelText *>("explanation")->text(),
            QString("There aren't any rooms visible just yet.\n\n"
                    "Have you opened the settings and connected to the bridge?"));
        // The rooms empty state offers no button at all.
        QVERIFY(find("noGroups")->findChildren<QPushButton *>().isEmpty());
    }

    void connectPairsAgain()
    {
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        // The client trusts the fixture's certificate, so it can talk to the fixture over TLS.
        HueBridge client({bridge.caCertificate()});
        // A core that talks to this fixture.
        view.reset();
        env = std::make_unique<PanelTestEnv>(&client);
        makeView();
        // Every pairing POST is answered with a link-button error, so the warning comes back after
        // the attempt.
        bridge.setReply("POST", "/api",
            {200,
                R"([{"error":{"type":101,"address":"","description":"link button not pressed"}}])",
                "application/json", 200, false});
        // Overrides the refused loopback address so the request reaches the fixture.
        env->settings().setHueIP(bridge.address());
        env->settings().setNeedsLinkButton(true);

        QTest::mouseClick(find<QPushButton>("connectButton"), Qt::LeftButton);
        // Under way: warning and button gone until the bridge answers, then back.
        QTRY_VERIFY(!shown("warningLabel"));
        QVERIFY(!shown("connectButton"));
        QTRY_VERIFY(shown("warningLabel"));
        QVERIFY(shown("connectButton"));
        // One click sends exactly one pairing request to /api.
        QCOMPARE(bridge.requests().size(), 1);
        QCOMPARE(bridge.requests().first().path, QByteArray("/api"));
        view.reset();
        env.reset(); // before the client it talks to
    }

    void showingAndHidingStampTheUserAction()
    {
        view->hide();
        // Hiding first lets the show that follows be seen as a new user action, stamped with the
        // advanced clock.
        env->clock.advanceMs(60000);
        const QDateTime shownAt = env->clock.now();
        view->show();
        QCOMPARE(env->settings().lastUserActionAt(), shownAt);
        env->clock.advanceMs(5000);
        view->hide();
        // Hiding stamps too, at the clock's time 5 seconds after the show.
        QCOMPARE(env->settings().lastUserActionAt(), shownAt.addMSecs(5000));
    }

    void size()
    {
        QCOMPARE(view->minimumWidth(), 200);
        QCOMPARE(view->maximumWidth(), 200);
        QCOMPARE(view->minimumHeight(), 200);
        // The width is fixed at 200 and the height never goes below 200; the hint follows the
        // preferred height: 330 with no light, then the lights preset once one is known.
        QCOMPARE(view->sizeHint(), QSize(200, 330)); // no light known
        env->settings().setLights({light("1")});
        env->settings().setPresetWindowHeightLights(0);
        QCOMPARE(view->sizeHint(), QSize(200, 200));
        env->settings().setPresetWindowHeightLights(450);
        QCOMPARE(view->sizeHint(), QSize(200, 450));
    }
};

// A full application main, since the cases create and show widgets.
QTEST_MAIN(TestContentView)
#include "tst_contentview.moc"

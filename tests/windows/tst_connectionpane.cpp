// The "Connection" pane: the two faces, the error box, Automatic and Manual, the connect
// sequences and Detect (against a fixture bridge on loopback, with the search replaced), the
// link-button hint, the send-debug link, the version line and the quit confirmation.

#include "SettingsTestEnv.h"
#include "TestPreferences.h"

#include "FixtureBridge.h"
#include "LanterlyConfig.h"
#include "StdoutCapture.h"
#include "bridge/HueBridge.h"
#include "windows/ConfigurationPart.h"
#include "windows/ConnectionView.h"
#include "windows/DebugView.h"
#include "windows/LinkExplainer.h"
#include "windows/WindowSlot.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <memory>

using namespace SettingsTest;

namespace {
// The message the pane shows when Detect finds no bridge; the Detect tests wait for it, and
// connectedFace sets it by hand to bring up the error box.
const QString kNoBridge
    = QStringLiteral("Unable to connect to the Hue bridge. Is the IP address correct?");
// Set by hand before an action so that each test can check whether that action clears the message
// or leaves it.
const QString kPressLink = QStringLiteral("Bridge responded: Press LINK BUTTON and retry");

// Waits (bounded) until the capture holds text, without any QtTest output in between.
bool waitForOutput(const StdoutCapture &capture, const QString &text)
{
    // qWaitFor keeps the event loop running and returns false after 5000 ms, so the caller can
    // finish the capture and print it rather than fail while stdout is still redirected; peek
    // reads the captured text without ending the capture.
    return QTest::qWaitFor([&] { return capture.peek().contains(text); }, 5000);
}
} // namespace

// Every slot gets a fresh fixture bridge, a client, a settings environment and a shown pane from
// init; cleanup tears them down in the reverse order.
class TestConnectionPane : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsTestEnv> env;
    // Passed to the view, which puts the debug window that the version line opens here; cleanup
    // deletes whatever window it holds.
    WindowSlot debugWindowSlot;
    // Reset first in cleanup, because the view holds pointers into env's settings and link.
    std::unique_ptr<ConnectionView> view;
    // Owned by the test: created in init and deleted last in cleanup, after everything that talks
    // to it.
    FixtureBridge *bridge = nullptr;
    // Built with the fixture's CA certificate, so it accepts that fixture's certificate but not
    // the impostor's self-signed one; env is given it and is reset before it is deleted.
    HueBridge *client = nullptr;
    // Handed to the view as its scripts directory; initTestCase checks that it was created.
    QTemporaryDir scripts;

    AppSettings &settings() { return env->settings(); }
    ConfigurationPart *part() { return view->configurationPart(); }
    // Looks up a child of the view by object name; T defaults to QWidget for checks that need no
    // specific type.
    template<typename T = QWidget> T *w(const QString &name) { return find<T>(view.get(), name); }
    // Counts pairing attempts: only POST /api requests to the fixture are kept, so the lookups the
    // client makes before or after pairing do not change the size that the tests compare.
    QStringList pairingRequests() const
    {
        QStringList out;
        for (const FixtureBridge::Request &r : bridge->requests())
            if (r.method == "POST" && r.path == "/api")
                out << QString::fromLatin1(r.method + ' ' + r.path);
        return out;
    }

private slots:
    // Runs once, before any test slot.
    void initTestCase()
    {
        CoreTestEnv::enableTestMode();
        QVERIFY(scripts.isValid());
    }

    // Runs before each test slot.
    void init()
    {
        // Each test starts from empty preferences, which is why disconnectedFace can expect
        // Automatic and the default delay.
        testPreferences().clear();
        bridge = new FixtureBridge;
        QVERIFY(bridge->start());
        client = new HueBridge({bridge->caCertificate()});
        env = std::make_unique<SettingsTestEnv>(client);
        view = std::make_unique<ConnectionView>(
            &settings(), &env->app.link(), debugWindowSlot, scripts.path());
        view->resize(450, 500);
        view->show();
        // Visibility checks and simulated clicks need a mapped window.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // Detect must never search a real network from a test.
        part()->setBridgeDetector([] { return QString(); });
    }

    // After the view is gone, settle lets pending deferred work run before env, which that work
    // may still reference, is destroyed.
    void cleanup()
    {
        view.reset();
        settle();
        env.reset();
        delete client;
        delete bridge;
        // Deletes the debug window that versionLineOpensTheDebugWindow may have opened.
        delete debugWindowSlot.window();
    }

    // A fresh pane with no connection shows the form, the hints and the send-debug link.
    void disconnectedFace()
    {
        QCOMPARE(w<QLabel>("connectionTitle")->text(), "Connect to Hue Bridge");
        QVERIFY(isShownIn(w("connectionTitle")));
        QVERIFY(!isShownIn(w("connectionErrorBox")));
        QVERIFY(isShownIn(w("connectionForm")));
        QVERIFY(isShownIn(w("linkHint")));
        QVERIFY(isShownIn(w("sendDebugLink")));
        QVERIFY(!isShownIn(w("reconnectHint")));
        QCOMPARE(w<QPushButton>("statusButton")->text(), "Connect");
        QCOMPARE(w<QLabel>("statusText")->text(), "DISCONNECTED");
        QCOMPARE(
            w<QLabel>("sendDebugLink")->text(), "Connection trouble? Click to send debug data!");
        QCOMPARE(w<QLabel>("versionLine")->text(), QString("Version " LANTERLY_VERSION));
        // Each new form starts at Automatic.
        QCOMPARE(part()->connectionType(), 0);
        QVERIFY(isShownIn(w("detectButton")));
        QVERIFY(!isShownIn(w("addressField")));
        // The default wait before a connect or Detect starts; tests set it to 0 to skip the wait,
        // or to an hour to catch the pane mid-wait.
        QCOMPARE(part()->actionDelay(), 500);
    }

    // Settings drive the face: setting the connected flag switches the pane without any click.
    void connectedFace()
    {
        settings().setBridgeConnected(true);
        QVERIFY(isShownIn(w("connectionTitle")));
        QVERIFY(!isShownIn(w("connectionForm")));
        QVERIFY(!isShownIn(w("linkHint")));
        QVERIFY(!part()->linkExplainer());
        QVERIFY(!isShownIn(w("sendDebugLink")));
        QVERIFY(isShownIn(w("reconnectHint")));
        QCOMPARE(w<QPushButton>("statusButton")->text(), "Disconnect");
        QCOMPARE(w<QLabel>("statusText")->text(), "CONNECTED");

        // The error box shows in either face.
        settings().setConnectionErrorMessage(kNoBridge);
        // The error box takes the title's place.
        QVERIFY(isShownIn(w("connectionErrorBox")));
        QVERIFY(!isShownIn(w("connectionTitle")));
        QCOMPARE(w<QLabel>("connectionErrorBox")->text(), kNoBridge);
    }

    // The key is stored both in the credential backend and in settings, so the test can check that
    // Disconnect removes it from both.
    void disconnectShowsTheFormAgain()
    {
        env->credentials.storeApiKey("stored-key");
        settings().setHueKey("stored-key");
        settings().setBridgeConnected(true);
        click(w("statusButton"));
        // QTRY, because the disconnect may complete after the click returns.
        QTRY_VERIFY(!settings().bridgeConnected());
        QVERIFY(settings().hueKey().isEmpty());
        QVERIFY(!env->backend->stored.has_value());
        QVERIFY(isShownIn(w("connectionForm")));
        QVERIFY(isShownIn(w("linkHint")));
        QCOMPARE(w<QPushButton>("statusButton")->text(), "Connect");
    }

    void modeSwitchKeepsTheTypedAddress()
    {
        click(w("manualMode"));
        QCOMPARE(part()->connectionType(), 1);
        QVERIFY(isShownIn(w("addressField")));
        QVERIFY(isShownIn(w("manualConnectButton")));
        QVERIFY(!isShownIn(w("detectButton")));
        // The field starts with env->refusedBridge's address, not the fixture's, so the test
        // clears it before typing.
        QCOMPARE(w<QLineEdit>("addressField")->text(), env->refusedBridge.address());

        w<QLineEdit>("addressField")->clear();
        QTest::keyClicks(w("addressField"), "10.0.0.7");
        // Each keystroke is written to settings at once; no confirmation step is needed.
        QCOMPARE(settings().hueIP(), "10.0.0.7");

        click(w("automaticMode"));
        QCOMPARE(part()->connectionType(), 0);
        QVERIFY(!isShownIn(w("addressField")));
        QVERIFY(!isShownIn(w("manualConnectButton")));
        QVERIFY(isShownIn(w("detectButton")));
        QCOMPARE(settings().hueIP(), "10.0.0.7");

        // The field follows the address when it is changed elsewhere.
        settings().setHueIP("10.0.0.8");
        // The binding runs both ways: settings to field as well as field to settings.
        QCOMPARE(w<QLineEdit>("addressField")->text(), "10.0.0.8");
    }

    void typingClearsTheErrorBox()
    {
        click(w("manualMode"));
        settings().setConnectionErrorMessage(kPressLink);
        QVERIFY(isShownIn(w("connectionErrorBox")));
        // A single edit of the field is enough to clear the message.
        QTest::keyClick(w("addressField"), Qt::Key_Backspace);
        QCOMPARE(settings().connectionErrorMessage(), QString());
        QVERIFY(!isShownIn(w("connectionErrorBox")));
        QVERIFY(isShownIn(w("connectionTitle")));
    }

    void newAddressWithoutTheFieldKeepsTheMessage()
    {
        // Automatic: the field is not there, so nothing clears the message.
        settings().setConnectionErrorMessage(kPressLink);
        settings().setHueIP("10.0.0.9");
        // Changing the address through settings is not an edit of the field, so the message stays.
        QCOMPARE(settings().connectionErrorMessage(), kPressLink);
    }

    // Two phases: with a one-hour delay the click only clears the message; with no delay it drops
    // the key and pairs.
    void manualConnectClearsAtOnceAndConnectsAfterTheDelay()
    {
        click(w("manualMode"));
        w<QLineEdit>("addressField")->clear();
        QTest::keyClicks(w("addressField"), bridge->address());
        env->credentials.storeApiKey("stored-key");
        settings().setHueKey("stored-key");
        settings().setConnectionErrorMessage(kPressLink);

        // Still waiting: the message is gone, nothing else has happened yet.
        part()->setActionDelay(60 * 60 * 1000);
        click(w("manualConnectButton"));
        // Cleared while still inside the click, before the delay runs out.
        QCOMPARE(settings().connectionErrorMessage(), QString());
        QVERIFY(!isShownIn(w("connectionErrorBox")));
        // Letting pending events run shows that the delayed connect has not started: the key
        // survives both in the backend and in settings.
        settle();
        QVERIFY(env->backend->stored.has_value());
        QVERIFY(!settings().hueKey().isEmpty());

        // With the wait over: the key is gone and pairing starts at the typed address.
        part()->setActionDelay(0);
        // The fixture's address was typed earlier, so the single pairing request must go to it.
        click(w("manualConnectButton"));
        QTRY_COMPARE(pairingRequests().size(), 1);
        QVERIFY(!env->backend->stored.has_value());
        QVERIFY(settings().hueKey().isEmpty());
        QVERIFY(settings().log().contains("We have a Bridge IP, but no API key yet..."));
    }

    void statusConnectUsesTheCurrentAddress()
    {
        settings().setHueIP(bridge->address());
        env->credentials.storeApiKey("stored-key");
        settings().setHueKey("stored-key");
        settings().setConnectionErrorMessage(kPressLink);
        // The fixture answers pairing with error type 101, so the connect ends by asking for the
        // link button.
        bridge->setReply("POST", "/api",
            {200,
                R"([{"error":{"type":101,"address":"","description":"link button not pressed"}}])"});

        click(w("statusButton"));
        // Not cleared first.
        QCOMPARE(settings().connectionErrorMessage(), kPressLink);
        QTRY_COMPARE(pairingRequests().size(), 1);
        QVERIFY(!env->backend->stored.has_value());
        QVERIFY(settings().hueKey().isEmpty());
        // The 101 reply sets the flag, and the message remains kPressLink.
        QTRY_VERIFY(settings().needsLinkButton());
        QCOMPARE(settings().connectionErrorMessage(), kPressLink);
    }

    // After a refused certificate the advice is about the certificate, and following it
    // (Connect) tries the address again with the stored key instead of deleting it.
    void refusedCertificateAdviceKeepsTheKey()
    {
        // Presents a certificate that the client, trusting only the other fixture's CA, refuses.
        FixtureBridge impostor;
        QVERIFY(impostor.start(FixtureBridge::Presenting::SelfSigned));
        settings().setHueIP(impostor.address());
        env->credentials.storeApiKey("stored-key");
        settings().setHueKey("stored-key");
        // The connect goes through the core directly rather than through the pane, and this writes
        // the first "Connecting to Bridge" log line.
        env->app.connection().connectToBridge(impostor.address());
        QTRY_COMPARE(w<QLabel>("connectionErrorBox")->text(),
            QString("The bridge's certificate is not trusted"));
        QVERIFY(isShownIn(w("connectionErrorBox")));
        QCOMPARE(w<QLabel>("statusText")->text(), "DISCONNECTED");
        const QString advice = w<QLabel>("linkHintText")->text();
        QVERIFY2(!advice.contains("LINK") && advice.contains("certificate"), qPrintable(advice));

        click(w("statusButton"));
        const QString connecting = "Connecting to Bridge: [" + impostor.address() + "]";
        // Two lines: one from the direct connect above and one from the status button; the count
        // shows that Connect retried the same address.
        QTRY_COMPARE(settings().log().count(connecting), 2);
        // The key is checked only after the fetch has ended, so that a late deletion would not be
        // missed.
        QTRY_VERIFY(!env->app.connection().fetchInFlight());
        QCOMPARE(env->backend->stored, std::optional<QString>("stored-key"));
        QCOMPARE(settings().hueKey(), QString("stored-key"));
        // Neither attempt got far enough to reach the impostor with a request.
        QVERIFY(impostor.requests().isEmpty());

        // Once the bridge is trusted again, the advice is the link button's.
        settings().setCertificateRefused(false);
        // Clearing the refusal switches the advice text without any reconnect.
        QVERIFY(w<QLabel>("linkHintText")->text().contains("LINK"));
    }

    // init's detector returns an empty string, which stands for no bridge found.
    void detectWithoutABridge()
    {
        part()->setActionDelay(0);
        settings().setHueKey("in-memory-key");
        settings().setConnectionErrorMessage(kPressLink);
        click(w("detectButton"));
        QCOMPARE(settings().connectionErrorMessage(), QString());
        QTRY_COMPARE(settings().connectionErrorMessage(), kNoBridge);
        QVERIFY(isShownIn(w("connectionErrorBox")));
        // A failed Detect empties both the address and the in-memory key.
        QCOMPARE(settings().hueIP(), QString());
        QVERIFY(settings().hueKey().isEmpty());
        click(w("manualMode"));
        QCOMPARE(w<QLineEdit>("addressField")->text(), QString());
        // Nothing was sent to the fixture, because no address was found to send to.
        QCOMPARE(bridge->requests().size(), 0);
    }

    void detectFindsABridgeAndPairs()
    {
        part()->setActionDelay(0);
        const QString address = bridge->address();
        // The detector returns the fixture's address, so Detect goes on to pair with it.
        part()->setBridgeDetector([address] { return address; });
        env->credentials.storeApiKey("stored-key");
        StdoutCapture capture;
        click(w("detectButton"));
        const bool found = waitForOutput(capture, "Found a Bridge IP: " + address + "\n");
        // Ending the capture before any QVERIFY keeps QtTest's own output out of the captured
        // text.
        const QString out = capture.finish();
        QVERIFY2(found, qPrintable(out));
        QTRY_COMPARE(pairingRequests().size(), 1);
        QCOMPARE(settings().hueIP(), address);
        QVERIFY(settings().hueKey().isEmpty());
        // Detect leaves the stored key alone.
        QVERIFY(env->backend->stored.has_value());
    }

    // Detect searches the way the launch connect does: with the core's search, unless the
    // part has its own.
    void detectUsesTheCoresSearch()
    {
        part()->setActionDelay(0);
        // An empty detector makes the part fall back to the app's detector, which is set on the
        // next lines.
        part()->setBridgeDetector(BridgeDetector());
        const QString address = bridge->address();
        env->app.setBridgeDetector([address] { return address; });
        click(w("detectButton"));
        QTRY_COMPARE(pairingRequests().size(), 1);
        QCOMPARE(settings().hueIP(), address);
        QTRY_COMPARE(w<QLabel>("detectStatus")->text(), "Found a bridge at " + address + ".");
    }

    void detectButtonWaitsForTheSearch()
    {
        part()->setActionDelay(0);
        // The semaphore starts at zero, so the detector blocks in acquire until the test releases
        // it; the counter shows how many times the search ran.
        auto release = std::make_shared<QSemaphore>();
        auto started = std::make_shared<std::atomic<int>>(0);
        part()->setBridgeDetector([release, started] {
            ++*started;
            release->acquire();
            return QString();
        });
        click(w("detectButton"));
        // Disabled at the click itself, before the search has even started.
        QVERIFY(!w("detectButton")->isEnabled());
        QTRY_COMPARE(started->load(), 1);
        QVERIFY(part()->detectRunning());
        release->release();
        // Re-enabled only after the released search returns; the empty result then yields
        // kNoBridge.
        QTRY_VERIFY(w("detectButton")->isEnabled());
        QCOMPARE(settings().connectionErrorMessage(), kNoBridge);
    }

    // While Detect searches, the pane says so; afterwards it says what was found.
    void detectShowsTheSearchAndItsOutcome_data()
    {
        // Each row runs the whole sequence once: with no bridge found and with the fixture's
        // address found.
        QTest::addColumn<bool>("found");
        QTest::newRow("nothing") << false;
        QTest::newRow("a bridge") << true;
    }
    void detectShowsTheSearchAndItsOutcome()
    {
        QFETCH(bool, found);
        auto release = std::make_shared<QSemaphore>();
        auto started = std::make_shared<std::atomic<int>>(0);
        // An empty string is what the detector returns when it finds nothing.
        const QString address = found ? bridge->address() : QString();
        part()->setBridgeDetector([release, started, address] {
            ++*started;
            release->acquire();
            return address;
        });
        auto *status = w<QLabel>("detectStatus");
        auto *busy = w("detectBusy");
        QVERIFY(status && busy);
        QVERIFY(!isShownIn(status));
        QVERIFY(!isShownIn(busy));

        click(w("detectButton"));
        // At once, through the wait before the search and for as long as it runs.
        QVERIFY(!w("detectButton")->isEnabled());
        QVERIFY(isShownIn(status));
        QVERIFY(isShownIn(busy));
        // The text ends in U+2026, a single ellipsis character rather than three dots.
        QCOMPARE(status->text(), QString("Searching\u2026"));
        QTRY_COMPARE(started->load(), 1);
        settle();
        // After the search starts and pending events have run, the status still reads the same,
        // because the search is held at the semaphore.
        QCOMPARE(status->text(), QString("Searching\u2026"));
        QVERIFY(isShownIn(busy));

        release->release();
        QTRY_VERIFY(w("detectButton")->isEnabled());
        QVERIFY(!isShownIn(busy));
        QVERIFY(isShownIn(status));
        if (found) {
            QCOMPARE(status->text(), "Found a bridge at " + address + ".");
            QTRY_COMPARE(pairingRequests().size(), 1);
        } else {
            QCOMPARE(status->text(), QString("No bridge found. Enter its address manually."));
            QCOMPARE(settings().connectionErrorMessage(), kNoBridge);
        }
        // It belongs to Detect: Manual hides it.
        click(w("manualMode"));
        QVERIFY(!isShownIn(status));
    }

    void linkHintAlternates()
    {
        // Null while connected (see below); the pane builds a new one when the form shows again.
        LinkExplainer *hint = part()->linkExplainer();
        QVERIFY(hint && hint->isVisible());
        QCOMPARE(hint->imageName(), "link_0");
        QCOMPARE(hint->timer()->interval(), 1000);
        QVERIFY(hint->timer()->isActive());
        QStringList frames;
        // tick is called directly rather than waiting for the one-second timer, so the frames can
        // be checked without delay.
        for (int i = 0; i < 3; ++i) {
            hint->tick();
            frames << hint->imageName();
        }
        QCOMPARE(frames, (QStringList {"link_1", "link_0", "link_1"}));

        // Gone while connected; back at its first frame afterwards.
        settings().setBridgeConnected(true);
        QVERIFY(!part()->linkExplainer());
        settings().setBridgeConnected(false);
        QVERIFY(part()->linkExplainer());
        // A new explainer starts again from the first frame.
        QCOMPARE(part()->linkExplainer()->imageName(), "link_0");
        QVERIFY(part()->linkExplainer()->timer()->isActive());

        // The timer rests while the pane is off screen.
        view->hide();
        // Hiding the pane stops the timer.
        QVERIFY(!part()->linkExplainer()->timer()->isActive());
    }

    void sendDebugThanksAtOnce()
    {
        StdoutCapture capture;
        click(w("sendDebugLink"));
        // The label's text is read after pending events have run, but before the script's output
        // is awaited.
        settle();
        const QString text = w<QLabel>("sendDebugLink")->text();
        // The marker that the send_debug script run prints on stdout.
        const bool ran = waitForOutput(capture, "-----DEPRECATED USE OF RUN_SCRIPT: send_debug");
        const QString out = capture.finish();
        QCOMPARE(text, "Thank you!");
        QVERIFY(view->debugSent());
        QVERIFY2(ran, qPrintable(out));

        // The link belongs only to the disconnected face.
        settings().setBridgeConnected(true);
        QVERIFY(!isShownIn(w("sendDebugLink")));
    }

    void versionLineOpensTheDebugWindow()
    {
        click(w("versionLine"));
        // QPointer becomes null once the window it tracks is deleted.
        QPointer<QWidget> first = debugWindowSlot.window();
        QVERIFY(first && first->isVisible());
        click(w("versionLine"));
        QVERIFY(debugWindowSlot.window() && debugWindowSlot.window() != first);
        QVERIFY(debugWindowSlot.window()->isVisible());
        QTRY_VERIFY(first.isNull());
    }

    void quitAsksFirst()
    {
        int terminated = 0;
        // Replaces the real exit with a counter, so the test process keeps running.
        view->setTerminate([&terminated] { ++terminated; });

        click(w("quitButton"));
        QMessageBox *alert = view->quitAlert();
        QVERIFY(alert && alert->isVisible());
        QCOMPARE(alert->text(), "Quit Lanterly");
        find<QAbstractButton>(alert, "quitAlertCancel")->click();
        // The alert may be deleted only after the click returns, hence QTRY.
        QTRY_VERIFY(!view->quitAlert());
        QCOMPARE(terminated, 0);
        QVERIFY(view->isVisible());

        click(w("quitButton"));
        QVERIFY(view->quitAlert());
        QCOMPARE(view->quitAlert()->defaultButton()->text(), "Quit App");
        find<QAbstractButton>(view->quitAlert(), "quitAlertQuit")->click();
        // Quit ends the app at once, within the click.
        QCOMPARE(terminated, 1);
    }
};

// Creates the application object and runs every private slot in the order they are declared.
QTEST_MAIN(TestConnectionPane)
#include "tst_connectionpane.moc"
